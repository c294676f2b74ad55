// Helpers shared by the cell-store sources.
#pragma once

#include <algorithm>

#include "tabryn/model/cell_store.h"

namespace tabryn {

inline auto lower_col(std::vector<CellSlot>& cells, uint32_t col) {
  return std::lower_bound(cells.begin(), cells.end(), col,
                          [](const CellSlot& s, uint32_t c) { return s.col < c; });
}
inline auto lower_col(const std::vector<CellSlot>& cells, uint32_t col) {
  return std::lower_bound(cells.begin(), cells.end(), col,
                          [](const CellSlot& s, uint32_t c) { return s.col < c; });
}
inline auto lower_row(std::vector<BandRow>& rows, uint32_t row) {
  return std::lower_bound(rows.begin(), rows.end(), row,
                          [](const BandRow& r, uint32_t x) { return r.row < x; });
}
inline auto lower_row(const std::vector<BandRow>& rows, uint32_t row) {
  return std::lower_bound(rows.begin(), rows.end(), row,
                          [](const BandRow& r, uint32_t x) { return r.row < x; });
}

inline const BandRow* find_row(const Band& b, uint32_t row) {
  // Dense bands hold row r at position r % 64: try that before searching.
  size_t guess = row & (kBandRows - 1);
  if (guess < b.rows.size() && b.rows[guess].row == row) return &b.rows[guess];
  auto it = lower_row(b.rows, row);
  return it != b.rows.end() && it->row == row ? &*it : nullptr;
}


// True when the band stores a cell inside the rectangle.
bool band_touches(const Band& b, RangeRef r) noexcept;

}  // namespace tabryn
