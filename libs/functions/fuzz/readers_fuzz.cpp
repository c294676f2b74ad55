// libFuzzer target: the readers of outside text among the engineering and math functions: complex
// numbers, unit names, Roman numerals and radix texts.
#include "fuzz_bodies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!tabryn::fuzz::readers_input(data, size)) __builtin_trap();
  return 0;
}
