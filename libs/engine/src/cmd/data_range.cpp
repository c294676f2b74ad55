// The range helpers the data commands share: the default data range, the header guess and the
// reading of a column given as letters or as an offset.
#include <algorithm>
#include <limits>
#include <string_view>

#include <nlohmann/json.hpp>

#include "cmd/data_commands.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/ops/sheet_region.h"
#include "tabryn/engine/params.h"
#include "tabryn/model/workbook.h"

namespace tabryn::cmd::data {

namespace {

// Tables are searched in the sheet's order, so when two contain `at` the earlier one is returned;
// nullptr when none does.
const Table* first_table_at(const Sheet& sheet, CellRef at) {
  for (const Table& t : sheet.tables) {
    if (t.range.contains(at)) return &t;
  }
  return nullptr;
}

// The table without its totals row, unless that would leave no data row at all.
RangeRef table_data_range(const Table& t) {
  RangeRef r = t.range;
  // Without a totals row there is nothing to drop, and an end row of 0 would make end.row - 1
  // wrap.
  if (!t.totals_row || r.end.row == 0) return r;
  // Rows 0..5 with header and totals give rows 0..4, header kept. Rows 0..1 with both would leave
  // no data row, so the whole table is returned. The 64-bit sum keeps start.row + 1 from wrapping.
  const uint64_t first_data = uint64_t(r.start.row) + (t.header_row ? 1 : 0);
  const uint32_t last = r.end.row - 1;
  if (last < first_data) return r;
  r.end.row = last;
  return r;
}

// Returns the cells both ranges cover, or nullopt when they share none.
std::optional<RangeRef> intersect(const RangeRef& a, const RangeRef& b) {
  const RangeRef r{{std::max(a.start.row, b.start.row), std::max(a.start.col, b.start.col)},
                   {std::min(a.end.row, b.end.row), std::min(a.end.col, b.end.col)}};
  if (r.start.row > r.end.row || r.start.col > r.end.col) return std::nullopt;
  return r;
}

bool is_bold(const Workbook& book, const Sheet& sheet, uint32_t row, uint32_t col) {
  // StyleTable::style reads an index past its end as style 0 and an empty table as the default.
  return book.styles.style(sheet.effective_style(row, col)).font.bold;
}

}  // namespace

// A `range` parameter wins, and its first resolved range is used. Otherwise a table at the active
// cell gives its data range, and a single-cell or empty selection grows to the current region. A
// larger selection is clipped to the used range; it is kept whole when the two do not meet, and
// the active cell alone is used on a sheet with no used range.
std::expected<RangeRef, CmdError> data_range(const Engine& engine, const nlohmann::json& params) {
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  const Workbook& book = *doc->book;
  const Sheet* sheet = book.sheet(book.active_sheet);
  if (!sheet) return std::unexpected(CmdError::no_workbook());

  if (params.is_object() && params.contains("range")) {
    auto ranges = params::resolve_range(engine, params);
    if (!ranges) return std::unexpected(std::move(ranges.error()));
    if (ranges->empty()) return RangeRef::cell(CellRef{});
    return ranges->front();
  }

  const Selection& sel = doc->selection;
  if (const Table* t = first_table_at(*sheet, sel.active)) return table_data_range(*t);
  if (sel.ranges.empty() || sel.ranges.back().start == sel.ranges.back().end) {
    return current_region(*sheet, sel.active.row, sel.active.col);
  }
  const RangeRef& chosen = sel.ranges.back();
  const auto used = sheet->used_range();
  if (!used) return RangeRef::cell(sel.active);
  return intersect(chosen, *used).value_or(chosen);
}

bool detect_header(const Workbook& book, const Sheet& sheet, const RangeRef& range) {
  if (const Table* t = first_table_at(sheet, range.start)) return t->header_row;
  // A single row cannot hold a header above data.
  if (range.start.row >= range.end.row) return false;
  const uint32_t top = range.start.row;
  for (uint32_t c = range.start.col; c <= range.end.col; ++c) {
    const Value upper = sheet.cell_value(top, c);
    const Value lower = sheet.cell_value(top + 1, c);
    // Either test on any column settles it: text above a non-empty value that is not text, or a
    // change of boldness between the first two rows.
    if (upper.is_text() && !lower.is_empty() && !lower.is_text()) return true;
    if (is_bold(book, sheet, top, c) != is_bold(book, sheet, top + 1, c)) return true;
    // Stops before ++c wraps to 0 when the range ends at the largest index.
    if (c == std::numeric_limits<uint32_t>::max()) break;
  }
  return false;
}

std::optional<uint32_t> parse_column_spec(const nlohmann::json& value, uint32_t first_col) {
  // Letters, with any leading $ signs stripped, name a column outright and ignore first_col. A
  // number is an offset from first_col, so 2 with first_col 1 gives 3.
  if (value.is_string()) {
    std::string_view text = value.get_ref<const std::string&>();
    while (!text.empty() && text.front() == '$') text.remove_prefix(1);
    return core::parse_column_letters(text);
  }
  // Only whole JSON integers count: nlohmann keeps 1.5 and 1e2 as floating-point numbers.
  uint64_t n = 0;
  if (value.is_number_unsigned()) {
    n = value.get<uint64_t>();
  } else if (value.is_number_integer()) {
    const int64_t v = value.get<int64_t>();
    if (v < 0) return std::nullopt;
    n = uint64_t(v);
  } else {
    return std::nullopt;
  }
  const uint64_t sum = uint64_t(first_col) + n;
  // n is checked on its own first, since a huge n could make the 64-bit sum wrap.
  if (n > std::numeric_limits<uint32_t>::max() || sum > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  return uint32_t(sum);
}

}  // namespace tabryn::cmd::data
