// The random stream behind RAND and RANDBETWEEN: xorshift64*, reproduced bit for bit. The evaluation state
// owns the generator and hands its numbers to the functions through FunctionEnv::random.
#pragma once

#include <cstdint>

namespace tabryn::math {

// The seed of a document's stream, and of every one-off evaluation of formula text.
inline constexpr uint64_t kDocumentRandomSeed = 0x9E3779B97F4A7C15ull;
inline constexpr uint64_t kOneOffRandomSeed = 0x123456789ABCDEF0ull;

struct Xorshift64Star {
  uint64_t state = kDocumentRandomSeed;

  // Advances the state by one step and returns a number in [0, 1) with 53 random bits.
  double next() noexcept {
    uint64_t x = state;
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    state = x;
    return static_cast<double>((x * 0x2545F4914F6CDD1Dull) >> 11) * 0x1.0p-53;
  }
};

}  // namespace tabryn::math
