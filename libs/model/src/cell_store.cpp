// The banded cell store: lookups, writes with per-band copy-on-write, range walks, shifts and diff.
#include "tabryn/model/cell_store.h"

#include <algorithm>

#include "cell_store_internal.h"

namespace tabryn {

// Keeping a cell at 32 bytes fixes the memory of every stored row.
static_assert(sizeof(Cell) == 32, "a Cell is value + formula reference + style");
static_assert(sizeof(CellSlot) == 32, "the column key lives in the cell's tail padding");

namespace {

// Each run of 2^kBandShift consecutive rows shares one band number, taken from the row's high
// bits.
uint32_t band_of(uint32_t row) { return row >> kBandShift; }

// Small rows grow two slots at a time so that a typical row of a few cells wastes little memory;
// longer rows grow by half to keep appends amortised constant.
void reserve_one_more(std::vector<CellSlot>& v) {
  // Capacity grows 0, 2, 4, … up to 16, then 24, 36, 54; nothing is reserved while spare room is
  // left.
  size_t cap = v.capacity();
  if (v.size() < cap) return;
  v.reserve(cap < 16 ? cap + 2 : cap + cap / 2);
}

}  // namespace

// True when any row of the band between the range's rows has a cell inside its columns. Each row
// needs only one search, for the first cell at or after the start column, because cells are sorted
// by column.
bool band_touches(const Band& b, RangeRef r) noexcept {
  for (auto rit = lower_row(b.rows, r.start.row); rit != b.rows.end() && rit->row <= r.end.row; ++rit) {
    auto it = lower_col(rit->cells, r.start.col);
    if (it != rit->cells.end() && it->col <= r.end.col) return true;
  }
  return false;
}

// ---- reading ----

size_t CellStore::find_band(uint32_t number) const noexcept {
  // Writers and readers mostly move forward through the sheet: try the last band first.
  if (!bands_.empty() && bands_.back().number == number) return bands_.size() - 1;
  // A sheet filled without gaps holds band n at its distance from the first.
  if (!bands_.empty() && number >= bands_.front().number) {
    // With bands 3, 4 and 5 stored, band 5 is looked for at index 5 - 3 = 2.
    const size_t guess = number - bands_.front().number;
    if (guess < bands_.size() && bands_[guess].number == number) return guess;
  }
  // `bands_.size()` is the not-found answer that every caller tests for.
  auto it = std::lower_bound(bands_.begin(), bands_.end(), number,
                             [](const BandEntry& e, uint32_t n) { return e.number < n; });
  return it != bands_.end() && it->number == number ? size_t(it - bands_.begin()) : bands_.size();
}

// The pointer is into `bands_` and lasts only until a write adds or drops a band.
const std::shared_ptr<const Band>* CellStore::band(uint32_t number) const noexcept {
  size_t i = find_band(number);
  return i < bands_.size() ? &bands_[i].band : nullptr;
}

const Cell* CellStore::get(uint32_t row, uint32_t col) const noexcept {
  size_t bi = find_band(band_of(row));
  if (bi == bands_.size()) return nullptr;
  const BandRow* r = find_row(*bands_[bi].band, row);
  if (!r) return nullptr;
  // Rows filled from column A hold column c at position c.
  if (col < r->cells.size() && r->cells[col].col == col) return &r->cells[col];
  auto it = lower_col(r->cells, col);
  return it != r->cells.end() && it->col == col ? static_cast<const Cell*>(&*it) : nullptr;
}

// A stored cell may still not count as occupied, so presence alone is not the answer.
bool CellStore::is_occupied(uint32_t row, uint32_t col) const noexcept {
  const Cell* c = get(row, col);
  return c && c->is_occupied();
}

// This relies on every stored band holding a row and every row holding a cell; `set`, `remove`,
// `take_range` and `drop_empty_cells` keep that so. The row bounds come from the first and last
// bands, while the columns need every row, since each row starts and ends at its own columns.
std::optional<RangeRef> CellStore::bounds() const noexcept {
  if (bands_.empty()) return std::nullopt;
  uint32_t r0 = bands_.front().band->rows.front().row;
  uint32_t r1 = bands_.back().band->rows.back().row;
  uint32_t c0 = UINT32_MAX, c1 = 0;
  for (const BandEntry& e : bands_) {
    for (const BandRow& r : e.band->rows) {
      c0 = std::min(c0, r.cells.front().col);
      c1 = std::max(c1, r.cells.back().col);
    }
  }
  return RangeRef{{std::min(r0, r1), c0}, {std::max(r0, r1), c1}};
}

// The span points into the row's own storage and is invalid after any write to the store.
// `upper_bound` stops one past the last cell at or before `last_col`.
std::span<const CellSlot> CellStore::row_range(uint32_t row, uint32_t first_col,
                                               uint32_t last_col) const noexcept {
  size_t bi = find_band(band_of(row));
  if (bi == bands_.size() || first_col > last_col) return {};
  const BandRow* r = find_row(*bands_[bi].band, row);
  if (!r) return {};
  auto lo = lower_col(r->cells, first_col);
  auto hi = std::upper_bound(lo, r->cells.end(), last_col,
                             [](uint32_t c, const CellSlot& s) { return c < s.col; });
  return {lo, hi};
}

// ---- walking ----

// Moves forward from row ri_ of band bi_ to the first cell inside the rectangle. Rows are entered with
// one binary search for the first column; the caller then steps through the row's cells directly.
void CellRange::iterator::settle(bool new_band) noexcept {
  const auto& bands = *bands_;
  // Bands past this number cannot hold rows inside the rectangle, so the walk ends there.
  const uint32_t last_band = r_.end.row >> kBandShift;
  while (bi_ < bands.size()) {
    const BandEntry& be = bands[bi_];
    if (be.number > last_band) break;
    const auto& rows = be.band->rows;
    if (new_band) {
      // Only on entering a band is its first wanted row searched for; within a band the walk just
      // steps forward.
      ri_ = size_t(lower_row(rows, r_.start.row) - rows.begin());
      new_band = false;
    }
    for (; ri_ < rows.size() && rows[ri_].row <= r_.end.row; ++ri_) {
      const auto& cells = rows[ri_].cells;
      const CellSlot* first = cells.data();
      const CellSlot* last = first + cells.size();
      // A row starting inside the column span (the usual case of a walk from column A) needs no search.
      if (first == last) continue;
      const CellSlot* c =
          first->col >= r_.start.col ? first : first + (lower_col(cells, r_.start.col) - cells.begin());
      // The first row with a cell inside the columns becomes the current position.
      if (c != last && c->col <= r_.end.col) {
        row_ = &rows[ri_];
        cur_ = c;
        row_end_ = last;
        return;
      }
    }
    ++bi_;
    new_band = true;
  }
  // An exhausted iterator is put in the same state as `end()` so the two compare equal.
  bi_ = bands.size();
  ri_ = 0;
  row_ = nullptr;
  cur_ = row_end_ = nullptr;
}

CellRange::iterator CellRange::begin() const noexcept {
  iterator it;
  it.bands_ = bands_;
  it.r_ = r_;
  // An inverted rectangle yields no cells.
  if (r_.start.row > r_.end.row || r_.start.col > r_.end.col) return end();
  uint32_t first_band = r_.start.row >> kBandShift;
  // The walk starts at the first stored band at or after the start row's band, which may be a
  // later band if that one is absent.
  it.bi_ = size_t(std::lower_bound(bands_->begin(), bands_->end(), first_band,
                                   [](const BandEntry& e, uint32_t n) { return e.number < n; }) -
                  bands_->begin());
  it.settle(true);
  return it;
}

CellRange::iterator CellRange::end() const noexcept {
  iterator it;
  it.bands_ = bands_;
  it.r_ = r_;
  // Only the band index marks the end; the row and cell pointers keep their defaults, matching
  // `settle`'s exhausted state.
  it.bi_ = bands_->size();
  return it;
}

// ---- writing ----

size_t CellStore::first_band_at(uint32_t number) const noexcept {
  // The index of the first band whose number is at least `number`, or the size when none is.
  auto it = std::lower_bound(bands_.begin(), bands_.end(), number,
                             [](const BandEntry& e, uint32_t n) { return e.number < n; });
  return size_t(it - bands_.begin());
}

// The band is copied out of sharing even when it holds no empty cell. `len_` drops by each removed
// cell. True means the band itself was erased, so index `bi` now names the next band.
bool CellStore::drop_empty_cells(size_t bi) {
  Band& band = own_band(bi);
  for (BandRow& r : band.rows) {
    const size_t before = r.cells.size();
    std::erase_if(r.cells, [](const CellSlot& c) { return c.is_empty(); });
    len_ -= before - r.cells.size();
  }
  std::erase_if(band.rows, [](const BandRow& r) { return r.cells.empty(); });
  if (!band.rows.empty()) return false;
  bands_.erase(bands_.begin() + std::ptrdiff_t(bi));
  return true;
}

// A band still shared with another store is copied before it is handed out for writing, so the
// change never shows through the other store; afterwards this store holds the only reference.
Band& CellStore::own_band(size_t i) {
  std::shared_ptr<const Band>& p = bands_[i].band;
  // Nothing in the model hands out weak references to bands, so the strong count alone decides.
  if (p.use_count() != 1) p = std::make_shared<const Band>(*p);
  return const_cast<Band&>(*p);
}

// A new band is placed in number order and starts with no rows; the caller must fill it so that no
// empty band stays stored.
size_t CellStore::band_or_insert(uint32_t number) {
  size_t bi = find_band(number);
  if (bi != bands_.size()) return bi;
  auto it = std::lower_bound(bands_.begin(), bands_.end(), number,
                             [](const BandEntry& e, uint32_t n) { return e.number < n; });
  it = bands_.insert(it, BandEntry{number, std::make_shared<const Band>()});
  return size_t(it - bands_.begin());
}

// An empty cell is never stored: writing one removes whatever is at the position.
void CellStore::set(uint32_t row, uint32_t col, Cell cell) {
  if (cell.is_empty()) {
    remove(row, col);
    return;
  }
  const size_t bi = band_or_insert(band_of(row));
  Band& band = own_band(bi);
  // Writes moving down the sheet append after the band's last row without a search.
  auto rit = band.rows.empty() || band.rows.back().row < row ? band.rows.end() : lower_row(band.rows, row);
  if (rit == band.rows.end() || rit->row != row) rit = band.rows.insert(rit, BandRow{row, {}});
  auto& cells = rit->cells;
  // Writes moving right along a row append without a search; only this path and the insert below
  // add to `len_`.
  if (cells.empty() || cells.back().col < col) {
    reserve_one_more(cells);
    cells.emplace_back(col, std::move(cell));
    ++len_;
    return;
  }
  auto cit = lower_col(cells, col);
  // Overwriting a present cell leaves the count unchanged.
  if (cit != cells.end() && cit->col == col) {
    static_cast<Cell&>(*cit) = std::move(cell);
    return;
  }
  size_t at = size_t(cit - cells.begin());
  reserve_one_more(cells);
  cells.emplace(cells.begin() + ptrdiff_t(at), col, std::move(cell));
  ++len_;
}

// For a row not yet stored, the slots are moved in as given, so they must already be sorted by
// column without repeats; the caller's span is left moved-from. An existing row is merged one cell
// at a time through `set`.
void CellStore::set_row(uint32_t row, std::span<CellSlot> cells) {
  if (cells.empty()) return;
  const size_t bi = band_or_insert(band_of(row));
  Band& band = own_band(bi);
  auto rit = band.rows.empty() || band.rows.back().row < row ? band.rows.end() : lower_row(band.rows, row);
  if (rit != band.rows.end() && rit->row == row) {
    for (CellSlot& slot : cells) set(row, slot.col, std::move(static_cast<Cell&>(slot)));
    return;
  }
  BandRow fresh{row, {}};
  fresh.cells.reserve(cells.size());
  for (CellSlot& slot : cells) fresh.cells.push_back(std::move(slot));
  band.rows.insert(rit, std::move(fresh));
  len_ += cells.size();
}

// The position is looked up in the band as it stands, so a miss copies nothing; the row and cell
// are found again in the owned copy.
std::optional<Cell> CellStore::remove(uint32_t row, uint32_t col) {
  size_t bi = find_band(band_of(row));
  if (bi == bands_.size()) return std::nullopt;
  {
    const BandRow* r = find_row(*bands_[bi].band, row);
    if (!r) return std::nullopt;
    auto it = lower_col(r->cells, col);
    if (it == r->cells.end() || it->col != col) return std::nullopt;
  }
  Band& band = own_band(bi);
  auto rit = lower_row(band.rows, row);
  auto cit = lower_col(rit->cells, col);
  std::optional<Cell> out(std::move(static_cast<Cell&>(*cit)));
  rit->cells.erase(cit);
  --len_;
  // A row or band left empty is erased at once so no empty one stays stored.
  if (rit->cells.empty()) {
    band.rows.erase(rit);
    if (band.rows.empty()) bands_.erase(bands_.begin() + ptrdiff_t(bi));
  }
  return out;
}

// The band is copied out of sharing even if the caller only reads through the pointer.
Band* CellStore::band_mut(uint32_t number) {
  const size_t bi = find_band(number);
  return bi == bands_.size() ? nullptr : &own_band(bi);
}

Cell* CellStore::get_mut(uint32_t row, uint32_t col) {
  // Found in the shared band first, so a miss copies nothing; the band's own copy has the same layout.
  const size_t bi = find_band(band_of(row));
  if (bi == bands_.size()) return nullptr;
  const Band& shared = *bands_[bi].band;
  const BandRow* r = find_row(shared, row);
  if (!r) return nullptr;
  size_t ci = col;
  if (!(col < r->cells.size() && r->cells[col].col == col)) {
    auto it = lower_col(r->cells, col);
    if (it == r->cells.end() || it->col != col) return nullptr;
    ci = size_t(it - r->cells.begin());
  }
  // The row and cell positions found in the shared band are valid in the copy, which has the same
  // layout.
  const size_t ri = size_t(r - shared.rows.data());
  Band& band = own_band(bi);
  return &band.rows[ri].cells[ci];
}

// Cells come out in row order, then column order.
std::vector<TakenCell> CellStore::take_range(RangeRef range) {
  std::vector<TakenCell> out;
  if (range.start.row > range.end.row || range.start.col > range.end.col) return out;
  const uint32_t first_band = band_of(range.start.row), last_band = band_of(range.end.row);
  size_t bi = size_t(std::lower_bound(bands_.begin(), bands_.end(), first_band,
                                      [](const BandEntry& e, uint32_t n) { return e.number < n; }) -
                     bands_.begin());
  while (bi < bands_.size() && bands_[bi].number <= last_band) {
    // Look before copying: a band with nothing in the rectangle stays shared.
    if (!band_touches(*bands_[bi].band, range)) {
      ++bi;
      continue;
    }
    Band& band = own_band(bi);
    for (auto rit = lower_row(band.rows, range.start.row);
         rit != band.rows.end() && rit->row <= range.end.row;) {
      auto lo = lower_col(rit->cells, range.start.col);
      auto hi = lo;
      while (hi != rit->cells.end() && hi->col <= range.end.col) {
        out.push_back(TakenCell{rit->row, hi->col, std::move(static_cast<Cell&>(*hi))});
        ++hi;
      }
      len_ -= size_t(hi - lo);
      rit->cells.erase(lo, hi);
      // An emptied row is erased here; the iterator then already names the next row.
      rit = rit->cells.empty() ? band.rows.erase(rit) : rit + 1;
    }
    // When the band is erased, `bi` already names the next band and is not advanced.
    if (band.rows.empty()) {
      bands_.erase(bands_.begin() + ptrdiff_t(bi));
    } else {
      ++bi;
    }
  }
  return out;
}

}  // namespace tabryn
