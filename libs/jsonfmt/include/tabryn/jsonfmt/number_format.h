// Number texts of the JSON format: the shortest digits that read back to the same value at the
// field's own width, laid out in plain or exponent notation.
#pragma once

#include <string>

namespace tabryn::json {

// 64-bit number as the workbook file writes it: plain notation for a first significant digit at
// 10^-5 up to 10^15 ("42.0", "0.00001", "1000000000000000.0"), else exponent notation with a signed
// exponent ("1e+16", "1.5e-7"); "-0.0" for negative zero. A value that is not finite gives "null".
std::string format_f64(double x);
// 32-bit number as the file writes it: the shortest digits against 32-bit precision, plain notation
// for 10^-6 up to 10^12, else as above ("0.7", "123456790.0", "1e+13").
std::string format_f32(float x);
// 64-bit number as JSON values and messages show it: like format_f64 but the exponent has no "+"
// ("1e16", "1.5e-7"); "NaN", "inf" and "-inf" for values that are not finite.
std::string format_f64_short(double x);

// Appends the text of format_f64 / format_f32 to `out` without a temporary string.
void append_f64(std::string& out, double x);
void append_f32(std::string& out, float x);

}  // namespace tabryn::json
