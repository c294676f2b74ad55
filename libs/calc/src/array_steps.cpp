// Element steps over arrays for the evaluator's special forms.
#include "tabryn/calc/array_steps.h"

#include <algorithm>

#include "tabryn/numfmt/format_value.h"

namespace tabryn::calc {

namespace {

// Shared Empty so that element can return a reference for positions outside the array.
const Value kEmpty;

// Element (r, c) of the array; Empty outside its shape or its data.
const Value& element(const Array& a, size_t r, size_t c) noexcept {
  if (r >= a.rows || c >= a.cols) return kEmpty;
  // Row-major index. The data may hold fewer than rows x cols values, so the index is checked
  // again.
  const size_t i = r * a.cols + c;
  return i < a.data.size() ? a.data[i] : kEmpty;
}

}  // namespace

// scalar_op with each element on the left and the scalar on the right, in data order. The result
// has the data's length, and the caller gives it the array's shape.
std::vector<Value> map_array_scalar(ScalarBinaryOp scalar_op, int op, const Array& a, const Value& s,
                                    DateSystem ds) {
  std::vector<Value> out;
  out.reserve(a.data.size());
  for (const Value& e : a.data) out.push_back(scalar_op(op, e, s, ds));
  return out;
}

// The mirror of map_array_scalar: the scalar is the left operand.
std::vector<Value> map_scalar_array(ScalarBinaryOp scalar_op, int op, const Value& s, const Array& a,
                                    DateSystem ds) {
  std::vector<Value> out;
  out.reserve(a.data.size());
  for (const Value& e : a.data) out.push_back(scalar_op(op, s, e, ds));
  return out;
}

// An error in the value wins before the format is read. A format that has no text gives its error,
// and so does a failing format step.
Value text_pair(const Value& value, const Value& format, DateSystem ds) {
  if (value.is_error()) return value;
  auto code = format.to_text();
  if (!code) return Value::error(code.error());
  auto text = numfmt::text_function(value, *code, ds);
  if (!text) return Value::error(text.error());
  return Value::text(*text);
}

// Each value formatted with one format. text_each_format below is one value under each format.
std::vector<Value> text_each_value(const Array& values, const Value& format, DateSystem ds) {
  std::vector<Value> out;
  out.reserve(values.data.size());
  for (const Value& e : values.data) out.push_back(text_pair(e, format, ds));
  return out;
}

std::vector<Value> text_each_format(const Value& value, const Array& formats, DateSystem ds) {
  std::vector<Value> out;
  out.reserve(formats.data.size());
  for (const Value& f : formats.data) out.push_back(text_pair(value, f, ds));
  return out;
}

// The one-based numbers of the zero-based positions first..last: first = 0, last = 2 gives 1, 2,
// 3. A 64-bit counter keeps last = UINT32_MAX from wrapping, and first > last gives nothing.
std::vector<Value> index_numbers(uint32_t first, uint32_t last) {
  std::vector<Value> out;
  if (first > last) return out;
  out.reserve(size_t(last) - first + 1);
  for (uint64_t i = first; i <= last; ++i) out.push_back(Value::number(static_cast<double>(i + 1)));
  return out;
}

std::vector<Value> row_values(const Array& a, size_t r) {
  std::vector<Value> out;
  out.reserve(a.cols);
  for (size_t k = 0; k < a.cols; ++k) out.push_back(element(a, r, k));
  return out;
}

std::vector<Value> column_values(const Array& a, size_t c) {
  std::vector<Value> out;
  out.reserve(a.rows);
  for (size_t k = 0; k < a.rows; ++k) out.push_back(element(a, k, c));
  return out;
}

std::vector<Value> nth_row_values(const Array& a, size_t n) {
  // n = 0 has no row: every position reads as outside.
  return row_values(a, n == 0 ? a.rows : n - 1);
}

// Column counterpart of nth_row_values: n counts from 1, and n = 0 gives a.rows Empty values.
std::vector<Value> nth_column_values(const Array& a, size_t n) { return column_values(a, n == 0 ? a.cols : n - 1); }

// Empty becomes the number 0; every other value, errors included, is copied unchanged.
std::vector<Value> empty_as_zero(std::span<const Value> values) {
  std::vector<Value> out;
  out.reserve(values.size());
  for (const Value& e : values) out.push_back(e.is_empty() ? Value::number(0) : e);
  return out;
}

bool has_empty_element(std::span<const Value> values) noexcept {
  return std::any_of(values.begin(), values.end(), [](const Value& e) { return e.is_empty(); });
}

}  // namespace tabryn::calc
