// The checks of the functions library's fuzz targets, shared with the test that replays the inputs the
// fuzzers once found faults with. Each returns false where an invariant breaks; crashes speak for themselves.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "regex_dialect.h"
#include "tabryn/functions/registry.h"

namespace tabryn::fuzz {

// One flag byte (bit 0 case-insensitive, bits 1-2 a mode), then pattern, text and replacement separated
// by NUL bytes, through the dialect's rewrite, compilation, successive matching and expansion, and the
// three REGEX functions.
inline bool regex_input(const uint8_t* data, size_t size) {
  if (size == 0) return true;
  const bool fold = (data[0] & 1) != 0;
  const int64_t mode = data[0] >> 1 & 3;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string_view parts[3];
  for (std::string_view& part : parts) {
    const size_t nul = rest.find('\0');
    part = rest.substr(0, nul);
    rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
  }
  const std::string_view pattern = parts[0];
  const std::string_view text = parts[1];
  const std::string replacement = text::rewrite_replacement(parts[2]);

  (void)text::rewrite_pattern(pattern);
  bool ok = true;
  auto re = text::compile_regex(pattern, fold);
  if (re) {
    std::string out;
    size_t prev_end = 0;
    size_t count = 0;
    text::for_each_match(**re, text, true, [&](const text::RegexMatch& m) {
      // Matches run left to right without overlap and stay inside the text.
      if (m.begin() > m.end() || m.end() > text.size() || m.begin() < prev_end) ok = false;
      prev_end = m.end();
      text::expand_replacement(**re, replacement, text, m, out);
      if (out.size() > (1u << 20)) out.clear();
      return ++count < 10000;
    });
    if (text::regex_found(**re, text) != (count > 0)) ok = false;
  }

  functions::build_registry();
  functions::NullFunctionEnv env;
  const functions::Arg test[] = {{Value::text(text)}, {Value::text(pattern)}, {Value::number(fold ? 1 : 0)}};
  (void)functions::call_function(*functions::registry().find("REGEXTEST"), test, env);
  const functions::Arg extract[] = {{Value::text(text)}, {Value::text(pattern)}, {Value::number(double(mode))}};
  (void)functions::call_function(*functions::registry().find("REGEXEXTRACT"), extract, env);
  const functions::Arg replace[] = {
      {Value::text(text)}, {Value::text(pattern)}, {Value::text(parts[2])}, {Value::number(double(mode) - 1)}};
  (void)functions::call_function(*functions::registry().find("REGEXREPLACE"), replace, env);
  return ok;
}

// One selector byte, then a text for the complex-number, unit, Roman-numeral and radix readers.
inline bool readers_input(const uint8_t* data, size_t size) {
  if (size == 0) return true;
  functions::build_registry();
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const Value t = Value::text(text);
  functions::NullFunctionEnv env;
  bool ok = true;
  auto run = [&](std::string_view name, std::span<const functions::Arg> args) {
    const functions::FunctionDef* def = functions::registry().find(name);
    if (def == nullptr) {
      ok = false;
      return;
    }
    const Value v = functions::call_function(*def, args, env);
    if (v.is_number() && !std::isfinite(v.as_number())) ok = false;
  };
  const functions::Arg one[] = {{t}};
  const functions::Arg with_number[] = {{t}, {Value::number(data[0] % 40)}};
  const functions::Arg unit_from[] = {{Value::number(1.5)}, {t}, {Value::text("m")}};
  const functions::Arg unit_to[] = {{Value::number(-2)}, {Value::text("kg")}, {t}};
  const functions::Arg unit_both[] = {{Value::number(1e300)}, {t}, {t}};
  const functions::Arg complex_pair[] = {{t}, {t}};
  switch (data[0] % 8) {
    case 0: run("IMSQRT", one); run("IMABS", one); run("IMARGUMENT", one); break;
    case 1: run("IMPOWER", with_number); run("IMSUM", complex_pair); run("IMPRODUCT", complex_pair); break;
    case 2: run("IMDIV", complex_pair); run("IMSUB", complex_pair); run("IMLN", one); run("IMTAN", one); break;
    case 3: run("CONVERT", unit_from); run("CONVERT", unit_to); run("CONVERT", unit_both); break;
    case 4: run("ARABIC", one); run("ROMAN", with_number); break;
    case 5: run("DECIMAL", with_number); run("BASE", with_number); break;
    case 6: run("HEX2BIN", one); run("OCT2HEX", with_number); run("BIN2DEC", one); run("DEC2HEX", one); break;
    default: run("BAHTTEXT", one); run("NUMBERVALUE", one); run("COMPLEX", with_number); break;
  }
  return ok;
}

}  // namespace tabryn::fuzz
