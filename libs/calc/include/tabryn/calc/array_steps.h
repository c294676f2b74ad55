// Element steps of the evaluator's special forms: an operator between an array and a scalar, TEXT over arrays,
// IFERROR/IFNA over arrays, ROW/COLUMN numbers, rows and columns cut out of arrays, and the Empty-to-0 rule of
// array results. Every step returns a new list; inputs are never changed, shared elements only gain a reference.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "tabryn/core/date.h"
#include "tabryn/core/value.h"
#include "tabryn/functions/choosers.h"

namespace tabryn::calc {

// The scalar operator of the evaluator: operator code 0-11, left, right, the workbook's date system.
using ScalarBinaryOp = Value (*)(int op, const Value& left, const Value& right, DateSystem ds);

// scalar_op(op, element, s) for each element in data order (the element on the left).
std::vector<Value> map_array_scalar(ScalarBinaryOp scalar_op, int op, const Array& a, const Value& s, DateSystem ds);
// scalar_op(op, s, element) for each element in data order (the scalar on the left).
std::vector<Value> map_scalar_array(ScalarBinaryOp scalar_op, int op, const Value& s, const Array& a, DateSystem ds);

// TEXT of one value with one format: an error value wins; a format that is no text passes its error on;
// otherwise the rendering of the TEXT function (its error kind, or the text).
Value text_pair(const Value& value, const Value& format, DateSystem ds);
std::vector<Value> text_each_value(const Array& values, const Value& format, DateSystem ds);
std::vector<Value> text_each_format(const Value& value, const Array& formats, DateSystem ds);

// IFERROR/IFNA over arrays, as the choosers do it.
using functions::replace_errors;

// The 1-based numbers first + 1 .. last + 1; none when first > last.
std::vector<Value> index_numbers(uint32_t first, uint32_t last);

// Row r (0-based) of the array, columns 0 .. cols - 1; positions outside read as Empty.
std::vector<Value> row_values(const Array& a, size_t r);
// Column c (0-based), rows 0 .. rows - 1.
std::vector<Value> column_values(const Array& a, size_t c);
// Row n (1-based) and column n (1-based), for INDEX with a zero column or row number.
std::vector<Value> nth_row_values(const Array& a, size_t n);
std::vector<Value> nth_column_values(const Array& a, size_t n);

// Empty elements become the Number 0; all others are copied unchanged.
std::vector<Value> empty_as_zero(std::span<const Value> values);
// Whether some element is Empty (the array then needs empty_as_zero).
bool has_empty_element(std::span<const Value> values) noexcept;

}  // namespace tabryn::calc
