// Decimal digit strings for displayed numbers: the 15-significant-digit expansion of a double, its
// rounding to a fixed number of decimals, and the General style fitted to a number of characters.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tabryn::numfmt {

// A positive number as d0.d1...d14 x 10^exponent; digits are values 0-9. All zeros with exponent 0
// stands for zero, negative, infinite and NaN inputs.
struct Sig15 {
  std::array<uint8_t, 15> digits{};
  int32_t exponent = 0;
  bool operator==(const Sig15&) const = default;
};

struct FixedDigits {
  std::string integer;   // no leading zeros; empty when the rounded value is below 1
  std::string decimals;  // exactly as many characters as decimals were asked for
  bool operator==(const FixedDigits&) const = default;
};

struct ExactDigits {
  std::vector<uint8_t> digits;
  int32_t exponent = 0;
};

// The first n (>= 1) significant digits of x, correctly rounded (ties to even on the exact binary
// value), and the power of ten of the first.
ExactDigits exact_digits(double x, uint32_t n);

// 15 significant digits rounded to nearest; a value exactly halfway between two 15-digit numbers
// takes the lower one (1234567890123455 keeps ...345).
Sig15 sig15_digits(double x);

// The digits of s read as d0.d1... x 10^e, rounded half up to a decimals.
FixedDigits fixed_digits(const Sig15& s, int32_t e, uint32_t a);
// fixed_digits of sig15_digits(x); zero or a non-finite x gives no integer digits and a zeros.
FixedDigits fixed_digits_of(double x, uint32_t a);

// The General style of x in at most `width` characters (a minus sign included): plain notation with
// as many decimals as fit, else scientific ("1.23457E+12"); none when even one mantissa digit does
// not fit, for a width of 0 and for infinities and NaN.
std::optional<std::string> general_to_width(double x, uint32_t width);

}  // namespace tabryn::numfmt
