// The conditional choosers over lazily evaluated arguments: the one implementation behind the evaluator's
// forms and the registry rows of IF, IFS, IFERROR, IFNA, CHOOSE and SWITCH.
#include "tabryn/functions/choosers.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "tabryn/core/cast.h"
#include "tabryn/functions/args.h"
#include "tabryn/functions/broadcast.h"
#include "tabryn/functions/registry.h"

namespace tabryn::functions {

namespace {

// pick names an argument for the caller to evaluate; give carries a finished value and no index.
Choice pick(size_t i) { return Choice{i, Value()}; }
Choice give(Value v) { return Choice{std::nullopt, std::move(v)}; }
Choice give(CellError e) { return give(Value::error(e)); }

using functions::broadcast::combine;
using functions::broadcast::element_at;
using functions::broadcast::Side;

// A non-array counts as a 1 by 1 shape when shapes are combined.
uint64_t dims_rows(const Value& v) { return v.is_array() ? v.as_array().rows : 1; }
uint64_t dims_cols(const Value& v) { return v.is_array() ? v.as_array().cols : 1; }

// Applies to_scalar repeatedly until no array remains.
Value first_element(Value v) {
  while (v.is_array()) v = v.to_scalar();
  return v;
}

// With only_na (IFNA) only #N/A matches; otherwise any error does.
bool matching_error(const Value& v, bool only_na) {
  return v.is_error() && (!only_na || v.as_error() == CellError::NA);
}

// The chosen branch of IF: an argument left empty gives the number 0.
Choice branch(ChooserArgs& args, size_t i) {
  if (args.missing(i)) return give(Value::number(0));
  return pick(i);
}

// Whether two SWITCH values match: equal by Value::compare, and of one kind unless either is Empty.
bool switch_match(const Value& a, const Value& b) {
  // Even when compare reports Equal, values of different kinds do not match unless either side is
  // Empty.
  if (Value::compare(a, b) != Ordering::Equal) return false;
  return a.is_empty() || b.is_empty() || a.kind() == b.kind();
}

// The value at 1-based position k of CHOOSE, or #VALUE! outside 1 .. choices.
std::expected<size_t, CellError> choose_position(const Value& index, size_t choices) {
  auto n = index.to_scalar().to_number_1900();
  if (!n) return std::unexpected(n.error());
  // The index is truncated toward zero, so 2.9 selects position 2.
  const int64_t k = core::sat_cast<int64_t>(std::trunc(*n));
  // choices excludes the index itself: CHOOSE(3, a, b) has 2 choices, so 3 gives #VALUE!.
  if (k < 1 || static_cast<uint64_t>(k) > choices) return std::unexpected(CellError::Value);
  return static_cast<size_t>(k);
}

// CHOOSE with an array index: every argument's value is taken, and the choice runs once per cell of the
// largest shape among the array values, each array replaced by its element there (one-row and one-column
// arrays repeat; outside an array #N/A); a chosen array element stands for its first element.
Value choose_over_arrays(ChooserArgs& args) {
  std::vector<Value> values;
  values.reserve(args.size());
  // The output takes the largest rows and the largest cols separately, so a 3x1 and a 1x4 give
  // 3x4.
  size_t rows = 0;
  size_t cols = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    // Every argument is evaluated here, unlike the scalar path, which evaluates only the chosen
    // one.
    values.push_back(args.value(i));
    if (values.back().is_array()) {
      rows = std::max(rows, values.back().as_array().rows);
      cols = std::max(cols, values.back().as_array().cols);
    }
  }
  size_t cells = 0;
  // The product is checked for overflow and against the cell limit before anything is reserved.
  if (__builtin_mul_overflow(rows, cols, &cells) || cells > kMaxArrayCells) return Value::error(CellError::Num);
  const Value na = Value::error(CellError::NA);
  std::vector<Value> out;
  out.reserve(cells);
  for (size_t r = 0; r < rows; ++r) {
    for (size_t c = 0; c < cols; ++c) {
      auto at = [&](size_t i) -> Value {
        const Value& v = values[i];
        return v.is_array() ? element_at(v.as_array(), r, c, na) : v;
      };
      // at(0) is the index cell; k is 1-based and values[k] is the matching choice because
      // values[0] holds the index.
      auto k = choose_position(at(0), values.size() - 1);
      out.push_back(k ? first_element(at(*k)) : Value::error(k.error()));
    }
  }
  auto built = make_array(rows, cols, std::move(out));
  if (!built) return Value::error(built.error());
  return std::move(*built);
}

}  // namespace

uint64_t broadcast_positions(const Value& a, const Value& b) noexcept {
  const uint64_t rows = combine(dims_rows(a), dims_rows(b));
  const uint64_t cols = combine(dims_cols(a), dims_cols(b));
  // Saturates at UINT64_MAX instead of wrapping, so a huge shape still fails the caller's limit
  // test.
  if (rows != 0 && cols > UINT64_MAX / rows) return UINT64_MAX;
  return rows * cols;
}

