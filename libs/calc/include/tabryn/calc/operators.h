// The value operators of formulas: arithmetic, "&" and the comparisons on two values (element by element over
// arrays, with broadcasting), and the unary numeric operators minus, plus and percent.
#pragma once

#include <cstddef>

#include "tabryn/core/date.h"
#include "tabryn/core/value.h"
#include "tabryn/formula/function_ref.h"

namespace tabryn::calc {

// Longest result of "&", in UTF-8 bytes; a longer join is #VALUE!.
inline constexpr size_t kMaxConcatBytes = 131'068;

// Operator codes 0-11 follow BinaryOp: + - * / ^ & = <> < > <= >=. Any other code gives #VALUE!.
//
// Scalars: the left error wins, then the right. Arithmetic reads both sides as numbers (numeric_operands);
// a non-finite result is #NUM!, x/0 is #DIV/0!, 0^0 is #NUM!, 0^negative is #DIV/0!, -0 becomes 0. "&" joins
// the texts of both sides. Comparisons answer by Value::compare. An array given here counts as its first
// element.
Value binary_scalar(int op, const Value& left, const Value& right, DateSystem ds);

// binary_scalar element by element: an array against a scalar keeps the array's shape; two arrays broadcast
// (a one-row or one-column side repeats, otherwise the larger size; a position outside a side is #N/A there).
Value binary_values(int op, const Value& left, const Value& right, DateSystem ds);

// Both values as numbers, left first: an array counts as its first element (an empty one as Empty), Empty is
// 0, text is read as typed input in the date system (else #VALUE!), TRUE 1 and FALSE 0, an error itself. The
// left error wins; otherwise `op` of the two numbers.
Value numeric_operands(const Value& left, const Value& right, DateSystem ds,
                       formula::FunctionRef<Value(double, double)> op);

// A unary numeric operator on a value or each element of an array: text is read as a number (unchanged for
// unary plus), an error stays, Empty is 0, booleans 1 and 0; `op` turns the number into the result.
Value unary_numeric(const Value& v, formula::FunctionRef<Value(double)> op, bool is_plus, DateSystem ds);

// A number as a result value: not finite is #NUM!, -0 becomes 0.
Value finite_number(double x) noexcept;

}  // namespace tabryn::calc
