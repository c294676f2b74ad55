// Table Design commands of this family: resizing a table (its header row stays, its columns follow
// the header cells of the new range) and removing duplicate rows of a table.
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cmd/extra.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/params.h"
#include "tabryn/formula/printer.h"
#include "tabryn/model/workbook.h"

namespace tabryn::cmd::extra {

// Declared ahead of resize_edit, which calls it. It gives the display texts of one row's cells
// from first_col to last_col inclusive, and an empty vector when first_col > last_col.
std::vector<std::string> header_texts(const Sheet& sheet, uint32_t row, uint32_t first_col, uint32_t last_col);

namespace {

constexpr std::string_view kResizeId = "table.resize";
constexpr std::string_view kHeadersMessage =
    "The headers must remain in the same row, and the resulting table range must overlap the original table range.";
constexpr std::string_view kOverlapMessage = "A table can't overlap another table.";

// Bounds are inclusive on both axes, so two ranges that share only a corner cell overlap, e.g.
// A1:B2 and B2:C3.
bool overlaps(const RangeRef& a, const RangeRef& b) {
  return a.start.row <= b.end.row && b.start.row <= a.end.row && a.start.col <= b.end.col && b.start.col <= a.end.col;
}

// Column names from header texts as a new table gets them: an empty text becomes "Column{k}" (k the
// 1-based position) and a name already taken, ignoring ASCII case, gets the first free number suffix.
std::vector<std::string> unique_names(const std::vector<std::string>& texts) {
  // Keyed by the base name, so a base that repeats resumes its suffix count instead of trying 2
  // again. Example: {"Qty", "", "qty", "Qty2"} gives "Qty", "Column2", "qty2", "Qty22". The fourth
  // is "Qty22" because "qty2" is already taken.
  std::unordered_map<std::string, uint64_t> next;  // lower-case base -> next suffix to try
  std::unordered_set<std::string> used;            // lower-case names taken
  std::vector<std::string> out;
  out.reserve(texts.size());
  for (size_t k = 0; k < texts.size(); ++k) {
    std::string base = texts[k].empty() ? fmt::format("Column{}", k + 1) : texts[k];
    const std::string lower = core::ascii_lower(base);
    auto found = next.find(lower);
    // A base seen for the first time starts trying suffixes at 2, so the second "Amount" becomes
    // "Amount2".
    uint64_t n = found == next.end() ? 2 : found->second;
    std::string name = base;
    std::string name_lower = lower;
    while (used.contains(name_lower)) {
      name = base + std::to_string(n++);
      name_lower = core::ascii_lower(name);
    }
    next[lower] = n;
    used.insert(std::move(name_lower));
    out.push_back(std::move(name));
  }
  return out;
}

// Runs inside the commit. The header texts come from the new range's first row, which the check
// below requires to be the table's existing header row.
std::expected<void, CmdError> resize_edit(EditTx& tx, size_t sheet_index, const RangeRef& range, size_t table_index) {
  auto sm = tx.sheet_mut(sheet_index);
  if (!sm) return std::unexpected(CmdError::message("no such sheet"));
  Sheet& sheet = **sm;
  const std::vector<std::string> texts = header_texts(sheet, range.start.row, range.start.col, range.end.col);
  // The index was found before the transaction began, so it is checked again against the sheet the
  // transaction actually edits.
  if (table_index >= sheet.tables.size()) return std::unexpected(CmdError::invalid_params("table", "gone"));
  const Table& old = sheet.tables[table_index];
  // The start row must not move and the column spans must overlap. Because the start rows match,
  // the row spans always overlap as well.
  if (range.start.row != old.range.start.row || range.start.col > old.range.end.col ||
      old.range.start.col > range.end.col) {
    return std::unexpected(CmdError::message(std::string(kHeadersMessage)));
  }
  // Files cannot hold overlapping tables.
  for (size_t i = 0; i < sheet.tables.size(); ++i) {
    if (i != table_index && overlaps(sheet.tables[i].range, range)) {
      return std::unexpected(CmdError::message(std::string(kOverlapMessage)));
    }
  }
  std::vector<TableColumn> columns;
  const std::vector<std::string> names = unique_names(texts);
  columns.reserve(names.size());
  // A new column whose name matches an old column, ignoring ASCII case, copies that old column
  // whole, including the old spelling of its name. Any other column gets only its name.
  for (const std::string& name : names) {
    const TableColumn* kept = nullptr;
    for (const TableColumn& c : old.columns) {
      if (core::ascii_iequals(c.name, name)) {
        kept = &c;
        break;
      }
    }
    TableColumn column;
    if (kept) {
      column = *kept;
    } else {
      column.name = name;
    }
    columns.push_back(std::move(column));
  }
  // The header cells show the column names, so a file written from the table reads back the same.
  Table& table = sheet.tables[table_index];
  // Only a table with a header row has its header cells rewritten. A cell changes only where its
  // display text differs from the column name, e.g. an empty cell becomes "Column3". Each
  // rewritten cell is recorded in tx.changed.
  if (table.header_row) {
    for (size_t k = 0; k < columns.size(); ++k) {
      const uint32_t col = range.start.col + static_cast<uint32_t>(k);
      if (texts[k] == columns[k].name) continue;
      sheet.set_value(range.start.row, col, Value::text(columns[k].name));
      tx.changed.push_back({sheet_index, range.start.row, col});
    }
  }
  // The columns and the range are replaced only after every check has passed, so a failed resize
  // leaves the table as it was.
  table.columns = std::move(columns);
  table.range = range;
  tx.structural = true;
  return {};
}

}  // namespace

// The loop breaks at last_col instead of testing c <= last_col, so a last_col of UINT32_MAX cannot
// wrap c and loop forever. The reserve size is computed in size_t for the same reason.
std::vector<std::string> header_texts(const Sheet& sheet, uint32_t row, uint32_t first_col, uint32_t last_col) {
  std::vector<std::string> out;
  if (first_col > last_col) return out;
  out.reserve(size_t{last_col} - first_col + 1);
  for (uint32_t c = first_col;; ++c) {
    out.push_back(sheet.cell_value(row, c).display_text());
    if (c == last_col) break;
  }
  return out;
}

// The `range` parameter is required. The table is the one named by `table`, matched ignoring ASCII
// case, or else the first table on the active sheet that contains the active cell. On success the
// command returns JSON null.
RunResult resize_table(Engine& engine, const CommandDef&, const nlohmann::json& p) {
  const std::optional<std::string> text = params::get_str(p, "range");
  const std::optional<RangeRef> range = text ? RangeRef::parse(*text) : std::nullopt;
  if (!range) return std::unexpected(CmdError::invalid_params(kResizeId, "missing `range`"));
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  const size_t sheet_index = doc->book->active_sheet;
  const Sheet* sheet = doc->book->sheet(sheet_index);
  if (!sheet) return std::unexpected(CmdError::no_workbook());
  std::optional<size_t> table_index;
  const std::optional<std::string> name = params::get_str(p, "table");
  for (size_t i = 0; i < sheet->tables.size() && !table_index; ++i) {
    const Table& t = sheet->tables[i];
    if (name ? core::ascii_iequals(t.name, *name) : t.range.contains(doc->selection.active)) table_index = i;
  }
  if (!table_index) return std::unexpected(CmdError::invalid_params(kResizeId, "select a cell in a table"));
  auto done = engine.commit([&](EditTx& tx) { return resize_edit(tx, sheet_index, *range, *table_index); });
  if (!done) return std::unexpected(std::move(done.error()));
  return nlohmann::json(nullptr);
}

// The call is passed on to data.removeDuplicates. Non-object params become an empty object. When
// `table` names no table, or there is no active document, the params are passed on unchanged.
RunResult remove_table_duplicates(Engine& engine, const CommandDef&, const nlohmann::json& p) {
  nlohmann::json inner = p.is_object() ? p : nlohmann::json::object();
  // Without a range, the table named by `table` gives its data rows (totals row left out).
  if (!params::get(inner, "range")) {
    if (auto name = params::get_str(inner, "table"); name && engine.active_document()) {
      const Workbook& book = *engine.active_document()->book;
      // find_table searches the whole workbook, so the range it gives is qualified with the
      // table's own quoted sheet name, not the active sheet.
      if (auto found = book.find_table(*name)) {
        const Sheet& sheet = *book.sheets[found->first];
        const Table& t = sheet.tables[found->second];
        RangeRef r = t.range;
        // The totals row is dropped only from a range of more than one row, so a one-row table
        // keeps its single row.
        if (t.totals_row && r.end.row > r.start.row) --r.end.row;
        inner["range"] = formula::quote_sheet_name(sheet.name) + "!" + r.fmt_a1();
        // An explicit `header` from the caller wins. Otherwise it follows whether the table has a
        // header row.
        if (!params::get(inner, "header")) inner["header"] = t.header_row;
      }
    }
  }
  return engine.run_command("data.removeDuplicates", std::move(inner));
}

}  // namespace tabryn::cmd::extra
