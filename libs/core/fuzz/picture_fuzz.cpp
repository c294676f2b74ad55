// libFuzzer target: picture sniffing, header sizes (by hand and through the libraries) and decoding
// under a small budget, so damaged and hostile files are walked quickly.
#include <cstddef>
#include <cstdint>
#include <span>

#include "tabryn/core/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tabryn::picture;
  const std::span<const uint8_t> bytes(data, size);
  const auto format = sniff(bytes);
  (void)header_size(bytes);
  if (format == Format::Png || format == Format::Jpeg) {
    (void)library_header_size(bytes, *format);
    // A budget well under the real one keeps each run fast while taking the same paths.
    constexpr uint64_t kFuzzBudget = 4u << 20;
    if (auto d = decode(bytes, format, kFuzzBudget)) {
      if (d->pixels.empty()) __builtin_trap();
    }
  }
  return 0;
}
