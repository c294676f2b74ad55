// Nested evaluation under the depth guard, binding lookup and reading areas through the host.
#include "tabryn/calc/eval_context.h"

#include <algorithm>

#include "tabryn/calc/eval_run.h"
#include "tabryn/calc/evaluator.h"
#include "tabryn/core/text.h"
#include "tabryn/model/workbook.h"

namespace tabryn::calc {

// Raises ctx.depth by one around the evaluation of e and puts the saved depth back afterwards, so
// sibling nested calls all start from the same depth. At the limit, a Calc error is returned and e
// is never evaluated.
Operand eval_nested(EvalContext& ctx, const Expr& e) {
  const uint64_t saved = ctx.depth;
  // With saved equal to kMaxEvalDepth, saved + 1 exceeds the limit and the nested evaluation is
  // refused.
  if (saved + 1 > kMaxEvalDepth) return error_operand(CellError::Calc);
  ctx.depth = saved + 1;
  Operand out = eval_expr(ctx, e);
  ctx.depth = saved;
  return out;
}

// The dropped operand is moved into a local inside the block below, so it stays alive until e has
// been evaluated and is destroyed before the result is returned.
Operand eval_nested_discard(EvalContext& ctx, const Expr& e, Operand dropped) {
  Operand out = eval_nested(ctx, e);
  { Operand gone = std::move(dropped); }
  return out;
}

const Binding* find_binding(std::span<const Binding> bindings, std::string_view name) noexcept {
  // Searches from the back, so when two bindings share a name (compared as ASCII, ignoring case),
  // the one added last wins.
  for (size_t i = bindings.size(); i-- > 0;) {
    if (core::ascii_iequals(bindings[i].name, name)) return &bindings[i];
  }
  return nullptr;
}

namespace {

size_t sheet_count(const EvalContext& ctx) { return ctx.host->workbook().sheets.size(); }

// Keeps the first row and column; the last ones follow the used range but never leave the area.
Area clip_with(const std::optional<RangeRef>& used, Area a) {
  // Without a used range, the area shrinks to its top-left cell. Otherwise each end is the used
  // end, raised to at least the start and capped at the old end. Example: rows 10..kLastRow with
  // used end row 5 give max(5, 10) = 10, so one row.
  if (!used) {
    a.row2 = a.row1;
    a.col2 = a.col1;
    return a;
  }
  a.row2 = std::min(std::max(used->end.row, a.row1), a.row2);
  a.col2 = std::min(std::max(used->end.col, a.col1), a.col2);
  return a;
}

}  // namespace

Value deref_reference(EvalContext& ctx, const Area& area) {
  if (area.is_single_cell()) return ctx.host->cell_value(area.sheet, area.row1, area.col1);
  Area a = area;
  // Only areas larger than kClipAreaCells on a sheet that exists are clipped. A single cell skips
  // both checks.
  if (a.cell_count() > kClipAreaCells && a.sheet < sheet_count(ctx)) {
    a = clip_with(ctx.host->used_range(a.sheet), a);
  }
  // The size limit is checked after clipping, so a whole column over a small used range can still
  // be read.
  if (a.cell_count() > kMaxReadCells) return Value::error(CellError::Num);
  // The evaluation run shares repeated reads of unchanging areas (a lookup table read by many formulas).
  if (auto* run = dynamic_cast<EvalRun*>(ctx.host)) return run->area_array(a.sheet, a.range());
  std::vector<Value> values = ctx.host->area_values(a.sheet, a.range());
  // from_vec yields nothing when the values do not fit the shape, which gives a Value error.
  auto arr = Array::from_vec(size_t(a.row2) - a.row1 + 1, size_t(a.col2) - a.col1 + 1, std::move(values));
  if (!arr) return Value::error(CellError::Value);
  return Value::from_array(std::move(*arr));
}

// Returns the read padded back out to the full area. Example: a 1000×1 area clipped to 3 rows
// gives 1000 slots; rows 0–2 are copied and the rest stay empty.
Value deref_whole(EvalContext& ctx, const Area& area) {
  Value read = deref_reference(ctx, area);
  if (!read.is_array()) return read;
  const size_t rows = size_t(area.row2) - area.row1 + 1;
  const size_t cols = size_t(area.col2) - area.col1 + 1;
  const Array& cut = read.as_array();
  if (cut.rows == rows && cut.cols == cols) return read;
  // This check uses the unclipped area, because the padded array has every one of its cells.
  if (area.cell_count() > kMaxReadCells) return Value::error(CellError::Num);
  std::vector<Value> values(rows * cols);
  for (size_t r = 0; r < cut.rows && r < rows; ++r) {
    for (size_t c = 0; c < cut.cols && c < cols; ++c) values[r * cols + c] = cut.at(r, c);
  }
  return Value::from_array(Array{rows, cols, std::move(values)});
}

Area clip_to_used_range(EvalContext& ctx, const Area& area) {
  // Only areas that span every row or every column are clipped; any other area comes back
  // unchanged.
  const bool all_rows = area.row1 == 0 && area.row2 == kLastRow;
  const bool all_cols = area.col1 == 0 && area.col2 == kLastCol;
  if (!all_rows && !all_cols) return area;
  if (area.sheet >= sheet_count(ctx)) return area;
  return clip_with(ctx.host->used_range(area.sheet), area);
}

DateSystem eval_date_system(const EvalContext& ctx) noexcept {
  // With no host there is no workbook, so the 1900 date system is used.
  return ctx.host != nullptr ? ctx.host->workbook().date_system : DateSystem::D1900;
}

}  // namespace tabryn::calc