// Each output cell converts its condition cell to boolean and takes the true or false branch's
// element at the same position; a failed conversion puts its error in that cell.
Value broadcast_if(const Array& condition, const Value& if_true, const Value& if_false) {
  const Value na = Value::error(CellError::NA);
  const Side t(if_true);
  const Side f(if_false);
  const size_t rows = combine(combine(condition.rows, t.a->rows), f.a->rows);
  const size_t cols = combine(combine(condition.cols, t.a->cols), f.a->cols);
  std::vector<Value> out;
  // rows * cols is not checked here; choose_if calls this only after holding broadcast_positions
  // to kMaxChooserPositions.
  out.reserve(rows * cols);
  for (size_t i = 0; i < rows; ++i) {
    for (size_t j = 0; j < cols; ++j) {
      auto b = element_at(condition, i, j, na).to_bool();
      if (!b) {
        out.push_back(Value::error(b.error()));
      } else {
        out.push_back(element_at(*b ? *t.a : *f.a, i, j, na));
      }
    }
  }
  return Value::from_array(Array{rows, cols, std::move(out)});
}

std::vector<Value> replace_errors(std::span<const Value> values, const Value& fallback, bool only_na) {
  // An array fallback is reduced to its first element, or Empty when it has none, and that one
  // value replaces every matching error.
  Value replacement = fallback;
  if (fallback.is_array()) {
    const Array& f = fallback.as_array();
    replacement = f.data.empty() ? Value() : f.data.front();
  }
  std::vector<Value> out;
  out.reserve(values.size());
  for (const Value& e : values) out.push_back(matching_error(e, only_na) ? replacement : e);
  return out;
}

Choice choose_if(ChooserArgs& args) {
  const size_t n = args.size();
  // IF takes one to three arguments.
  if (n == 0 || n > 3) return give(CellError::Value);
  const Value condition = args.value(0);
  if (!condition.is_array()) {
    auto b = condition.to_bool();
    if (!b) return give(b.error());
    // A scalar condition picks a branch for the caller, so the other branch is never evaluated; an
    // absent branch gives TRUE or FALSE, an empty one gives 0.
    if (*b) return n == 1 ? give(Value::boolean(true)) : branch(args, 1);
    return n <= 2 ? give(Value::boolean(false)) : branch(args, 2);
  }
  // An array condition evaluates both branches and builds the result cell by cell.
  const Value if_true = n == 1 ? Value::boolean(true) : args.value(1);
  const Value if_false = n <= 2 ? Value::boolean(false) : args.value(2);
  const uint64_t positions =
      std::max(broadcast_positions(condition, if_true), broadcast_positions(condition, if_false));
  // Beyond kMaxChooserPositions IF gives #NUM! before any cell is built.
  if (positions > kMaxChooserPositions) return give(CellError::Num);
  return give(broadcast_if(condition.as_array(), if_true, if_false));
}

Choice choose_ifs(ChooserArgs& args) {
  const size_t n = args.size();
  // IFS needs condition and value pairs, so no arguments or an odd count is #VALUE!.
  if (n == 0 || n % 2 != 0) return give(CellError::Value);
  for (size_t i = 0; i < n; i += 2) {
    // Conditions are tested in order up to the first TRUE; an array condition counts by its first
    // element, and a non-boolean condition stops with its error.
    auto b = first_element(args.value(i)).to_bool();
    if (!b) return give(b.error());
    if (*b) return pick(i + 1);
  }
  return give(CellError::NA);
}

Choice choose_iferror(ChooserArgs& args, bool only_na) {
  if (args.size() != 2) return give(CellError::Value);
  // A lambda first argument is picked as is, without reading its value.
  if (args.is_lambda(0)) return pick(0);
  const Value read = args.value(0);
  // A whole-value error picks the fallback; an array with some matching errors has only those
  // cells replaced, and anything else picks the first argument unchanged.
  if (matching_error(read, only_na)) return pick(1);
  if (read.is_array()) {
    const Array& a = read.as_array();
    if (std::any_of(a.data.begin(), a.data.end(), [&](const Value& e) { return matching_error(e, only_na); })) {
      return give(Value::from_array(Array{a.rows, a.cols, replace_errors(a.data, args.value(1), only_na)}));
    }
  }
  return pick(0);
}

Choice choose_choose(ChooserArgs& args) {
  if (args.size() < 2) return give(CellError::Value);
  const Value index = args.value(0);
  // An array index maps over every argument; a scalar index picks one argument and leaves the
  // others unevaluated.
  if (index.is_array()) return give(choose_over_arrays(args));
  auto k = choose_position(index, args.size() - 1);
  if (!k) return give(k.error());
  return pick(*k);
}

Choice choose_switch(ChooserArgs& args) {
  const size_t n = args.size();
  if (n < 3) return give(CellError::Value);
  // An error subject is returned as is, while an error candidate is skipped instead of failing the
  // call.
  const Value subject = first_element(args.value(0));
  if (subject.is_error()) return give(subject);
  const size_t rest = n - 1;
  // rest counts the arguments after the subject. In SWITCH(x, 1, a, 2, b, d), rest is 5:
  // candidates sit at 1 and 3, and the odd rest makes argument 5 the default.
  for (size_t p = 0; p + 1 < rest; p += 2) {
    const Value candidate = first_element(args.value(1 + p));
    if (candidate.is_error()) continue;
    if (switch_match(subject, candidate)) return pick(2 + p);
  }
  if (rest % 2 == 1) return pick(n - 1);
  return give(CellError::NA);
}

}  // namespace tabryn::functions
