// Spill-area tests and the overlay of pending array results.
#include "tabryn/calc/spill_scan.h"

#include <algorithm>
#include <limits>

namespace tabryn::calc {

namespace {

// Adds in 64 bits and clamps to the uint32 maximum, so a large offset pins the result rather than
// wrapping it to a small index; for example, a = 0xFFFFFFFE with b = 5 gives 0xFFFFFFFF.
uint32_t add_saturating(uint32_t a, uint64_t b) noexcept {
  const uint64_t s = uint64_t(a) + b;
  return s > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max() : static_cast<uint32_t>(s);
}

}  // namespace

// Visits only stored data, not every cell in the rectangle. Bands are sorted by number, rows by
// row and slots by column, and lower_bound needs that order. At each level lower_bound jumps to
// the rectangle's first band, row or column, and the scan stops once it passes last_band, bottom
// or right. The first occupied slot returns true.
bool spill_area_occupied(const CellStore& cells, const SpillRect& rect, uint32_t anchor_row, uint32_t anchor_col) {
  const auto& bands = cells.bands();
  // A row's band number is its row shifted right by kBandShift, so the top and bottom rows bound
  // the range of band numbers to walk.
  const uint32_t first_band = rect.top >> kBandShift;
  const uint32_t last_band = rect.bottom >> kBandShift;
  auto band_it = std::lower_bound(bands.begin(), bands.end(), first_band,
                                  [](const BandEntry& b, uint32_t n) { return b.number < n; });
  for (; band_it != bands.end() && band_it->number <= last_band; ++band_it) {
    // A band entry can carry a null band pointer; such an entry holds no rows to test.
    if (!band_it->band) continue;
    const auto& rows = band_it->band->rows;
    auto row_it = std::lower_bound(rows.begin(), rows.end(), rect.top,
                                   [](const BandRow& r, uint32_t row) { return r.row < row; });
    for (; row_it != rows.end() && row_it->row <= rect.bottom; ++row_it) {
      const auto& slots = row_it->cells;
      auto cell_it = std::lower_bound(slots.begin(), slots.end(), rect.left,
                                      [](const CellSlot& s, uint32_t col) { return s.col < col; });
      for (; cell_it != slots.end() && cell_it->col <= rect.right; ++cell_it) {
        // The anchor holds the spilling formula itself, so its own slot never blocks the spill.
        if (row_it->row == anchor_row && cell_it->col == anchor_col) continue;
        if (cell_it->is_occupied()) return true;
      }
    }
  }
  return false;
}

// Tests cell by cell, at a cost that grows with the rectangle's area. A cell counts as blocked if
// the store marks it occupied or if spill_values already holds an entry for it.
bool spill_target_blocked(const CellStore& cells, const std::map<CellRef, Value>& spill_values, const SpillRect& rect,
                          uint32_t anchor_row, uint32_t anchor_col) {
  // The counters are 64-bit so that a rectangle reaching the uint32 maximum still ends: a 32-bit
  // counter would wrap to 0 after the last row and loop forever. Because each counter never
  // exceeds a uint32 bound, the casts below lose nothing.
  for (uint64_t row = rect.top; row <= rect.bottom; ++row) {
    for (uint64_t col = rect.left; col <= rect.right; ++col) {
      const auto r = static_cast<uint32_t>(row);
      const auto c = static_cast<uint32_t>(col);
      if (r == anchor_row && c == anchor_col) continue;
      if (cells.is_occupied(r, c)) return true;
      if (spill_values.contains(CellRef{r, c})) return true;
    }
  }
  return false;
}

// Yields each element of each array anchored on `sheet` that falls inside the window [top..bottom]
// x [left..right], except the array's top-left element. Each element's position is a row-major
// index into a window `width` columns wide. For example, with top = 10, left = 2 and width = 5,
// the element at row 12, column 4 gets 5*2 + 2 = 12. Items follow the map's iteration order, not
// index order.
std::vector<PendingSpillItem> pending_spill_items(const CellMap<std::shared_ptr<const Array>>& arrays, uint64_t sheet,
                                                  uint32_t top, uint32_t left, uint32_t bottom, uint32_t right,
                                                  uint64_t width) {
  static const Value kEmpty;
  std::vector<PendingSpillItem> items;
  for (const auto& [anchor, array] : arrays) {
    if (anchor.sheet != sheet || !array) continue;
    const Array& a = *array;
    for (size_t i = 0; i < a.rows; ++i) {
      // Saturation keeps a row past the sheet's end from wrapping to a small value that could fall
      // inside the window.
      const uint32_t row = add_saturating(anchor.row, i);
      for (size_t j = 0; j < a.cols; ++j) {
        // The anchor cell already holds element (0,0), so only the spilled elements are listed.
        if (i == 0 && j == 0) continue;
        const uint32_t col = add_saturating(anchor.col, j);
        if (row < top || row > bottom || col < left || col > right) continue;
        const size_t at = i * a.cols + j;
        // An index beyond data.size() takes the shared static empty value, so a short data vector
        // yields empties instead of being read out of range.
        items.push_back({width * (row - top) + (col - left), at < a.data.size() ? a.data[at] : kEmpty});
      }
    }
  }
  return items;
}

}  // namespace tabryn::calc
