// UTF-8 validation of a byte stream fed in pieces, so a line can be checked while it is read.
#pragma once

#include <cstdint>
#include <string_view>

namespace tabryn::mcp::detail {

class Utf8Stream {
 public:
  void reset() noexcept { *this = Utf8Stream{}; }
  void feed(std::string_view bytes) noexcept {
    for (unsigned char b : bytes) {
      if (bad_) return;
      step(b);
    }
  }
  // Whether everything fed so far is valid and ends on a character boundary.
  bool valid() const noexcept { return !bad_ && need_ == 0; }

 private:
  void step(unsigned char b) noexcept {
    if (need_ == 0) {
      if (b < 0x80) return;
      lo_ = 0x80;
      hi_ = 0xBF;
      if (b >= 0xC2 && b <= 0xDF) {
        need_ = 1;
      } else if (b >= 0xE0 && b <= 0xEF) {
        need_ = 2;
        if (b == 0xE0) lo_ = 0xA0;  // overlong forms
        if (b == 0xED) hi_ = 0x9F;  // surrogates
      } else if (b >= 0xF0 && b <= 0xF4) {
        need_ = 3;
        if (b == 0xF0) lo_ = 0x90;  // overlong forms
        if (b == 0xF4) hi_ = 0x8F;  // beyond U+10FFFF
      } else {
        bad_ = true;
      }
      return;
    }
    if (b < lo_ || b > hi_) {
      bad_ = true;
      return;
    }
    --need_;
    lo_ = 0x80;
    hi_ = 0xBF;
  }

  uint8_t need_ = 0;
  uint8_t lo_ = 0x80;
  uint8_t hi_ = 0xBF;
  bool bad_ = false;
};

}  // namespace tabryn::mcp::detail
