// Single-pass list routines shared by the text, regression, forecasting and engineering families. Each makes
// one pass, builds one list and stops at the first error.
#include "tabryn/functions/families/list_helpers.h"

#include <cmath>

#include "tabryn/core/text.h"

namespace tabryn::args {

// Values are converted in order. The first failed conversion returns its error, and the texts
// built so far are discarded. Empty input gives an empty vector.
std::expected<std::vector<std::string>, CellError> values_to_texts(std::span<const Value> values) {
  std::vector<std::string> out;
  out.reserve(values.size());
  for (const Value& v : values) {
    auto t = v.to_text();
    if (!t) return std::unexpected(t.error());
    out.push_back(std::move(*t));
  }
  return out;
}

// Each text is decoded into code points with utf8_next, which advances i past each character it
// reads. For example, "aé" gives the two code points 'a' and U+00E9. The first failed text
// conversion stops the pass.
std::expected<std::vector<std::vector<char32_t>>, CellError> values_to_char_lists(std::span<const Value> values) {
  std::vector<std::vector<char32_t>> out;
  out.reserve(values.size());
  for (const Value& v : values) {
    auto t = v.to_text();
    if (!t) return std::unexpected(t.error());
    std::vector<char32_t> chars;
    for (size_t i = 0; i < t->size();) chars.push_back(core::utf8_next(*t, i));
    out.push_back(std::move(chars));
  }
  return out;
}

}  // namespace tabryn::args

namespace tabryn::stats {

// Each number becomes its own one-element row, making a single-column design. An error element
// returns that error, and any other non-number, including text, logicals and Empty, gives #VALUE!.
std::expected<std::vector<std::vector<double>>, CellError> x_rows_from_values(std::span<const Value> values) {
  std::vector<std::vector<double>> out;
  out.reserve(values.size());
  for (const Value& v : values) {
    if (v.is_error()) return std::unexpected(v.as_error());
    if (!v.is_number()) return std::unexpected(CellError::Value);
    out.push_back({v.as_number()});
  }
  return out;
}

// This gives the positions 1..n, each as its own row. For example, n = 3 gives {{1},{2},{3}}.
std::vector<std::vector<double>> default_x_rows(size_t n) {
  std::vector<std::vector<double>> out;
  out.reserve(n);
  for (size_t i = 1; i <= n; ++i) out.push_back({static_cast<double>(i)});
  return out;
}

// Each prediction is y = b + m·x, with exp applied when exponential is set. A non-finite y becomes
// a #NUM! element and the pass goes on, but an error or a non-number in new_x stops the whole
// list.
std::expected<std::vector<Value>, CellError> predict_values(std::span<const Value> new_x, double b, double m,
                                                            bool exponential) {
  std::vector<Value> out;
  out.reserve(new_x.size());
  for (const Value& v : new_x) {
    if (v.is_error()) return std::unexpected(v.as_error());
    if (!v.is_number()) return std::unexpected(CellError::Value);
    double y = b + m * v.as_number();
    if (exponential) y = std::exp(y);
    if (!std::isfinite(y)) {
      out.push_back(Value::error(CellError::Num));
    } else {
      // Comparing with 0 turns a -0 result into 0.
      out.push_back(Value::number(y == 0 ? 0.0 : y));
    }
  }
  return out;
}

// For each lag h from lo to hi, the products x[i]·x[i+h] are summed over every pair inside x and
// divided by d. For example, x = {1,2,3} with lags 0..1 and d = 1 gives {14, 8}. A lag of n or
// more sums nothing and gives 0/d, and hi < lo gives an empty list.
std::vector<double> lagged_products(std::span<const double> x, size_t lo, size_t hi, double d) {
  std::vector<double> out;
  if (hi < lo) return out;
  out.reserve(hi - lo + 1);
  const size_t n = x.size();
  for (size_t h = lo; h <= hi; ++h) {
    double s = 0;
    for (size_t i = 0; h < n && i + h < n; ++i) s += x[i] * x[i + h];
    out.push_back(s / d);
    if (h == hi) break;  // hi may be the largest size_t
  }
  return out;
}

}  // namespace tabryn::stats

namespace tabryn::text {

namespace {

// The Unicode White_Space property, listed so the result does not hang on a library's tables.
bool white_space(char32_t cp) noexcept {
  return (cp >= 9 && cp <= 13) || cp == 32 || cp == 133 || cp == 160 || cp == 5760 || (cp >= 8192 && cp <= 8202) ||
         cp == 8232 || cp == 8233 || cp == 8239 || cp == 8287 || cp == 12288;
}

}  // namespace

std::string strip_whitespace(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const size_t start = i;
    if (!white_space(core::utf8_next(s, i))) out.append(s.substr(start, i - start));
  }
  return out;
}

}  // namespace tabryn::text

namespace tabryn::engineering {

Complex complex_add(Complex a, Complex b) noexcept { return {a.re + b.re, a.im + b.im}; }

// These are the parts of (a.re + i·a.im)(b.re + i·b.im) = (ac − bd) + i(bc + ad). For example,
// (1+2i)(3+4i) gives ac=3, bd=8, bc=6 and ad=4, so the result is -5+10i.
Complex complex_mul(Complex a, Complex b) noexcept {
  // Each product is rounded by itself: the build compiles with -ffp-contract=off, so no fused multiply-add.
  const double ac = a.re * b.re;
  const double bd = a.im * b.im;
  const double bc = a.im * b.re;
  const double ad = a.re * b.im;
  return {ac - bd, bc + ad};
}

}  // namespace tabryn::engineering
