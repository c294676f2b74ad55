// Moving cells of the store towards higher rows or columns, and comparing two stores.
#include "tabryn/model/cell_store.h"

#include <algorithm>

#include "cell_store_internal.h"

namespace tabryn {

void CellStore::shift_cols_in_rows(uint32_t row_lo, uint32_t row_hi, uint32_t first_col,
                                   uint32_t count) {
  const uint32_t first_band = row_lo >> kBandShift, last_band = row_hi >> kBandShift;
  for (size_t bi = 0; bi < bands_.size();) {
    uint32_t number = bands_[bi].number;
    if (number < first_band) {
      ++bi;
      continue;
    }
    if (number > last_band) break;
    if (!band_touches(*bands_[bi].band, {{row_lo, first_col}, {row_hi, kLastCol}})) {
      ++bi;
      continue;
    }
    // Within a row the moved cells are a suffix and keep their order, so each row is shifted in
    // place; the suffix that would leave the sheet is dropped.
    Band& band = own_band(bi);
    for (auto rit = lower_row(band.rows, row_lo); rit != band.rows.end() && rit->row <= row_hi;) {
      auto& cells = rit->cells;
      auto it = lower_col(cells, first_col);
      for (; it != cells.end(); ++it) {
        uint64_t moved = uint64_t(it->col) + count;
        if (moved > kLastCol) break;
        it->col = uint32_t(moved);
      }
      len_ -= size_t(cells.end() - it);
      cells.erase(it, cells.end());
      rit = cells.empty() ? band.rows.erase(rit) : rit + 1;
    }
    if (band.rows.empty()) {
      bands_.erase(bands_.begin() + ptrdiff_t(bi));
    } else {
      ++bi;
    }
  }
}

void CellStore::shift_cols_right(uint32_t first_col, uint32_t count) {
  if (first_col > kLastCol) return;
  shift_cols_in_rows(0, kLastRow, first_col, count);
}

void CellStore::shift_right_in_rows(uint32_t row_a, uint32_t row_b, uint32_t first_col,
                                    uint32_t count) {
  // The rectangle's columns run from the smaller to the larger of the first column and the last
  // column of the sheet.
  shift_cols_in_rows(std::min(row_a, row_b), std::max(row_a, row_b), std::min(first_col, kLastCol),
                     count);
}

void CellStore::shift_rows_down(uint32_t first_row, uint32_t count) {
  if (first_row > kLastRow) return;
  // Whole rows move: take every row at or after first_row out of its band (moving the cell
  // vectors, not the cells), then put the rows back at their new indexes. Every moved row lands
  // after every row that stays, so the rows are appended in order.
  std::vector<BandRow> moved;
  const uint32_t first_band = first_row >> kBandShift;
  size_t bi = size_t(std::lower_bound(bands_.begin(), bands_.end(), first_band,
                                      [](const BandEntry& e, uint32_t n) { return e.number < n; }) -
                     bands_.begin());
  const size_t keep_bands = bi;
  for (size_t i = bi; i < bands_.size(); ++i) {
    const Band& shared = *bands_[i].band;
    auto start = lower_row(shared.rows, first_row);
    if (start == shared.rows.end()) continue;
    Band& band = own_band(i);
    auto rit = lower_row(band.rows, first_row);
    for (auto it = rit; it != band.rows.end(); ++it) moved.push_back(std::move(*it));
    band.rows.erase(rit, band.rows.end());
  }
  // Drop the bands that became empty (all at or after keep_bands).
  bands_.erase(std::remove_if(bands_.begin() + ptrdiff_t(keep_bands), bands_.end(),
                              [](const BandEntry& e) { return e.band->rows.empty(); }),
               bands_.end());
  for (BandRow& r : moved) {
    uint64_t to = uint64_t(r.row) + count;
    if (to > kLastRow) {
      len_ -= r.cells.size();
      continue;
    }
    r.row = uint32_t(to);
    uint32_t number = r.row >> kBandShift;
    size_t at = find_band(number);
    if (at == bands_.size()) {
      auto it = std::lower_bound(bands_.begin(), bands_.end(), number,
                                 [](const BandEntry& e, uint32_t n) { return e.number < n; });
      it = bands_.insert(it, BandEntry{number, std::make_shared<const Band>()});
      at = size_t(it - bands_.begin());
    }
    Band& band = own_band(at);
    auto pos = lower_row(band.rows, r.row);
    band.rows.insert(pos, std::move(r));
  }
}

void CellStore::shift_down_in_cols(uint32_t col_a, uint32_t col_b, uint32_t first_row,
                                   uint32_t count) {
  RangeRef rect{{std::min(first_row, kLastRow), std::min(col_a, col_b)},
                {std::max(first_row, kLastRow), std::max(col_a, col_b)}};
  // Take everything out first so that moved cells never overwrite each other.
  std::vector<TakenCell> taken = take_range(rect);
  for (TakenCell& t : taken) {
    uint64_t to = uint64_t(t.row) + count;
    if (to > kLastRow) continue;
    set(uint32_t(to), t.col, std::move(t.cell));
  }
}

std::vector<CellRef> CellStore::diff(const CellStore& a, const CellStore& b) {
  std::vector<CellRef> out;
  static const Band kEmpty;
  size_t i = 0, j = 0;
  while (i < a.bands_.size() || j < b.bands_.size()) {
    const Band* ba = &kEmpty;
    const Band* bb = &kEmpty;
    if (j == b.bands_.size() || (i < a.bands_.size() && a.bands_[i].number < b.bands_[j].number)) {
      ba = a.bands_[i++].band.get();
    } else if (i == a.bands_.size() || b.bands_[j].number < a.bands_[i].number) {
      bb = b.bands_[j++].band.get();
    } else {
      ba = a.bands_[i++].band.get();
      bb = b.bands_[j++].band.get();
      if (ba == bb) continue;
    }
    for (const BandRow& r : ba->rows) {
      const BandRow* other = find_row(*bb, r.row);
      for (const CellSlot& s : r.cells) {
        const CellSlot* o = nullptr;
        if (other) {
          auto it = lower_col(other->cells, s.col);
          if (it != other->cells.end() && it->col == s.col) o = &*it;
        }
        if (!o || !s.same_content(*o)) out.push_back({r.row, s.col});
      }
    }
    for (const BandRow& r : bb->rows) {
      const BandRow* other = find_row(*ba, r.row);
      for (const CellSlot& s : r.cells) {
        bool missing = true;
        if (other) {
          auto it = lower_col(other->cells, s.col);
          missing = it == other->cells.end() || it->col != s.col;
        }
        if (missing) out.push_back({r.row, s.col});
      }
    }
  }
  return out;
}

}  // namespace tabryn
