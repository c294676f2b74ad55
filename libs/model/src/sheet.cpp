// Sheet construction and the cell accessors that combine the store with pictures and spills.
#include "tabryn/model/sheet.h"

#include <algorithm>
#include <atomic>

namespace tabryn {

// The counter is shared by the whole process, and its first call returns 1, so this never yields
// 0. Relaxed ordering is enough because only the uniqueness of each value matters.
uint64_t next_sheet_uid() noexcept {
  static std::atomic<uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

Sheet::Sheet() = default;
Sheet::Sheet(const Sheet&) = default;
Sheet::Sheet(Sheet&&) noexcept = default;
Sheet& Sheet::operator=(const Sheet&) = default;
Sheet& Sheet::operator=(Sheet&&) noexcept = default;
Sheet::~Sheet() = default;

Sheet Sheet::make(std::string n) {
  Sheet s;
  s.name = std::move(n);
  return s;
}

// A stored, non-empty value wins. A stored cell with an empty value and no formula, such as a
// style-only cell, falls through to the spill values, so it can show a spilled result.
Value Sheet::cell_value(uint32_t row, uint32_t col) const {
  if (const Cell* c = cells.get(row, col)) {
    if (!c->value.is_empty()) return c->value;
    // A formula cell never shows a spilled value, not even before it has been calculated.
    if (c->formula) return Value();
  }
  auto it = spill_values.find(CellRef{row, col});
  return it != spill_values.end() ? it->second : Value();
}

// The result is the bounding box of the store's bounds joined with every spill range. It is empty
// only when there are no cells and no spills.
std::optional<RangeRef> Sheet::used_range() const {
  std::optional<RangeRef> out = cells.bounds();
  for (const auto& [anchor, r] : spill_ranges) {
    (void)anchor;
    if (!out) {
      out = r;
      continue;
    }
    out->start.row = std::min(out->start.row, r.start.row);
    out->start.col = std::min(out->start.col, r.start.col);
    out->end.row = std::max(out->end.row, r.end.row);
    out->end.col = std::max(out->end.col, r.end.col);
  }
  return out;
}

void Sheet::set_cell(uint32_t row, uint32_t col, Cell cell) {
  // Storing any cell drops a picture at that position. The emptiness test skips the lookup on
  // sheets without pictures.
  if (!cell_pictures.empty()) cell_pictures.erase(CellRef{row, col});
  cells.set(row, col, std::move(cell));
}

// Only the style is replaced; the value and formula are kept. An absent cell gets a style-only
// cell, and an unchanged style writes nothing. Unlike set_cell, this leaves any picture in place.
void Sheet::set_style(uint32_t row, uint32_t col, uint32_t style) {
  Cell next;
  if (const Cell* c = cells.get(row, col)) {
    if (c->style == style) return;
    next.value = c->value;
    next.formula = c->formula;
  }
  next.style = style;
  cells.set(row, col, std::move(next));
}

}  // namespace tabryn
