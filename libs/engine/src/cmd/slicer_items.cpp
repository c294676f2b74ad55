// Slicer items and filtering. Items are recomputed on every call from the cells, so they follow
// every edit without any cache to keep in step.
#include "cmd/slicer_items.h"

#include <algorithm>
#include <unordered_set>

#include "tabryn/core/text.h"
#include "tabryn/engine/display.h"
#include "tabryn/engine/ops/autofilter.h"
#include "tabryn/model/workbook.h"

namespace tabryn::slicer {

namespace {

// Returns the first table whose name matches ignoring ASCII case, the same rule the commands use,
// or nullptr.
const Table* find_table(const Sheet& sheet, std::string_view name) {
  for (const Table& t : sheet.tables) {
    if (core::ascii_iequals(t.name, name)) return &t;
  }
  return nullptr;
}

}  // namespace

std::vector<std::string> slicer_items(const Workbook& book, size_t sheet_index, std::string_view table,
                                      std::string_view column) {
  std::vector<std::string> items;
  const Sheet* sheet = book.sheet(sheet_index);
  if (!sheet) return items;
  const Table* t = find_table(*sheet, table);
  if (!t) return items;
  const auto index = t->find_column(column);
  if (!index) return items;
  // Data rows skip the header and the totals row. For example, a range over rows 0..10 with both
  // gives rows 1..9.
  const uint32_t first = t->range.start.row + (t->header_row ? 1 : 0);
  // Keeps the totals subtraction below from wrapping when the range ends at row 0.
  if (t->totals_row && t->range.end.row == 0) return items;
  const uint32_t last = t->range.end.row - (t->totals_row ? 1 : 0);
  // A table with only header and totals rows has no data rows and gives no items.
  if (last < first) return items;
  const uint32_t col = t->range.start.col + static_cast<uint32_t>(*index);

  std::unordered_set<std::string> seen;
  // Only stored cells can show a text; empty cells give no item.
  for (const CellEntry& e : sheet->cells.iter_range({{first, col}, {last, col}})) {
    std::string text = display::cell_shown_text(book, *sheet, e.row, e.col);
    if (text.empty()) continue;
    // The lowercased text is the key for removing duplicates, so "east" after "East" is dropped
    // and the first spelling names the item.
    if (seen.insert(core::ascii_lower(text)).second) items.push_back(std::move(text));
  }
  return items;
}

// Every item is on when the slicer has no selection. Selected values no longer among the items
// produce no entry.
std::vector<std::pair<std::string, bool>> item_states(const std::vector<std::string>& items, const Slicer& slicer) {
  std::vector<std::pair<std::string, bool>> out;
  out.reserve(items.size());
  for (const std::string& item : items) {
    bool on = true;
    if (slicer.selected) {
      on = std::any_of(slicer.selected->begin(), slicer.selected->end(),
                       [&](const std::string& s) { return core::ascii_iequals(s, item); });
    }
    out.emplace_back(item, on);
  }
  return out;
}

void apply_slicer(Workbook& book, size_t sheet_index, uint32_t id) {
  const Sheet* sheet = book.sheet(sheet_index);
  if (!sheet) return;
  const auto found = std::find_if(sheet->slicers.begin(), sheet->slicers.end(),
                                  [&](const Slicer& s) { return s.id == id; });
  if (found == sheet->slicers.end()) return;
  // The slicer is copied, along with the table range below, before the sheet is reopened mutably
  // through sheet_mut.
  const Slicer slicer = *found;
  const Table* t = find_table(*sheet, slicer.table);
  if (!t) return;
  const auto index = t->find_column(slicer.column);
  if (!index) return;
  const uint32_t col = t->range.start.col + static_cast<uint32_t>(*index);
  const RangeRef table_range = t->range;

  Sheet& s = *book.sheet_mut(sheet_index);
  // A new AutoFilter spans the slicer's table with no criteria.
  if (!s.autofilter) s.autofilter = AutoFilter{table_range, {}};
  AutoFilter& filter = *s.autofilter;
  const uint32_t offset = col > filter.range.start.col ? col - filter.range.start.col : 0;
  // Replaces this column's criterion. With no selection only the erase happens, leaving the column
  // unfiltered.
  std::erase_if(filter.criteria, [&](const FilterEntry& e) { return e.first == offset; });
  if (slicer.selected) filter.criteria.emplace_back(offset, FilterCriterion::make_values(*slicer.selected, false));
  apply_autofilter(book, sheet_index);
}

}  // namespace tabryn::slicer
