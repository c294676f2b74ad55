// Numbers as text: General text inside formulas and conversions, scientific text, 15-digit rounding,
// and exact decimal digit generation for the renderers.
#pragma once

#include <string>
#include <string_view>

namespace tabryn::core {

// Rounded to 15 significant digits (correctly rounded, ties to even); 0, inf and NaN unchanged.
double round_sig15(double x);
// The General text of a number: plain with up to 15 significant digits for 1e-9 <= |x| < 1e15,
// else scientific ("1E+15", "1.5E-10"); zero, inf and NaN give "0".
std::string format_general_number(double x);
// The layout of format_general_number with as many significant digits as the double needs to read
// back as itself: the 15-digit text when it does, else the shortest that does (16 or 17 digits).
// Formula text uses it so that a stored formula keeps the value of each of its number literals.
std::string format_general_exact(double x);
// Whether a decimal text too far from 1 for a double (digits, an optional "." and digits, an optional
// exponent with its sign; no leading sign) is too large rather than too small: the position of its
// first significant digit plus the exponent is at least 0. A zero text is never too large.
bool decimal_overflows(std::string_view digits_and_exponent) noexcept;
// Scientific text with at most `digits` significant digits: "1.2345E+15", "1E-10".
std::string format_number_sig(double x, unsigned digits);
// "1.500" -> "1.5", "2.000" -> "2", "-0.0" -> "0"; a text without "." is unchanged.
std::string strip_trailing_zeros(std::string_view text);

// printf-style exact decimal writing (correctly rounded from the exact double, ties to even):
// fixed with `decimals` after the point, and scientific with `decimals` after the point ("1.5e+03").
std::string format_fixed(double x, int decimals);
std::string format_scientific(double x, int decimals);
// Shortest round-trip digits ("0.1", "1e+300" style of std::to_chars).
std::string format_shortest(double x);

}  // namespace tabryn::core
