// libFuzzer target: pattern, text and replacement bytes through the regular-expression dialect's rewrite,
// compilation, successive matching and replacement expansion, and through the three REGEX functions.
#include "fuzz_bodies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!tabryn::fuzz::regex_input(data, size)) __builtin_trap();
  return 0;
}
