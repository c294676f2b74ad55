// Table header cells and column names kept in step after every edit: a header text renames its
// column, blanks and duplicates get generated names, and structured references follow renames.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "tabryn/core/text.h"
#include "tabryn/engine/compare_ops.h"
#include "tabryn/engine/display.h"
#include "tabryn/engine/edit_tx.h"
#include "tabryn/model/formula_cell.h"

namespace tabryn {

namespace {

// A single column rename found in finish. It records the table name and range, which
// rewrite_formulas matches against, together with the old and new column names.
struct RenameRecord {
  std::string table;
  RangeRef range;
  size_t sheet = 0;
  std::string old_name;
  std::string new_name;
};

// Per-table naming state, built lazily on the first header cell of that table. `next` lets
// repeated duplicates of one base continue numbering instead of restarting at 2.
struct TableState {
  std::unordered_map<std::string, size_t> in_use;   // lower-case name → position
  std::unordered_map<std::string, uint64_t> next;   // lower-case base → next suffix
};

// The first table of the sheet that shows a header row on `row` and covers `col`.
std::optional<size_t> header_table(const Sheet& sheet, uint32_t row, uint32_t col) {
  for (size_t t = 0; t < sheet.tables.size(); ++t) {
    const Table& tb = sheet.tables[t];
    if (tb.header_row && tb.range.start.row == row && tb.range.end.row >= row && col >= tb.range.start.col &&
        col <= tb.range.end.col) {
      return t;
    }
  }
  return std::nullopt;
}

// Rewrites the structured references of every formula that name a renamed column. True when a
// formula changed.
void rewrite_formulas(EditTx& tx, const std::vector<RenameRecord>& records) {
  // Updates are collected per sheet and written only after iterating its cells, so the cell store
  // is not changed while it is being walked.
  for (size_t s = 0; s < tx.book.sheets.size(); ++s) {
    std::vector<std::tuple<uint32_t, uint32_t, Formula>> updates;
    for (CellEntry e : tx.book.sheets[s]->cells.iter()) {
      if (!e.cell.formula) continue;
      std::optional<Expr> expr = e.cell.formula->to_expr();
      if (!expr) continue;
      bool changed = false;
      Expr mapped = std::move(*expr).map_refs([&](Expr node) -> Expr {
        if (!node.is(ExprKind::StructRef)) return node;
        StructRef sr = node.as_struct_ref();
        bool touched = false;
        for (const RenameRecord& rec : records) {
          // An unqualified reference is matched to a rename only when the formula sits on the same
          // sheet inside the table's range. A named reference is matched by table name, ignoring
          // ASCII case.
          const bool mine = sr.table.empty()
                                ? s == rec.sheet && rec.range.contains(CellRef{e.row, e.col})
                                : core::ascii_iequals(sr.table, rec.table);
          if (!mine) continue;
          for (std::optional<std::string>* col : {&sr.first_column, &sr.last_column}) {
            if (*col && core::ascii_iequals(**col, rec.old_name)) {
              **col = rec.new_name;
              touched = true;
            }
          }
        }
        if (!touched) return node;
        changed = true;
        return Expr::struct_ref(std::move(sr));
      });
      if (!changed) continue;
      Formula f = Formula::from_expr(std::move(mapped));
      // The rebuilt formula keeps the array setting of the formula it replaces.
      f.array = e.cell.formula->array;
      updates.emplace_back(e.row, e.col, std::move(f));
    }
    if (updates.empty()) continue;
    auto sheet = tx.sheet_mut(s);
    if (!sheet) continue;
    for (auto& [row, col, f] : updates) {
      if (Cell* c = (*sheet)->cells.get_mut(row, col)) c->formula = FormulaRef(std::move(f));
    }
  }
}

}  // namespace

// Brings table column names in line with their header cells after an edit, and then rewrites the
// structured references of the renamed columns. It does nothing when no sheet has a table or no
// table shows a header row.
void EditTx::finish() {
  bool any_table = false;
  for (const auto& s : book.sheets) any_table = any_table || !s->tables.empty();
  if (!any_table) return;

  // Header rows as (sheet, row, first col, last col).
  std::vector<std::tuple<size_t, uint32_t, uint32_t, uint32_t>> headers;
  for (size_t s = 0; s < book.sheets.size(); ++s) {
    for (const Table& t : book.sheets[s]->tables) {
      if (!t.header_row) continue;
      headers.emplace_back(s, t.range.start.row, std::min(t.range.start.col, t.range.end.col),
                           std::max(t.range.start.col, t.range.end.col));
    }
  }
  if (headers.empty()) return;

  std::set<std::tuple<size_t, uint32_t, uint32_t>> cells;
  // A structural edit may have moved anything, so every header cell is rechecked; otherwise only
  // header cells that were changed are checked.
  if (structural) {
    for (const auto& [s, row, c1, c2] : headers) {
      for (uint32_t c = c1; c <= c2; ++c) {
        cells.emplace(s, row, c);
        // The break stops the counter before it can wrap past kLastCol.
        if (c == kLastCol) break;
      }
    }
  } else {
    for (const ChangedCell& ch : changed) {
      for (const auto& [s, row, c1, c2] : headers) {
        if (ch.sheet == s && ch.row == row && ch.col >= c1 && ch.col <= c2) {
          cells.emplace(ch.sheet, ch.row, ch.col);
          break;
        }
      }
    }
    for (const ChangedBlock& b : changed_blocks) {
      for (const auto& [s, row, c1, c2] : headers) {
        if (b.sheet != s || row < b.range.start.row || row > b.range.end.row) continue;
        for (uint32_t c = std::max(c1, b.range.start.col); c <= std::min(c2, b.range.end.col); ++c) {
          cells.emplace(s, row, c);
          if (c == kLastCol) break;
        }
      }
    }
  }

  std::map<std::pair<size_t, size_t>, TableState> states;
  std::vector<RenameRecord> records;
  // The set is ordered by sheet, row and column, so duplicate names in a header are resolved from
  // left to right.
  for (const auto& [s, row, col] : cells) {
    const Sheet* sheet = book.sheet(s);
    if (!sheet) continue;
    const std::optional<size_t> ti = header_table(*sheet, row, col);
    if (!ti) continue;
    const Table& table = sheet->tables[*ti];
    // header_table only returns tables whose range starts at or before col, so k cannot underflow.
    // The check after it skips cells past the recorded columns.
    const size_t k = col - table.range.start.col;
    if (k >= table.columns.size()) continue;
    const std::string old_name = table.columns[k].name;

    const Value shown = sheet->cell_value(row, col);
    const Cell* stored = sheet->cells.get(row, col);
    std::string text;
    if (shown.is_text()) {
      text = std::string(shown.as_text());
    } else if (sheet->show_formulas && stored && stored->formula &&
               !display::formula_hidden(book, *sheet, row, col)) {
      text = "=" + stored->formula->text;
    } else {
      text = display::cell_display_text(book, *sheet, row, col);
    }
    const bool plain_text = shown.is_text() && stored && !stored->formula;
    // Plain text that already equals the column name needs neither a rename nor a rewrite.
    if (plain_text && text == old_name) continue;

    auto [it, fresh] = states.try_emplace({s, *ti});
    TableState& st = it->second;
    if (fresh) st.in_use = table::column_positions(table.columns);
    // The old name is freed only while it still belongs to this column, so a name held by another
    // column stays reserved.
    if (auto used = st.in_use.find(core::unicode_lower(old_name)); used != st.in_use.end() && used->second == k) {
      st.in_use.erase(used);
    }
    // A blank header gets a generated name from its position. Worked example: a blank third column
    // becomes "Column3".
    const std::string base = core::trim_white_space(text).empty() ? "Column" + std::to_string(k + 1) : text;
    const std::string base_key = core::unicode_lower(base);
    std::string candidate = base;
    // Worked example: two headers "Sales" give "Sales" and "Sales2", and a third gives "Sales3",
    // because the counter for the base is kept in `next`.
    while (st.in_use.contains(core::unicode_lower(candidate))) {
      auto [n, ignored] = st.next.try_emplace(base_key, 2);
      candidate = base + std::to_string(n->second++);
    }
    st.in_use[core::unicode_lower(candidate)] = k;

    // These values are copied before sheet_mut, so nothing read through `sheet` or `table` is used
    // once the writable sheet has been obtained.
    const std::string table_name = table.name;
    const RangeRef table_range = table.range;
    const uint32_t style = sheet->effective_style(row, col);
    auto writable = sheet_mut(s);
    if (!writable) continue;
    Sheet* w = *writable;
    w->tables[*ti].columns[k].name = candidate;
    // Formulas, numbers and non-matching text are replaced by the chosen name as plain text,
    // keeping the cell's effective style.
    if (!(plain_text && candidate == text)) w->set_cell(row, col, Cell(Value::text(candidate), style));
    // A change of ASCII case alone is not recorded, because reference matching already ignores
    // ASCII case.
    if (!core::ascii_iequals(old_name, candidate)) {
      records.push_back(RenameRecord{table_name, table_range, s, old_name, candidate});
    }
  }

  if (records.empty()) return;
  rewrite_formulas(*this, records);
  structural = true;
}

}  // namespace tabryn
