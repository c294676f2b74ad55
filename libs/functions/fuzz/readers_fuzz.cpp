// libFuzzer target: the readers of outside text among the engineering and math functions: complex
// numbers, unit names, Roman numerals and radix texts. Input: one selector byte, then the text.
#include <cstddef>
#include <cstdint>
#include <cmath>
#include <span>
#include <string_view>

#include "tabryn/functions/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tabryn;
  if (size == 0) return 0;
  functions::build_registry();
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const Value t = Value::text(text);
  functions::NullFunctionEnv env;
  auto run = [&](std::string_view name, std::span<const functions::Arg> args) {
    const functions::FunctionDef* def = functions::registry().find(name);
    if (def == nullptr) __builtin_trap();
    const Value v = functions::call_function(*def, args, env);
    if (v.is_number() && !std::isfinite(v.as_number())) __builtin_trap();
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
  return 0;
}
