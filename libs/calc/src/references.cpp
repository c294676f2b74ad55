// Reference nodes, table references and the reference-shaped operators.
#include "tabryn/calc/references.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "tabryn/calc/areas.h"
#include "tabryn/calc/eval_context.h"
#include "tabryn/calc/trim.h"
#include "tabryn/formula/offset_ref.h"
#include "tabryn/model/workbook.h"

namespace tabryn::calc {

namespace {

const Workbook& book(const EvalContext& ctx) { return ctx.host->workbook(); }

// The corners are copied in the order Area takes them (row1, col1, row2, col2, sheet) and are not
// reordered, so a reversed RangeRef gives a reversed Area.
Area area_of(size_t sheet, const RangeRef& r) { return {r.start.row, r.start.col, r.end.row, r.end.col, sheet}; }

// The error of a non-reference operand of a reference operator: the left error, then the right, else #VALUE!.
Operand operand_error(const Operand& l, const Operand& r) {
  // Only value operands are checked for an error, so a non-reference operand that carries no error
  // (a plain number, for instance) falls through to #VALUE!.
  if (is_value(l) && std::get<0>(l).is_error()) return l;
  if (is_value(r) && std::get<0>(r).is_error()) return r;
  return error_operand(CellError::Value);
}

// A linear search over the listed items, so an item listed twice behaves the same as an item
// listed once.
bool has_item(const StructRef& sr, TableItem item) {
  return std::find(sr.items.begin(), sr.items.end(), item) != sr.items.end();
}

// The first and last row a table reference selects, or its error.
std::expected<std::pair<uint32_t, uint32_t>, CellError> struct_rows(const EvalContext& ctx, const Table& t,
                                                                     const StructRef& sr) {
  const uint32_t r1 = t.range.start.row;
  const uint32_t r2 = t.range.end.row;
  // hdr and tot are 0 or 1, so they can be added to or taken from row numbers. Example: a table on
  // rows 4..10 with both a header and a totals row has data rows 5..9.
  const uint32_t hdr = t.header_row ? 1 : 0;
  const uint32_t tot = t.totals_row ? 1 : 0;
  const uint32_t d1 = r1 + hdr;
  // Testing r2 >= tot first keeps the unsigned r2 - tot from wrapping. A table of only a header
  // and a totals row (rows 4..5) has d1 = 5 and r2 - tot = 4, so has_data is false and d2 stays 0.
  const bool has_data = r2 >= tot && r2 - tot >= d1;
  const uint32_t d2 = has_data ? r2 - tot : 0;

  // With no items, or Data alone, the data body is selected, and an empty body is #REF!.
  if (sr.items.empty() || (sr.items.size() == 1 && sr.items.front() == TableItem::Data)) {
    if (!has_data) return std::unexpected(CellError::Ref);
    return std::pair{d1, d2};
  }
  // ThisRow wins over any other item listed with it. The evaluated row is accepted anywhere in the
  // table range, header and totals rows included; outside that range the result is #VALUE!.
  if (has_item(sr, TableItem::ThisRow)) {
    if (ctx.row >= r1 && ctx.row <= r2) return std::pair{ctx.row, ctx.row};
    return std::unexpected(CellError::Value);
  }
  // All gives the whole row span whatever else is listed with it.
  if (has_item(sr, TableItem::All)) return std::pair{r1, r2};
  // start and end begin inverted so the min and max merges below can grow them from whichever
  // section is found first; start > end afterwards means nothing was selected.
  uint32_t start = UINT32_MAX;
  uint32_t end = 0;
  if (has_item(sr, TableItem::Headers)) {
    if (!t.header_row) return std::unexpected(CellError::Ref);
    start = end = r1;
  }
  // Data on a table with no body is skipped here instead of failing, so Headers with Data on such
  // a table still yields the header row.
  if (has_item(sr, TableItem::Data) && has_data) {
    start = std::min(start, d1);
    end = std::max(end, d2);
  }
  // Only the outer bounds are kept. Example: Headers with Totals on rows 4..10 gives 4..10, the
  // data rows between them included. Because Totals always sets both ends, the empty-selection
  // check is needed only when Totals is absent.
  if (has_item(sr, TableItem::Totals)) {
    if (!t.totals_row) return std::unexpected(CellError::Ref);
    start = std::min(start, r2);
    end = std::max(end, r2);
  } else if (start > end) {
    return std::unexpected(CellError::Ref);
  }
  return std::pair{start, end};
}

std::expected<std::pair<uint32_t, uint32_t>, CellError> struct_cols(const Table& t, const StructRef& sr) {
  // When no column is named, every column of the table is selected.
  if (!sr.first_column) return std::pair{t.range.start.col, t.range.end.col};
  auto first = t.find_column(*sr.first_column);
  if (!first) return std::unexpected(CellError::Ref);
  size_t a = *first;
  size_t b = a;
  if (sr.last_column) {
    auto last = t.find_column(*sr.last_column);
    if (!last) return std::unexpected(CellError::Ref);
    b = *last;
  }
  // The two offsets are added to the table's first column in 64 bits so they cannot wrap, and are
  // ordered so that Col3:Col1 gives the same span as Col1:Col3. Example: a table starting at
  // column 2 with offsets 3 and 1 gives columns 3..5.
  const uint64_t c1 = uint64_t(t.range.start.col) + std::min(a, b);
  const uint64_t c2 = uint64_t(t.range.start.col) + std::max(a, b);
  // Only c2 needs checking against kLastCol, since c1 <= c2.
  if (c2 > kLastCol) return std::unexpected(CellError::Ref);
  return std::pair{uint32_t(c1), uint32_t(c2)};
}

}  // namespace

// With no offset in the context, the caller's own reference is returned and scratch is left
// untouched. Otherwise the result lives in scratch and must not be used after scratch is gone.
const Reference& read_reference(const EvalContext& ctx, const Reference& r, Reference& scratch) {
  if (ctx.ref_row_offset == 0 && ctx.ref_col_offset == 0) return r;
  scratch = r;
  formula::offset_reference(scratch, ctx.ref_row_offset, ctx.ref_col_offset);
  return scratch;
}

// An unqualified reference lands on the current sheet. Unlike resolve_reference, a sheet span is
// #REF! here because the result is one Area on one sheet.
std::expected<Area, CellError> resolve_single_area(const EvalContext& ctx, const Reference& ref) {
  const RangeRef rect = ref.bounds();
  if (ref.sheet.is_none()) return area_of(ctx.sheet, rect);
  if (ref.sheet.is_span()) return std::unexpected(CellError::Ref);
  auto i = book(ctx).sheet_index(ref.sheet.first());
  if (!i) return std::unexpected(CellError::Ref);
  return area_of(*i, rect);
}

Operand resolve_reference(EvalContext& ctx, const Reference& ref) {
  const RangeRef rect = ref.bounds();
  // None and Single each yield one area. Span passes a sheet-0 template and the two resolved sheet
  // indices to sheet_span_areas. An unknown sheet name on either end is #REF!.
  switch (ref.sheet.kind()) {
    case SheetQualifier::Kind::None: return Operand(std::vector<Area>{area_of(ctx.sheet, rect)});
    case SheetQualifier::Kind::Single: {
      auto i = book(ctx).sheet_index(ref.sheet.first());
      if (!i) return error_operand(CellError::Ref);
      return Operand(std::vector<Area>{area_of(*i, rect)});
    }
    case SheetQualifier::Kind::Span: {
      auto i = book(ctx).sheet_index(ref.sheet.first());
      auto j = book(ctx).sheet_index(ref.sheet.last());
      if (!i || !j) return error_operand(CellError::Ref);
      return Operand(sheet_span_areas(area_of(0, rect), *i, *j));
    }
  }
  // Reached only for a kind outside the enumerated cases.
  return error_operand(CellError::Ref);
}

Operand resolve_struct_ref(EvalContext& ctx, const StructRef& sr) {
  const Workbook& wb = book(ctx);
  const Table* table = nullptr;
  size_t sheet = 0;
  // find_table returns a sheet index and a table index; both are checked against the workbook
  // before the table is taken.
  if (!sr.table.empty()) {
    auto found = wb.find_table(sr.table);
    if (!found) return error_operand(CellError::Ref);
    const Sheet* s = wb.sheet(found->first);
    if (s == nullptr || found->second >= s->tables.size()) return error_operand(CellError::Ref);
    table = &s->tables[found->second];
    sheet = found->first;
  } else {
    const Sheet* s = wb.sheet(ctx.sheet);
    if (s == nullptr) return error_operand(CellError::Ref);
    for (const Table& t : s->tables) {
      if (t.range.contains({ctx.row, ctx.col})) {
        table = &t;
        break;
      }
    }
    if (table == nullptr) return error_operand(CellError::Ref);
    sheet = ctx.sheet;
  }
  auto rows = struct_rows(ctx, *table, sr);
  if (!rows) return error_operand(rows.error());
  auto cols = struct_cols(*table, sr);
  if (!cols) return error_operand(cols.error());
  // Min and max make the first corner the top-left one even when a row or column pair comes back
  // reversed.
  const Area a{std::min(rows->first, rows->second), std::min(cols->first, cols->second),
               std::max(rows->first, rows->second), std::max(cols->first, cols->second), sheet};
  return Operand(std::vector<Area>{a});
}

Operand reference_operator(EvalContext& ctx, BinaryOp op, const Expr& left, const Expr& right) {
  Operand l = eval_nested(ctx, left);
  Operand r = eval_nested(ctx, right);
  // Both sides must be references. Otherwise operand_error reports the left side's error, then the
  // right side's, else #VALUE!.
  if (!is_ref(l) || !is_ref(r)) return operand_error(l, r);
  auto& la = std::get<1>(l);
  auto& ra = std::get<1>(r);
  switch (op) {
    // The result is the smallest rectangle around every area on both sides, grown from the first
    // left area. Any area on another sheet is #VALUE!. Example: A1:B2 joined with C5 gives A1:C5.
    case BinaryOp::Range: {
      if (la.empty()) return error_operand(CellError::Value);
      Area box = la.front();
      for (const auto* list : {&la, &ra}) {
        for (const Area& a : *list) {
          if (a.sheet != box.sheet) return error_operand(CellError::Value);
          box.row1 = std::min(box.row1, a.row1);
          box.col1 = std::min(box.col1, a.col1);
          box.row2 = std::max(box.row2, a.row2);
          box.col2 = std::max(box.col2, a.col2);
        }
      }
      return Operand(std::vector<Area>{box});
    }
    // The area lists are concatenated without merging overlaps, so a cell covered twice stays
    // covered twice. The left operand is reused as the result.
    case BinaryOp::Union: {
      la.insert(la.end(), ra.begin(), ra.end());
      return l;
    }
    // Every left area is paired with every right area on the same sheet, and each non-empty
    // overlap is kept; no overlap at all is #NULL!. Example: A1:C3 and B2:D4 give B2:C3.
    case BinaryOp::Intersect: {
      std::vector<Area> out;
      for (const Area& a : la) {
        for (const Area& b : ra) {
          if (a.sheet != b.sheet) continue;
          const Area o{std::max(a.row1, b.row1), std::max(a.col1, b.col1), std::min(a.row2, b.row2),
                       std::min(a.col2, b.col2), a.sheet};
          if (o.row1 <= o.row2 && o.col1 <= o.col2) out.push_back(o);
        }
      }
      if (out.empty()) return error_operand(CellError::Null);
      return Operand(std::move(out));
    }
    default: return error_operand(CellError::Value);
  }
}

// Lambdas pass through unchanged, and values are reduced to a scalar. A reference must be exactly
// one area. A single cell is read directly. A one-column area is read at the evaluated row, and a
// one-row area at the evaluated column, when that row or column lies inside the area. Example:
// evaluating in row 5 against B1:B10 reads B5; from row 12 the result is #VALUE!.
Operand implicit_intersection(EvalContext& ctx, const Expr& operand) {
  Operand o = eval_nested(ctx, operand);
  if (is_lambda(o)) return o;
  if (is_value(o)) return Operand(std::get<0>(o).to_scalar());
  const auto& areas = std::get<1>(o);
  if (areas.size() != 1) return error_operand(CellError::Value);
  const Area& a = areas.front();
  if (a.is_single_cell()) return Operand(ctx.host->cell_value(a.sheet, a.row1, a.col1));
  if (a.col1 == a.col2 && ctx.row >= a.row1 && ctx.row <= a.row2) {
    return Operand(ctx.host->cell_value(a.sheet, ctx.row, a.col1));
  }
  if (a.row1 == a.row2 && ctx.col >= a.col1 && ctx.col <= a.col2) {
    return Operand(ctx.host->cell_value(a.sheet, a.row1, ctx.col));
  }
  return error_operand(CellError::Value);
}

// Error values pass through, and any other non-reference is #REF!. The operand must be one single
// cell, and the host's spill_range for that cell becomes the area; a cell with no spill is #REF!.
Operand spill_reference(EvalContext& ctx, const Expr& operand) {
  Operand o = eval_nested(ctx, operand);
  if (is_value(o) && std::get<0>(o).is_error()) return o;
  if (!is_ref(o)) return error_operand(CellError::Ref);
  const auto& areas = std::get<1>(o);
  if (areas.size() != 1 || !areas.front().is_single_cell()) return error_operand(CellError::Ref);
  const Area& a = areas.front();
  auto spill = ctx.host->spill_range(a.sheet, a.row1, a.col1);
  if (!spill) return error_operand(CellError::Ref);
  return Operand(std::vector<Area>{area_of(a.sheet, *spill)});
}

Operand trim_operand(EvalContext& ctx, UnaryOp op, const Expr& operand) {
  Operand o = eval_nested(ctx, operand);
  // TrimAll turns on both ends. The same pair of flags is passed to trim_range twice, in the order
  // leading, trailing, leading, trailing.
  const bool leading = op == UnaryOp::TrimLeading || op == UnaryOp::TrimAll;
  const bool trailing = op == UnaryOp::TrimTrailing || op == UnaryOp::TrimAll;
  auto r = trim_range(*ctx.host, std::move(o), leading, trailing, leading, trailing);
  if (!r) return error_operand(r.error());
  return std::move(*r);
}

}  // namespace tabryn::calc
