// Selections whose result may be a reference: INDEX's selection rule, OFFSET, and XLOOKUP over one-area
// references (so that SUM(XLOOKUP(...):C10) and OFFSET(...) designate cells rather than copy values).
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "forms.h"
#include "tabryn/calc/call.h"
#include "tabryn/calc/eval_context.h"
#include "tabryn/calc/function_env.h"
#include "tabryn/calc/result.h"
#include "tabryn/core/cast.h"
#include "tabryn/core/cell_ref.h"
#include "tabryn/functions/registry.h"

namespace tabryn::calc {

namespace {

// index_select applies INDEX's row, column and area rule to a reference, giving a narrowed Area,
// or to a value, where select_in_array picks from an array. eval_offset shifts and resizes a
// one-area reference with saturating arithmetic from sat_add and extent, then checks the result
// against kLastRow and kLastCol. eval_xlookup_ref handles XLOOKUP when the lookup and return
// arguments are single areas of matching length. It runs the registry's XMATCH and turns the
// position into a row or column of the return area. Any other shape goes to the registry's XLOOKUP
// through call_by_name. Indices are 1-based, and 0 selects a whole row or column.
Operand one_area(const Area& a) { return Operand(std::vector<Area>{a}); }

Operand select_in_array(const Array& a, int64_t row, int64_t col, bool two_args) {
  // Sizes are clamped into int64 so that they compare with the signed indices.
  const auto R = static_cast<int64_t>(std::min<size_t>(a.rows, INT64_MAX));
  const auto C = static_cast<int64_t>(std::min<size_t>(a.cols, INT64_MAX));
  auto row_array = [&](size_t r) {
    std::vector<Value> out;
    out.reserve(a.cols);
    for (size_t c = 0; c < a.cols; ++c) out.push_back(a.at(r, c));
    return Operand(Value::from_array(Array{1, a.cols, std::move(out)}));
  };
  // With two arguments on a one-row array, the single index counts columns: INDEX({1,2,3},2) gives
  // 2, and 0 gives the whole row.
  if (two_args && R == 1) {
    if (row > C) return error_operand(CellError::Ref);
    if (row == 0) return row_array(0);
    return Operand(a.at(0, size_t(row - 1)));
  }
  // Negative indices are refused by index_select before this point.
  if (row > R || col > C) return error_operand(CellError::Ref);
  if (row >= 1 && col >= 1) return Operand(a.at(size_t(row - 1), size_t(col - 1)));
  if (row >= 1) return row_array(size_t(row - 1));
  if (col >= 1) {
    std::vector<Value> out;
    out.reserve(a.rows);
    for (size_t r = 0; r < a.rows; ++r) out.push_back(a.at(r, size_t(col - 1)));
    return Operand(Value::from_array(Array{a.rows, 1, std::move(out)}));
  }
  // Row and column both 0 select the whole array.
  return Operand(Value::from_array(a));
}

int64_t sat_add(int64_t a, int64_t b) noexcept {
  int64_t out = 0;
  // On overflow the sum saturates toward the sign of b.
  if (!__builtin_add_overflow(a, b, &out)) return out;
  return b > 0 ? INT64_MAX : INT64_MIN;
}

// The span [first, last] of `size` lines from `anchor`: downward (rightward) for a positive size, upward
// (leftward) from the anchor for a negative one.
std::pair<int64_t, int64_t> extent(int64_t anchor, int64_t size) noexcept {
  // With anchor 5, size 3 gives [5,7] and size -3 gives [3,5]; size 0 would fall into the negative
  // branch, but eval_offset refuses it earlier.
  if (size >= 1) return {anchor, sat_add(anchor, size - 1)};
  return {sat_add(anchor, sat_add(size, 1)), anchor};
}

}  // namespace

Operand index_select(const Operand& source, int64_t row, int64_t col, int64_t area, bool two_args) {
  if (row < 0 || col < 0) return error_operand(CellError::Value);
  if (is_lambda(source)) return error_operand(CellError::Value);
  if (is_ref(source)) {
    const auto& areas = std::get<1>(source);
    // Area 0 counts as 1; an area number past the number of areas is #REF!.
    const int64_t n = area == 0 ? 1 : area;
    if (n < 1 || static_cast<uint64_t>(n) > areas.size()) return error_operand(CellError::Ref);
    const Area& a = areas[size_t(n - 1)];
    // The subtraction is done in 64 bits from the area's unsigned bounds.
    const int64_t nrows = int64_t(a.row2) - a.row1 + 1;
    const int64_t ncols = int64_t(a.col2) - a.col1 + 1;
    // A one-row area with two arguments counts columns: A1:D1 with 3 selects C1.
    if (two_args && a.row1 == a.row2) {
      if (row > ncols) return error_operand(CellError::Ref);
      if (row == 0) return one_area(a);
      const auto c = uint32_t(a.col1 + row - 1);
      return one_area(Area{a.row1, c, a.row1, c, a.sheet});
    }
    if (row > nrows || col > ncols) return error_operand(CellError::Ref);
    Area out = a;
    // A 0 keeps the whole span in that dimension: B2:D5 with row 2 and column 0 gives B3:D3.
    if (row > 0) out.row1 = out.row2 = uint32_t(a.row1 + row - 1);
    if (col > 0) out.col1 = out.col2 = uint32_t(a.col1 + col - 1);
    return one_area(out);
  }
  const Value& v = std::get<0>(source);
  // Error values pass through before the area check.
  if (v.is_error()) return Operand(v);
  // A value has one area only, and an array is never a union: the direct call refuses any other number too.
  if (area != 1) return error_operand(CellError::Ref);
  if (v.is_array()) return select_in_array(v.as_array(), row, col, two_args);
  // A scalar acts as a 1x1 array, so indices 0 or 1 return it.
  if (row <= 1 && col <= 1) return Operand(v);
  return error_operand(CellError::Ref);
}

Operand eval_offset(EvalContext& ctx, std::span<const Expr> args) {
  // The call is marked volatile before any check, so an OFFSET that errors is still noted.
  ctx.host->note_volatile();
  if (args.size() < 3 || args.size() > 5) return error_operand(CellError::Value);
  Operand base = eval_nested(ctx, args[0]);
  if (is_value(base) && std::get<0>(base).is_error()) return base;
  // A non-reference or multi-area base is #VALUE!; an error from the base passes through.
  if (!is_ref(base) || std::get<1>(base).size() != 1) return error_operand(CellError::Value);
  const Area a = std::get<1>(base).front();

  // Row and column shifts default to 0, and height and width default to the base's size.
  const double defaults[] = {0, 0, double(a.row2) - a.row1 + 1, double(a.col2) - a.col1 + 1};
  int64_t n[4] = {};
  for (size_t i = 0; i < 4; ++i) {
    auto x = form_number_arg(ctx, args, i + 1, defaults[i]);
    if (!x) return error_operand(x.error());
    // Values are truncated toward zero and saturated: 1.9 becomes 1 and -1.9 becomes -1.
    n[i] = core::sat_cast<int64_t>(std::trunc(*x));
  }
  const auto [rows, cols, height, width] = n;
  if (height == 0 || width == 0) return error_operand(CellError::Ref);
  // OFFSET(B2,1,1,2,2) starts from row 1, column 1 (0-based), shifts to 2 and spans [2,3] both
  // ways, giving C3:D4; a height of -2 from B2 spans rows [0,1].
  const auto [r1, r2] = extent(sat_add(a.row1, rows), height);
  const auto [c1, c2] = extent(sat_add(a.col1, cols), width);
  // Saturated values always fall outside these bounds, so an overflow becomes #REF!.
  if (r1 < 0 || r2 > int64_t(kLastRow) || c1 < 0 || c2 > int64_t(kLastCol)) return error_operand(CellError::Ref);
  return one_area(Area{uint32_t(r1), uint32_t(c1), uint32_t(r2), uint32_t(c2), a.sheet});
}

Operand eval_xlookup_ref(EvalContext& ctx, std::span<const Expr> args) {
  auto fallback = [&] { return call_by_name(ctx, "XLOOKUP", args); };
  if (args.size() < 3 || args.size() > 6) return fallback();
  const Operand lookup = eval_nested(ctx, args[1]);
  const Operand ret = eval_nested(ctx, args[2]);
  // Both the lookup and return arguments must be single-area references.
  if (!is_ref(lookup) || std::get<1>(lookup).size() != 1 || !is_ref(ret) || std::get<1>(ret).size() != 1) {
    return fallback();
  }
  const functions::FunctionDef* xmatch = functions::lookup_function("XMATCH");
  if (xmatch == nullptr) return fallback();
  Value needle = eval_to_value(ctx, args[0]);

  const Area& la = std::get<1>(lookup).front();
  const Area& ra = std::get<1>(ret).front();
  const uint64_t lrows = uint64_t(la.row2) - la.row1 + 1;
  const uint64_t lcols = uint64_t(la.col2) - la.col1 + 1;
  // The lookup area must be one column of at least two rows or one row of at least two columns; a
  // single cell falls back.
  const bool vertical = lcols == 1 && lrows >= 2;
  const bool horizontal = lrows == 1 && lcols >= 2;
  if (needle.is_array() || (!vertical && !horizontal)) return fallback();
  // Only the searched dimension of the return area must match; its other dimension may be any
  // width.
  if (vertical && uint64_t(ra.row2) - ra.row1 + 1 != lrows) return fallback();
  if (horizontal && uint64_t(ra.col2) - ra.col1 + 1 != lcols) return fallback();

  std::vector<functions::Arg> xargs;
  xargs.reserve(4);
  xargs.push_back(functions::Arg{std::move(needle), false});
  xargs.push_back(functions::Arg{deref_reference(ctx, la), true});
  auto mode_arg = [&](size_t i) {
    // A missing match or search mode becomes 0.
    if (i >= args.size() || args[i].is(ExprKind::Missing)) return Value::number(0);
    return eval_to_value(ctx, args[i]);
  };
  // XLOOKUP's match mode (index 4) and search mode (index 5) become XMATCH's third and fourth
  // arguments; a given search mode forces the match mode to be passed too.
  const bool search_given = args.size() == 6 && !args[5].is(ExprKind::Missing);
  const bool match_given = args.size() >= 5 && !args[4].is(ExprKind::Missing);
  if (search_given) {
    xargs.push_back(functions::Arg{mode_arg(4), false});
    xargs.push_back(functions::Arg{mode_arg(5), false});
  } else if (match_given) {
    xargs.push_back(functions::Arg{mode_arg(4), false});
  }
  // The argument count is checked against XMATCH's own limits and the 255 cap before dispatch.
  if (xargs.size() > 255 || xargs.size() < xmatch->min_args || xargs.size() > xmatch->max_args) {
    return error_operand(CellError::Value);
  }
  CallEnv env(ctx);
  const Value found = functions::dispatch_call(*xmatch, xargs, env);
  if (found.is_number() && found.as_number() >= 1) {
    // The position is truncated and saturated to 32 bits before it is compared with the lookup
    // length.
    const uint64_t p = core::sat_cast<uint32_t>(std::trunc(found.as_number()));
    if (vertical) {
      if (p > lrows) return error_operand(CellError::Ref);
      const auto r = uint32_t(ra.row1 + p - 1);
      // The whole row of the return area is returned: lookup A2:A10, return B2:D10 and position 3
      // give B4:D4.
      return one_area(Area{r, ra.col1, r, ra.col2, ra.sheet});
    }
    if (p > lcols) return error_operand(CellError::Ref);
    const auto c = uint32_t(ra.col1 + p - 1);
    return one_area(Area{ra.row1, c, ra.row2, c, ra.sheet});
  }
  if (found.is_error()) {
    // #N/A with an if_not_found argument (index 3) evaluates that argument, which may itself be a
    // reference.
    if (found.as_error() == CellError::NA && args.size() >= 4 && !args[3].is(ExprKind::Missing)) {
      return eval_nested(ctx, args[3]);
    }
    // Other errors, and #N/A without if_not_found, are returned as they are.
    return Operand(found);
  }
  // A result that is neither an error nor a number of at least 1 is #VALUE!.
  return error_operand(CellError::Value);
}

}  // namespace tabryn::calc
