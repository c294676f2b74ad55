// libFuzzer target: pattern, text and replacement bytes through the dialect's rewrite, compilation,
// successive matching and replacement expansion, and through the three REGEX functions themselves.
// Input: one flag byte, then pattern, text and replacement separated by NUL bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "regex_dialect.h"
#include "tabryn/functions/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tabryn;
  if (size == 0) return 0;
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
  auto re = text::compile_regex(pattern, fold);
  if (re) {
    std::string out;
    size_t prev_end = 0;
    size_t count = 0;
    text::for_each_match(**re, text, true, [&](const text::RegexMatch& m) {
      // Matches run left to right without overlap and stay inside the text.
      if (m.begin() > m.end() || m.end() > text.size() || m.begin() < prev_end) __builtin_trap();
      prev_end = m.end();
      text::expand_replacement(**re, replacement, text, m, out);
      if (out.size() > (1u << 20)) out.clear();
      return ++count < 10000;
    });
    if (text::regex_found(**re, text) != (count > 0)) __builtin_trap();
  }

  functions::build_registry();
  functions::NullFunctionEnv env;
  const functions::Arg test[] = {{Value::text(text)}, {Value::text(pattern)}, {Value::number(fold ? 1 : 0)}};
  (void)functions::call_function(*functions::registry().find("REGEXTEST"), test, env);
  const functions::Arg extract[] = {{Value::text(text)}, {Value::text(pattern)}, {Value::number(double(mode))}};
  (void)functions::call_function(*functions::registry().find("REGEXEXTRACT"), extract, env);
  const functions::Arg replace[] = {{Value::text(text)},
                                    {Value::text(pattern)},
                                    {Value::text(parts[2])},
                                    {Value::number(double(mode) - 1)}};
  (void)functions::call_function(*functions::registry().find("REGEXREPLACE"), replace, env);
  return 0;
}
