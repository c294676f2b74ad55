// Single-pass list routines several families share: the texts or characters of a value list, the inputs and
// predictions of the regression functions, lagged products of a series, white-space removal and the two
// complex-number steps of IMSUM and IMPRODUCT. Each stops at the first error and returns only that error.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tabryn/core/value.h"

namespace tabryn::args {

// Each value's text (Empty "", a number its General text, TRUE/FALSE); an error value ends the list.
std::expected<std::vector<std::string>, CellError> values_to_texts(std::span<const Value> values);
// Each value's text split into its characters (Unicode scalar values); an error value ends the list.
std::expected<std::vector<std::vector<char32_t>>, CellError> values_to_char_lists(std::span<const Value> values);

}  // namespace tabryn::args

namespace tabryn::stats {

// Every value must be a Number and becomes a row of one number; an error value ends the list with its
// error, any other kind with #VALUE!.
std::expected<std::vector<std::vector<double>>, CellError> x_rows_from_values(std::span<const Value> values);
// The rows [1], [2], ..., [n].
std::vector<std::vector<double>> default_x_rows(size_t n);
// b + m x for each Number x (e to that power when `exponential`); a non-finite prediction is #NUM! in its
// place; an error value ends the list with its error, any other kind with #VALUE!.
std::expected<std::vector<Value>, CellError> predict_values(std::span<const Value> new_x, double b, double m,
                                                            bool exponential);
// For each lag h in lo..hi: (x[0] x[h] + ... + x[n-1-h] x[n-1]) / d, the sum empty when h >= n.
std::vector<double> lagged_products(std::span<const double> x, size_t lo, size_t hi, double d);

}  // namespace tabryn::stats

namespace tabryn::text {

// The text without the characters of the Unicode White_Space property (tabs, line breaks, spaces,
// no-break spaces, the ideographic space and the others), wherever they stand.
std::string strip_whitespace(std::string_view s);

}  // namespace tabryn::text

namespace tabryn::engineering {

struct Complex {
  double re = 0;
  double im = 0;
  bool operator==(const Complex&) const = default;
};

// The step of IMSUM: (a + c, b + d).
Complex complex_add(Complex total, Complex next) noexcept;
// The step of IMPRODUCT: (a c - b d, b c + a d), each product rounded by itself (no fused multiply-add).
Complex complex_mul(Complex product, Complex next) noexcept;

}  // namespace tabryn::engineering
