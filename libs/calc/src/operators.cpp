// Arithmetic, joining and comparison on values, with broadcasting over arrays.
#include "tabryn/calc/operators.h"

#include <algorithm>
#include <cmath>
#include <expected>
#include <string>
#include <vector>

#include "tabryn/calc/array_steps.h"
#include "tabryn/core/input.h"
#include "tabryn/core/text.h"

namespace tabryn::calc {

namespace {

// The order is relied on: binary_scalar tests Add through Pow as arithmetic and Eq through Ge as
// comparisons. Reordering these would send operators down the wrong path.
enum Op : int { Add, Sub, Mul, Div, Pow, Concat, Eq, Ne, Lt, Gt, Le, Ge };

// The first element of an array, repeatedly; Empty for an empty array.
const Value& first_scalar(const Value& v) {
  // A static value, so the returned reference stays valid after the call.
  static const Value empty;
  const Value* p = &v;
  while (p->is_array()) {
    const Array& a = p->as_array();
    if (a.data.empty()) return empty;
    p = &a.data[0];
  }
  return *p;
}

// 0^0 gives #NUM!, and 0 raised to a negative power gives #DIV/0!. Every other result goes through
// finite_number, so an overflow such as 10^400 becomes #NUM!.
Value arithmetic(int op, double x, double y) {
  switch (op) {
    case Add: return finite_number(x + y);
    case Sub: return finite_number(x - y);
    case Mul: return finite_number(x * y);
    case Div:
      if (y == 0) return Value::error(CellError::Div0);
      return finite_number(x / y);
    case Pow:
      if (x == 0 && y == 0) return Value::error(CellError::Num);
      if (x == 0 && y < 0) return Value::error(CellError::Div0);
      return finite_number(std::pow(x, y));
    default: return Value::error(CellError::Value);
  }
}

// An error from converting either side is returned, the left one first. A joined result longer
// than kMaxConcatBytes gives #VALUE!.
Value join(const Value& l, const Value& r) {
  auto lt = l.to_text();
  if (!lt) return Value::error(lt.error());
  auto rt = r.to_text();
  if (!rt) return Value::error(rt.error());
  if (lt->size() + rt->size() > kMaxConcatBytes) return Value::error(CellError::Value);
  lt->append(*rt);
  return Value::text(*lt);
}

// Arrays compare by their first scalar, so {3,9} = 3 is TRUE.
Value compare(int op, const Value& l, const Value& r) {
  const Ordering o = Value::compare(first_scalar(l), first_scalar(r));
  switch (op) {
    case Eq: return Value::boolean(o == Ordering::Equal);
    case Ne: return Value::boolean(o != Ordering::Equal);
    case Lt: return Value::boolean(o == Ordering::Less);
    case Gt: return Value::boolean(o == Ordering::Greater);
    case Le: return Value::boolean(o != Ordering::Greater);
    case Ge: return Value::boolean(o != Ordering::Less);
    default: return Value::error(CellError::Value);
  }
}

// The number of one operand side, or its error.
std::expected<double, CellError> operand_number(const Value& v, DateSystem ds) {
  // Empty reads as 0 and TRUE as 1. Text is trimmed and parsed with the workbook's date system, so
  // " 3 " gives 3 and "abc" gives #VALUE!.
  const Value& s = first_scalar(v);
  switch (s.kind()) {
    case ValueKind::Empty: return 0.0;
    case ValueKind::Number: return s.as_number();
    case ValueKind::Bool: return s.as_bool() ? 1.0 : 0.0;
    case ValueKind::Error: return std::unexpected(s.as_error());
    case ValueKind::Text: {
      auto n = core::parse_number_input(core::trim_white_space(s.as_text()), ds);
      if (!n) return std::unexpected(CellError::Value);
      return n->value;
    }
    case ValueKind::Array: break;
  }
  return 0.0;
}

}  // namespace

// Infinities and NaN become #NUM!. A negative zero is stored as 0.
Value finite_number(double x) noexcept {
  if (!std::isfinite(x)) return Value::error(CellError::Num);
  return Value::number(x == 0 ? 0.0 : x);
}

// Both sides are converted before either error is checked, and the left error is reported first.
Value numeric_operands(const Value& left, const Value& right, DateSystem ds,
                       formula::FunctionRef<Value(double, double)> op) {
  auto l = operand_number(left, ds);
  auto r = operand_number(right, ds);
  if (!l) return Value::error(l.error());
  if (!r) return Value::error(r.error());
  return op(*l, *r);
}

// An error on the left wins over one on the right, and an error operand is returned as it is, even
// for comparisons and joins.
Value binary_scalar(int op, const Value& left, const Value& right, DateSystem ds) {
  // The common case of two plain numbers skips every coercion.
  if (left.is_number() && right.is_number() && op <= Pow) {
    return arithmetic(op, left.as_number(), right.as_number());
  }
  if (left.is_error()) return left;
  if (right.is_error()) return right;
  if (op >= Add && op <= Pow) {
    return numeric_operands(left, right, ds, [op](double x, double y) { return arithmetic(op, x, y); });
  }
  if (op == Concat) return join(left, right);
  if (op >= Eq && op <= Ge) return compare(op, left, right);
  return Value::error(CellError::Value);
}

// A single row or column stretches to fit the other side, and other sizes take the larger count.
// For example, 1x3 with 2x1 gives 2x3, where element (i, j) combines a(0, j) with b(i, 0). For 2x2
// with 3x3, positions outside the 2x2 read #N/A.
Value binary_values(int op, const Value& left, const Value& right, DateSystem ds) {
  const bool la = left.is_array();
  const bool ra = right.is_array();
  if (!la && !ra) return binary_scalar(op, left, right, ds);
  if (la && !ra) {
    const Array& a = left.as_array();
    return Value::from_array(Array{a.rows, a.cols, map_array_scalar(&binary_scalar, op, a, right, ds)});
  }
  if (!la && ra) {
    const Array& a = right.as_array();
    return Value::from_array(Array{a.rows, a.cols, map_scalar_array(&binary_scalar, op, left, a, ds)});
  }
  const Array& a = left.as_array();
  const Array& b = right.as_array();
  const size_t rows = a.rows == 1 ? b.rows : b.rows == 1 ? a.rows : std::max(a.rows, b.rows);
  const size_t cols = a.cols == 1 ? b.cols : b.cols == 1 ? a.cols : std::max(a.cols, b.cols);
  const Value na = Value::error(CellError::NA);
  auto element = [&na](const Array& x, size_t i, size_t j) -> const Value& {
    const size_t r = x.rows == 1 ? 0 : i;
    const size_t c = x.cols == 1 ? 0 : j;
    if (r >= x.rows || c >= x.cols || r * x.cols + c >= x.data.size()) return na;
    return x.data[r * x.cols + c];
  };
  std::vector<Value> out;
  out.reserve(rows * cols);
  for (size_t i = 0; i < rows; ++i) {
    for (size_t j = 0; j < cols; ++j) out.push_back(binary_scalar(op, element(a, i, j), element(b, i, j), ds));
  }
  return Value::from_array(Array{rows, cols, std::move(out)});
}

// Unary plus returns text unchanged, while other operators parse it after trimming. Errors pass
// through, and arrays map element by element, recursing into nested arrays.
Value unary_numeric(const Value& v, formula::FunctionRef<Value(double)> op, bool is_plus, DateSystem ds) {
  switch (v.kind()) {
    case ValueKind::Text: {
      if (is_plus) return v;
      auto n = core::parse_number_input(core::trim_white_space(v.as_text()), ds);
      if (!n) return Value::error(CellError::Value);
      return op(n->value);
    }
    case ValueKind::Error: return v;
    case ValueKind::Array: {
      // Nested arrays are rare and shallow (an element array comes from one level of reference reading).
      const Array& a = v.as_array();
      std::vector<Value> out;
      out.reserve(a.data.size());
      for (const Value& e : a.data) out.push_back(unary_numeric(e, op, is_plus, ds));
      return Value::from_array(Array{a.rows, a.cols, std::move(out)});
    }
    case ValueKind::Empty: return op(0.0);
    case ValueKind::Number: return op(v.as_number());
    case ValueKind::Bool: return op(v.as_bool() ? 1.0 : 0.0);
  }
  return Value::error(CellError::Value);
}

}  // namespace tabryn::calc
