// Moving cells of the store towards lower rows or columns: closing the gap left by deleted rows,
// columns or cells.
#include <algorithm>

#include "cell_store_internal.h"
#include "tabryn/model/cell_store.h"

namespace tabryn {

void CellStore::delete_rows(uint32_t at, uint32_t count) {
  if (count == 0 || at > kLastRow) return;
  const uint64_t end = uint64_t(at) + count;  // first row that stays after the gap
  const size_t first = first_band_at(at >> kBandShift);
  if (first == bands_.size()) return;
  // Every band from the one holding `at` is rebuilt from its rows: rows before `at` keep their
  // number, rows in the gap go and later rows move up. A band this store alone holds gives its rows
  // up by moving; a shared one is copied from.
  std::vector<std::pair<uint32_t, std::shared_ptr<Band>>> rebuilt;
  auto put = [&](BandRow&& r) {
    const uint32_t number = r.row >> kBandShift;
    if (rebuilt.empty() || rebuilt.back().first != number) rebuilt.emplace_back(number, std::make_shared<Band>());
    rebuilt.back().second->rows.push_back(std::move(r));
  };
  for (size_t bi = first; bi < bands_.size(); ++bi) {
    std::shared_ptr<const Band>& shared = bands_[bi].band;
    const bool sole = shared.use_count() == 1;
    for (const BandRow& r : shared->rows) {
      if (r.row >= at && r.row < end) {
        len_ -= r.cells.size();
        continue;
      }
      BandRow moved = sole ? std::move(const_cast<BandRow&>(r)) : r;
      if (moved.row >= end) moved.row = static_cast<uint32_t>(moved.row - count);
      put(std::move(moved));
    }
  }
  bands_.erase(bands_.begin() + ptrdiff_t(first), bands_.end());
  for (auto& [number, band] : rebuilt) bands_.push_back(BandEntry{number, std::move(band)});
}

void CellStore::delete_cols_in_rows(uint32_t row_a, uint32_t row_b, uint32_t at, uint32_t count) {
  if (count == 0 || at > kLastCol) return;
  const uint32_t row_lo = std::min(row_a, row_b), row_hi = std::min(std::max(row_a, row_b), kLastRow);
  const uint64_t end = uint64_t(at) + count;
  const uint32_t first_band = row_lo >> kBandShift, last_band = row_hi >> kBandShift;
  for (size_t bi = first_band_at(first_band); bi < bands_.size() && bands_[bi].number <= last_band;) {
    if (!band_touches(*bands_[bi].band, {{row_lo, at}, {row_hi, kLastCol}})) {
      ++bi;
      continue;
    }
    Band& band = own_band(bi);
    for (auto rit = lower_row(band.rows, row_lo); rit != band.rows.end() && rit->row <= row_hi;) {
      auto& cells = rit->cells;
      auto lo = lower_col(cells, at);
      auto hi = lo;
      while (hi != cells.end() && hi->col < end) ++hi;
      for (auto it = hi; it != cells.end(); ++it) it->col = static_cast<uint32_t>(it->col - count);
      len_ -= size_t(hi - lo);
      cells.erase(lo, hi);
      rit = cells.empty() ? band.rows.erase(rit) : rit + 1;
    }
    if (band.rows.empty()) {
      bands_.erase(bands_.begin() + ptrdiff_t(bi));
    } else {
      ++bi;
    }
  }
}

void CellStore::delete_rows_in_cols(uint32_t col_a, uint32_t col_b, uint32_t at, uint32_t count) {
  if (count == 0 || at > kLastRow) return;
  const RangeRef rect{{at, std::min(col_a, col_b)}, {kLastRow, std::min(std::max(col_a, col_b), kLastCol)}};
  const uint64_t end = uint64_t(at) + count;
  // Take everything out first so that moved cells never overwrite each other.
  std::vector<TakenCell> taken = take_range(rect);
  for (TakenCell& t : taken) {
    if (t.row < end) continue;
    set(static_cast<uint32_t>(t.row - count), t.col, std::move(t.cell));
  }
}

}  // namespace tabryn
