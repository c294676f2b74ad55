/*
 * Rewrites pasted content for its new place. Style indices are mapped between workbooks through a
 * per-paste cache, formulas are adjusted for copy or cut, and sheet or table names are renamed
 * inside formula text and expression trees. A copy shifts references by the paste offset. A cut
 * keeps references as they are, qualifies unqualified ones with the source sheet name when pasting
 * to another sheet, and moves any array range along.
 */
#include "tabryn/engine/ops/paste_rewrite.h"

#include <algorithm>
#include <optional>

#include "tabryn/core/text.h"
#include "tabryn/formula/parser.h"
#include "tabryn/model/formula_cell.h"

namespace tabryn {

namespace paste {

// Within the same workbook the index is returned unchanged. Otherwise each source index is
// interned into dest once and remembered, so a cache must only be reused for the same source and
// dest tables.
uint32_t map_style(bool same_workbook, StyleCache& cache, const StyleTable& source, StyleTable& dest,
                   uint32_t index) {
  if (same_workbook) return index;
  if (auto it = cache.find(index); it != cache.end()) return it->second;
  const uint32_t out = dest.intern(source.style(index));
  cache.emplace(index, out);
  return out;
}

// Only reference nodes without a sheet qualifier are changed. All other nodes come back untouched.
Expr qualify_reference(std::string_view source_sheet, Expr node) {
  if (!node.is(ExprKind::Ref)) return node;
  Reference& r = node.ref_mut();
  if (r.sheet.is_none()) r.sheet = SheetQualifier::single(source_sheet);
  return node;
}

namespace {

// The array range moved by the offset, or nothing when a corner would leave the sheet.
std::optional<RangeRef> move_array(const RangeRef& r, int64_t dr, int64_t dc) {
  // For example, rows 2–4 moved by dr = -3 give r1 = -1, so the array is dropped.
  const int64_t r1 = int64_t(r.start.row) + dr, r2 = int64_t(r.end.row) + dr;
  const int64_t c1 = int64_t(r.start.col) + dc, c2 = int64_t(r.end.col) + dc;
  for (int64_t v : {r1, r2}) {
    if (v < 0 || v > int64_t(kLastRow)) return std::nullopt;
  }
  for (int64_t v : {c1, c2}) {
    if (v < 0 || v > int64_t(kLastCol)) return std::nullopt;
  }
  return RangeRef{{uint32_t(std::min(r1, r2)), uint32_t(std::min(c1, c2))},
                  {uint32_t(std::max(r1, r2)), uint32_t(std::max(c1, c2))}};
}

}  // namespace

FormulaRef adjust_formula(const PasteFormulaContext& ctx, const Formula& source) {
  std::optional<Expr> tree = source.to_expr();
  // A formula with no expression tree gives no formula, and the caller then pastes the cell's
  // stored value.
  if (!tree) return nullptr;
  const int64_t dr = int64_t(ctx.dest_row) - int64_t(ctx.source_row);
  const int64_t dc = int64_t(ctx.dest_col) - int64_t(ctx.source_col);
  if (ctx.cut) {
    Expr e = std::move(*tree);
    if (ctx.dest_sheet != ctx.source_sheet) {
      const std::string& name = ctx.source_sheet_name;
      e = std::move(e).map_refs([&](Expr n) { return qualify_reference(name, std::move(n)); });
    }
    Formula f = Formula::from_expr(std::move(e));
    // The array range moves by the paste offset, and becomes nothing when it would leave the
    // sheet.
    if (source.array) f.array = move_array(*source.array, dr, dc);
    return FormulaRef(std::move(f));
  }
  // For a copy, relative references shift by the offset. For example, pasting from row 2, column 1
  // to row 5, column 3 shifts them by (3, 2).
  return FormulaRef(Formula::from_expr(std::move(*tree).shift_refs(dr, dc)));
}

}  // namespace paste

namespace sheet {

// Text that does not parse is returned unchanged.
std::string rename_in_formula_text(std::string_view old_name, std::string_view new_name, std::string_view text) {
  auto parsed = formula::parse(text);
  if (!parsed) return std::string(text);
  // Reference texts stored as text (chart series) may carry the leading "="; it stays.
  std::string out = text.starts_with('=') ? "=" : "";
  std::move(*parsed).rename_sheet_refs(old_name, new_name).write_text(out);
  return out;
}

}  // namespace sheet

namespace table {

// Structured references are renamed when their table matches, ignoring ASCII case. A bare name is
// renamed only when no defined name by that name is visible, since otherwise it refers to that
// defined name.
Expr rename_reference(std::string_view old_name, std::string_view new_name, bool defined_name_visible, Expr node) {
  if (node.is(ExprKind::StructRef)) {
    const StructRef& s = node.as_struct_ref();
    if (!core::ascii_iequals(s.table, old_name)) return node;
    StructRef renamed = s;
    renamed.table = std::string(new_name);
    return Expr::struct_ref(std::move(renamed));
  }
  if (node.is(ExprKind::Name) && !defined_name_visible && core::ascii_iequals(node.as_name(), old_name)) {
    node.name_mut() = std::string(new_name);
  }
  return node;
}

}  // namespace table

}  // namespace tabryn
