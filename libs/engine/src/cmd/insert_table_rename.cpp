// Renaming a table ("table.rename") and turning it back into plain cells ("table.convertToRange").
#include <algorithm>

#include "cmd/insert_commands.h"
#include "cmd/formula_rewrite.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/ops/paste_rewrite.h"
#include "tabryn/engine/ops/table_ops.h"
#include "tabryn/engine/ops/table_style.h"
#include "tabryn/engine/params.h"
#include "tabryn/model/formula_cell.h"

namespace tabryn::cmd::insert {

namespace {

// Lowercases only ASCII letters, so bytes of multi-byte UTF-8 characters pass through unchanged
// and must match exactly when compared.
char fold(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The rows and columns a structured reference covers in `t`, as the evaluator reads it; nothing when
// it reads as an error. `row` is the formula's row (for "#This Row").
std::optional<RangeRef> struct_ref_rect(const Table& t, const StructRef& sr, uint32_t row) {
  // Data rows run from d1 to d2. For a table on rows 2..10 with header and totals, d1 = 3 and d2 =
  // 9. A header-only table on rows 2..2 gives d1 = 3 > 2 and so has no data. Testing r2 >= tot
  // first keeps r2 - tot from wrapping below zero.
  const uint32_t r1 = t.range.start.row, r2 = t.range.end.row;
  const uint32_t head = t.header_row ? 1 : 0, tot = t.totals_row ? 1 : 0;
  const uint32_t d1 = r1 + head;
  const bool has_data = r2 >= tot && r2 - tot >= d1;
  const uint32_t d2 = has_data ? r2 - tot : 0;
  auto has = [&](TableItem item) { return std::find(sr.items.begin(), sr.items.end(), item) != sr.items.end(); };
  uint32_t top = 0, bottom = 0;
  // No items, or #Data alone, means the data body, which fails when the table has no data rows.
  if (sr.items.empty() || (sr.items.size() == 1 && sr.items.front() == TableItem::Data)) {
    if (!has_data) return std::nullopt;
    top = d1;
    bottom = d2;
  } else if (has(TableItem::ThisRow)) {
    // #This Row covers only the formula's own row, and only when it lies within the table's rows,
    // header and totals included.
    if (row < r1 || row > r2) return std::nullopt;
    top = bottom = row;
  } else if (has(TableItem::All)) {
    top = r1;
    bottom = r2;
  } else {
    // start and end begin inverted so that a list adding no rows ends with start > end and yields
    // nothing. Headers and Totals fail outright when that row is missing, while Data just adds
    // nothing.
    uint32_t start = UINT32_MAX, end = 0;
    if (has(TableItem::Headers)) {
      if (!t.header_row) return std::nullopt;
      start = end = r1;
    }
    if (has(TableItem::Data) && has_data) {
      start = std::min(start, d1);
      end = std::max(end, d2);
    }
    if (has(TableItem::Totals)) {
      if (!t.totals_row) return std::nullopt;
      start = std::min(start, r2);
      end = std::max(end, r2);
    }
    if (start > end) return std::nullopt;
    top = start;
    bottom = end;
  }
  // Without a column the reference spans the full table width.
  uint32_t left = t.range.start.col, right = t.range.end.col;
  if (sr.first_column) {
    auto a = t.find_column(*sr.first_column);
    if (!a) return std::nullopt;
    size_t b = *a;
    if (sr.last_column) {
      auto last = t.find_column(*sr.last_column);
      if (!last) return std::nullopt;
      b = *last;
    }
    // Column positions may come in either order, and min/max normalise them. Adding in 64 bits
    // keeps a table near the last column from wrapping before the kLastCol check. For a table
    // starting at column 5 with positions 2 and 0, the result is columns 5..7.
    const uint64_t c1 = uint64_t(t.range.start.col) + std::min(*a, b);
    const uint64_t c2 = uint64_t(t.range.start.col) + std::max(*a, b);
    if (c2 > kLastCol) return std::nullopt;
    left = uint32_t(c1);
    right = uint32_t(c2);
  }
  return RangeRef{{top, left}, {bottom, right}};
}

// A structured reference to `t` (on sheet `table_sheet`) as the absolute A1 reference it covers,
// written from a formula at (sheet, row, col); #REF! where the evaluator would find none.
Expr struct_ref_as_a1(const Table& t, size_t table_sheet, std::string_view table_sheet_name, size_t sheet, uint32_t row,
                      uint32_t col, Expr node) {
  // Any node other than a structured reference passes through untouched.
  if (!node.is(ExprKind::StructRef)) return node;
  const StructRef& sr = node.as_struct_ref();
  // A reference without a table name belongs to `t` only when the formula sits inside the table on
  // the same sheet. A named one matches by ASCII case-insensitive name.
  const bool mine = sr.table.empty() ? sheet == table_sheet && t.range.contains({row, col})
                                     : core::ascii_iequals(sr.table, t.name);
  if (!mine) return node;
  auto rect = struct_ref_rect(t, sr, row);
  // A lone [#This Row] outside the table reads as #VALUE!, and every other failure reads as #REF!.
  if (!rect) return Expr::error(sr.items.size() == 1 && sr.items.front() == TableItem::ThisRow ? CellError::Value
                                                                                               : CellError::Ref);
  // The sheet name is written only when the formula lives on a different sheet than the table.
  const SheetQualifier q = sheet == table_sheet ? SheetQualifier() : SheetQualifier::single(table_sheet_name);
  const CellAddr a{rect->start.row, rect->start.col, true, true};
  const CellAddr b{rect->end.row, rect->end.col, true, true};
  // A one-cell rectangle becomes a cell reference, and anything larger becomes an area.
  return Expr::ref(rect->start == rect->end ? Reference::cell(a, q) : Reference::area(a, b, q));
}

}  // namespace

// Every check runs before the commit, so a rejected name changes nothing. Inside one commit the
// table is renamed and every formula naming it is rewritten to the new name.
Reply table_rename(Engine& engine, const CommandDef& def, const nlohmann::json& params) {
  auto at = params::resolve_table(engine, params);
  if (!at) return std::unexpected(std::move(at.error()));
  const std::optional<std::string> name = params::get_str(params, "name");
  if (!name) return std::unexpected(CmdError::invalid_params(def.id, "missing `name`"));
  if (!table::is_valid_name(*name)) return std::unexpected(CmdError::message(std::string(kInvalidName)));
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  const Workbook& book = *doc->book;
  // Finding the same table under the new name is allowed, so renaming to the current name
  // succeeds.
  if (auto other = book.find_table(*name); other && *other != *at) {
    return std::unexpected(CmdError::message(std::string(kNameExists)));
  }
  // As when a table is made: a defined name of the same text would make bare names ambiguous.
  if (table::name_is_defined_name(book.names, *name)) {
    return std::unexpected(CmdError::message(std::string(kNameExists)));
  }
  const auto [sheet, index] = *at;
  return engine.commit([&](EditTx& tx) -> Reply {
    std::string old_name;
    // The old name is read before it is overwritten. If the table is gone, old_name stays empty,
    // and `mentions` then rejects every formula, so nothing is rewritten.
    if (const Sheet* s = tx.book.sheet(sheet); s && index < s->tables.size()) old_name = s->tables[index].name;
    auto sm = tx.sheet_mut(sheet);
    if (!sm) return std::unexpected(std::move(sm.error()));
    if (index < (*sm)->tables.size()) (*sm)->tables[index].name = *name;
    // Only a formula whose text holds the old name can refer to the table by it.
    auto mentions = [&](std::string_view text) {
      // A case-insensitive substring test that only skips formulas which cannot contain the old
      // name; `rename_reference` still decides for each node.
      return !old_name.empty() && std::search(text.begin(), text.end(), old_name.begin(), old_name.end(), [](char a, char b) {
               return fold(a) == fold(b);
             }) != text.end();
    };
    for (size_t s = 0; s < tx.book.sheets.size(); ++s) {
      // Computed per sheet, because whether a defined name with the old text is visible depends on
      // the sheet, and `rename_reference` is told of it.
      const bool shadowed = tx.book.find_defined_name(old_name, s) != nullptr;
      rewrite_sheet_formulas(tx.book, s, mentions, [&](const Expr& tree, uint32_t, uint32_t) {
        return tree.map_refs([&](Expr node) { return table::rename_reference(old_name, *name, shadowed, std::move(node)); });
      });
    }
    tx.structural = true;
    return nlohmann::json(nullptr);
  });
}

// Order matters here: structured references are resolved while the table still exists, then its
// look is copied onto the cells, and only then is the table erased.
Reply table_convert_to_range(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  auto at = params::resolve_table(engine, params);
  if (!at) return std::unexpected(std::move(at.error()));
  const auto [sheet, index] = *at;
  return engine.commit([&](EditTx& tx) -> Reply {
    const Sheet* s = tx.book.sheet(sheet);
    // A table that has already vanished makes this a successful no-op.
    if (!s || index >= s->tables.size()) return nlohmann::json(nullptr);
    // A copy, so the table's range and columns stay readable while that sheet's formulas are
    // rewritten and the table is later erased.
    const Table t = s->tables[index];
    const std::string sheet_name = s->name;
    // Structured references to the table would find nothing once it is gone: each becomes the
    // absolute reference it stands for now.
    for (size_t fs = 0; fs < tx.book.sheets.size(); ++fs) {
      // Only formulas containing '[' can hold a structured reference, so all others are skipped.
      rewrite_sheet_formulas(tx.book, fs, [](std::string_view text) { return text.find('[') != text.npos; },
                             [&](const Expr& tree, uint32_t row, uint32_t col) {
        return tree.map_refs(
            [&](Expr node) { return struct_ref_as_a1(t, sheet, sheet_name, fs, row, col, std::move(node)); });
      });
    }
    // Styles are collected and interned into the book first, then set cell by cell. This keeps the
    // table's appearance in plain cell styles before the table is erased just below.
    const auto styles = table_style::collect_range_styles(tx.book, sheet, t);
    std::vector<std::pair<CellRef, uint32_t>> indexes;
    indexes.reserve(styles.size());
    for (const auto& cs : styles) indexes.emplace_back(CellRef{cs.row, cs.col}, tx.book.styles.intern(cs.style));
    auto sm = tx.sheet_mut(sheet);
    if (!sm) return std::unexpected(std::move(sm.error()));
    for (const auto& [cell, style] : indexes) (*sm)->set_style(cell.row, cell.col, style);
    (*sm)->tables.erase((*sm)->tables.begin() + static_cast<std::ptrdiff_t>(index));
    tx.structural = true;
    return nlohmann::json(nullptr);
  });
}

}  // namespace tabryn::cmd::insert
