/*
 * Builds and maintains the tables of a sheet. It checks and picks table names, decides whether a
 * range's first row is a header, and builds the Table record with fixed display defaults. It
 * writes unique column names into the header cells and fills the totals row with SUBTOTAL
 * formulas, labels or cleared cells. The header names returned by name_header_cells are the column
 * names make_table expects, and write_totals_row builds formulas from the table and column names
 * stored in the sheet.
 */
#include "tabryn/engine/ops/table_ops.h"

#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "tabryn/core/text.h"
#include "tabryn/model/formula_cell.h"
#include "tabryn/model/sheet.h"
#include "tabryn/model/workbook.h"

namespace tabryn::table {

namespace {

bool ascii_letter(char32_t c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char32_t c) noexcept { return c >= '0' && c <= '9'; }

// The text a header cell's value gives its column: an error's text, else the value's text (empty
// when it has none).
std::string header_text(const Value& v) {
  if (v.is_error()) return std::string(cell_error_text(v.as_error()));
  auto t = v.to_text();
  return t ? std::move(*t) : std::string();
}

}  // namespace

// A name must start with an ASCII letter, underscore, backslash or non-ASCII letter. After that it
// may hold letters, digits, dots and underscores.
bool is_valid_name(std::string_view name) {
  if (name.empty() || !core::utf8_valid(name)) return false;
  size_t i = 0;
  const char32_t first = core::utf8_next(name, i);
  if (!(first == '_' || first == '\\' || ascii_letter(first) || (first >= 0x80 && core::is_alphabetic(first)))) {
    return false;
  }
  // A name that parse_cell_prefix reads whole as a cell address is rejected; one with text left
  // over after the address is allowed.
  if (auto cell = core::parse_cell_prefix(name); cell && cell->rest.empty()) return false;
  while (i < name.size()) {
    const char32_t c = core::utf8_next(name, i);
    const bool ok = ascii_letter(c) || ascii_digit(c) || c == '.' || c == '_' ||
                    (c >= 0x80 && (core::is_alphabetic(c) || core::is_numeric(c)));
    if (!ok) return false;
  }
  return true;
}

std::string next_table_name(const Workbook& book) {
  // Tries Table1, Table2 and so on, and returns the first name no table in the book uses.
  for (uint64_t n = 1;; ++n) {
    std::string name = fmt::format("Table{}", n);
    if (!book.find_table(name)) return name;
  }
}

bool detect_header(const Workbook& book, size_t sheet, const RangeRef& range) {
  const Sheet* s = book.sheet(sheet);
  // A single-row range is never treated as having a header, since no data row would be left.
  if (!s || range.rows() < 2) return false;
  // The loop breaks after the end column instead of testing c <= end, so an end column at
  // UINT32_MAX cannot make it loop forever. Every cell of the first row must hold text.
  for (uint32_t c = range.start.col;; ++c) {
    if (!s->cell_value(range.start.row, c).is_text()) return false;
    if (c == range.end.col) break;
  }
  return true;
}

Table make_table(uint32_t id, std::string name, const RangeRef& range, const std::vector<std::string>& columns,
                 std::string style) {
  Table t;
  t.id = id;
  t.name = std::move(name);
  t.range = range;
  // Every new table gets a header row, row banding and a filter button, and no totals row.
  t.header_row = true;
  t.totals_row = false;
  t.columns.reserve(columns.size());
  for (const std::string& c : columns) {
    TableColumn column;
    column.name = c;
    t.columns.push_back(std::move(column));
  }
  t.style = std::move(style);
  t.banded_rows = true;
  t.banded_cols = false;
  t.first_col = false;
  t.last_col = false;
  t.filter_button = true;
  return t;
}

std::vector<std::string> name_header_cells(Sheet& sheet, const RangeRef& range) {
  std::unordered_map<std::string, uint64_t> counters;  // lower-case base text → next number to try
  std::unordered_set<std::string> used;                // lower-case names taken
  std::vector<std::string> names;
  const uint32_t row = range.start.row;
  for (uint32_t c = range.start.col;; ++c) {
    // k is the 1-based position of the column in the range, used for the ColumnN default.
    const uint64_t k = uint64_t(c - range.start.col) + 1;
    std::string base = header_text(sheet.cell_value(row, c));
    if (base.empty()) base = fmt::format("Column{}", k);
    const std::string lower = core::ascii_lower(base);
    auto found = counters.find(lower);
    uint64_t n = found == counters.end() ? 2 : found->second;
    std::string candidate = base;
    std::string candidate_lower = lower;
    // Uniqueness ignores ASCII case. For headers "Qty", "qty" and an empty cell in column 3, the
    // names are Qty, then qty2 (qty is taken), then Column3.
    while (used.contains(candidate_lower)) {
      candidate = base + std::to_string(n);
      candidate_lower = core::ascii_lower(candidate);
      ++n;
    }
    // The counter is stored under the base text, so a later repeat of the same base starts from
    // the next untried number.
    counters[lower] = n;
    used.insert(std::move(candidate_lower));
    // The chosen name is written back into the header cell so that the cell and the column name
    // agree.
    sheet.set_value(row, c, Value::text(candidate));
    names.push_back(std::move(candidate));
    if (c == range.end.col) break;
  }
  return names;
}

// These are SUBTOTAL function codes from the 101 series, which leave out rows hidden by a filter.
// None and Custom have no code.
std::optional<int> subtotal_number(TotalsFunc f) noexcept {
  switch (f) {
    case TotalsFunc::Average: return 101;
    case TotalsFunc::Count: return 103;
    case TotalsFunc::CountNums: return 102;
    case TotalsFunc::Max: return 104;
    case TotalsFunc::Min: return 105;
    case TotalsFunc::Sum: return 109;
    case TotalsFunc::StdDev: return 107;
    case TotalsFunc::Var: return 110;
    case TotalsFunc::None:
    case TotalsFunc::Custom: return std::nullopt;
  }
  // Reached only for a value outside the listed enumerators.
  return std::nullopt;
}

void write_totals_row(Sheet& sheet, size_t index) {
  if (index >= sheet.tables.size()) return;
  // A value copy, so the changes to the sheet made in the loop below do not touch the table being
  // read.
  const Table t = sheet.tables[index];
  if (!t.totals_row) return;
  // The totals row is the last row of the table's range.
  const uint32_t row = t.range.end.row;
  for (size_t k = 0; k < t.columns.size(); ++k) {
    const uint64_t col64 = uint64_t(t.range.start.col) + k;
    // Columns that would lie past the sheet's last column are skipped.
    if (col64 > kLastCol) break;
    const auto col = static_cast<uint32_t>(col64);
    const TableColumn& column = t.columns[k];
    if (auto number = subtotal_number(column.totals)) {
      const std::string text = fmt::format("=SUBTOTAL({},{}[{}])", *number, t.name, column.name);
      // The cell's current effective style is kept on the new formula cell.
      const uint32_t style = sheet.effective_style(row, col);
      sheet.set_cell(row, col, Cell(Value(), FormulaRef(Formula::parse(text)), style));
    } else if (column.totals_label) {
      sheet.set_value(row, col, Value::text(*column.totals_label));
    } else {
      // A column with no function and no label has its totals cell emptied.
      sheet.take_cell(row, col);
    }
  }
}

}  // namespace tabryn::table
