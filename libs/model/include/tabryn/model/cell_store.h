// The cells of a sheet, held in shared bands of 64 rows so that sheet copies share every band and a
// write copies only the band it touches.
//
// Layout: the store keeps a sorted vector of (band number, shared band); a band keeps a sorted
// vector of rows; a row keeps a sorted vector of slots, each a Cell with its column in the cell's
// tail padding (32 bytes per stored cell). Sorted vectors give row-major iteration for free, cost
// no node allocations and keep a band's cells contiguous; a band holds at most 64 rows, so a row
// lookup is a binary search over at most 64 entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "tabryn/core/cell_ref.h"
#include "tabryn/model/cell.h"

namespace tabryn {

inline constexpr uint32_t kBandShift = 6;
inline constexpr uint32_t kBandRows = 1u << kBandShift;  // 64

// A stored cell with its column.
struct CellSlot : Cell {
  uint32_t col = 0;

  CellSlot() = default;
  CellSlot(uint32_t c, Cell cell) : Cell(std::move(cell)), col(c) {}
};

// One row of a band: its absolute row index and its cells by ascending column (never empty).
struct BandRow {
  uint32_t row = 0;
  std::vector<CellSlot> cells;
};

// Up to 64 consecutive rows (row / 64 is the band number), ascending, none empty.
struct Band {
  std::vector<BandRow> rows;
};

struct BandEntry {
  uint32_t number = 0;
  std::shared_ptr<const Band> band;
};

// A stored cell as the range walks yield it.
struct CellEntry {
  uint32_t row;
  uint32_t col;
  const Cell& cell;
};

// A cell taken out of the store.
struct TakenCell {
  uint32_t row = 0;
  uint32_t col = 0;
  Cell cell;
};

class CellStore;

// Row-major walk over the stored cells of a rectangle (both ends inclusive). Borrows the store: do
// not write to the store while walking it.
class CellRange {
 public:
  class iterator {
   public:
    using value_type = CellEntry;
    using difference_type = std::ptrdiff_t;
    CellEntry operator*() const noexcept { return {row_->row, cur_->col, *cur_}; }
    // The next cell of the same row is one step; leaving the row goes through next_row().
    iterator& operator++() noexcept {
      ++cur_;
      if (cur_ == row_end_ || cur_->col > r_.end.col) next_row();
      return *this;
    }
    bool operator==(const iterator& o) const noexcept { return cur_ == o.cur_; }

   private:
    friend class CellRange;
    // Positions on the first cell inside the rectangle at or after row ri_ of band bi_ (`new_band`: ri_
    // must first be found in band bi_); becomes the end iterator when there is none.
    void settle(bool new_band) noexcept;
    void next_row() noexcept {
      ++ri_;
      settle(false);
    }
    const std::vector<BandEntry>* bands_ = nullptr;
    RangeRef r_{};
    size_t bi_ = 0, ri_ = 0;
    const BandRow* row_ = nullptr;
    const CellSlot* cur_ = nullptr;  // null at the end
    const CellSlot* row_end_ = nullptr;
  };

  iterator begin() const noexcept;
  iterator end() const noexcept;

 private:
  friend class CellStore;
  CellRange(const std::vector<BandEntry>* bands, RangeRef r) : bands_(bands), r_(r) {}
  const std::vector<BandEntry>* bands_;
  RangeRef r_;
};

class CellStore {
 public:
  // ---- reading (never copies) ----

  // The stored cell at the position, or null.
  const Cell* get(uint32_t row, uint32_t col) const noexcept;
  // A cell is stored there and it has a value or a formula (style-only cells are not occupied).
  bool is_occupied(uint32_t row, uint32_t col) const noexcept;
  // The smallest rectangle holding every stored cell; nothing when empty. Walks rows, not cells.
  std::optional<RangeRef> bounds() const noexcept;
  // Stored cells inside `range`, row-major. A reversed range yields nothing.
  CellRange iter_range(RangeRef range) const noexcept { return CellRange(&bands_, range); }
  // Every stored cell, row-major.
  CellRange iter() const noexcept { return CellRange(&bands_, {{0, 0}, {kLastRow, kLastCol}}); }
  // The stored cells of one row with first_col <= col <= last_col, by column (slot.col is the column).
  std::span<const CellSlot> row_range(uint32_t row, uint32_t first_col, uint32_t last_col) const noexcept;
  // Number of stored cells.
  size_t len() const noexcept { return len_; }
  bool empty() const noexcept { return len_ == 0; }
  // The bands by ascending number; shared records compare by pointer.
  const std::vector<BandEntry>& bands() const noexcept { return bands_; }
  // The band with that number, or null.
  const std::shared_ptr<const Band>* band(uint32_t number) const noexcept;

  // Positions whose cells differ between the two stores: band by band ascending; within a band the
  // cells of `a` that are missing from or differ in `b` (row-major), then the cells only in `b`.
  // Bands that are the same shared record are skipped without being read.
  static std::vector<CellRef> diff(const CellStore& a, const CellStore& b);

  // ---- writing (each write first makes the touched band this store's own) ----

  // Stores `cell`, replacing any cell there; an empty cell removes the position instead.
  void set(uint32_t row, uint32_t col, Cell cell);
  // Stores a whole row at once, as set() on each cell would (the slots are moved from): `cells` by
  // ascending column, none empty. A row with no cell yet gets one allocation of the exact size.
  void set_row(uint32_t row, std::span<CellSlot> cells);
  // Removes the cell at the position and gives it back.
  std::optional<Cell> remove(uint32_t row, uint32_t col);
  // Gives every stored cell inside `range` the style `map(style)`, band by band; only bands where a
  // style changes are made this store's own. A cell left with no value, no formula and style 0 is
  // removed. `map` must not touch the store.
  template <class F>
  void restyle_in(RangeRef range, F&& map) {
    for (size_t bi = first_band_at(range.start.row >> kBandShift); bi < bands_.size();) {
      if (bands_[bi].number > (range.end.row >> kBandShift)) break;
      bool changes = false;
      for (const BandRow& r : bands_[bi].band->rows) {
        if (r.row < range.start.row || r.row > range.end.row) continue;
        for (const CellSlot& c : r.cells) {
          if (c.col >= range.start.col && c.col <= range.end.col && map(c.style) != c.style) {
            changes = true;
            break;
          }
        }
        if (changes) break;
      }
      if (!changes) {
        ++bi;
        continue;
      }
      bool emptied = false;
      for (BandRow& r : own_band(bi).rows) {
        if (r.row < range.start.row || r.row > range.end.row) continue;
        for (CellSlot& c : r.cells) {
          if (c.col < range.start.col || c.col > range.end.col) continue;
          c.style = map(c.style);
          emptied = emptied || c.is_empty();
        }
      }
      if (!(emptied && drop_empty_cells(bi))) ++bi;
    }
  }
  // Mutable access to the stored cell, or null. Making the cell empty through it leaves an empty
  // entry stored (set() would have removed it).
  Cell* get_mut(uint32_t row, uint32_t col);
  // The band with that number made this store's own, or null when there is none: for writers that visit
  // many cells of a band in order (one lookup and one copy per band instead of per cell). The same rule
  // as get_mut(): cells must not be added, removed or emptied through it.
  Band* band_mut(uint32_t number);
  // Removes every stored cell inside `range` and gives them back row-major.
  std::vector<TakenCell> take_range(RangeRef range);
  // Rearranges the rows of `range` in one pass, inside its columns only: row range.start.row + k
  // receives the cells that row range.start.row + from[k] held there; rows past from.size() are left
  // empty there, and the cells of rows that `from` does not name are dropped. Cells outside the
  // columns stay in place; formulas move as they are. Bands in which nothing moves stay shared, and
  // a band this store alone holds gives up its cells without copying them. Changes nothing and gives
  // false when `from` is longer than the range, or names a row outside it or one row twice.
  bool rearrange_rows(RangeRef range, std::span<const uint32_t> from);
  // Cells with col >= first move to col + count; cells pushed past the last column are dropped.
  void shift_cols_right(uint32_t first_col, uint32_t count);
  // Cells with row >= first move to row + count; cells pushed past the last row are dropped.
  void shift_rows_down(uint32_t first_row, uint32_t count);
  // In rows min(a,b)..max(a,b), cells with col >= first move right by count.
  void shift_right_in_rows(uint32_t row_a, uint32_t row_b, uint32_t first_col, uint32_t count);
  // In columns min(a,b)..max(a,b), cells with row >= first move down by count.
  void shift_down_in_cols(uint32_t col_a, uint32_t col_b, uint32_t first_row, uint32_t count);
  // Removes rows at..at + count - 1 and moves every later row up by count. Bands before `at` stay
  // shared; later bands are rebuilt once.
  void delete_rows(uint32_t at, uint32_t count);
  // In rows min(a,b)..max(a,b): removes the cells of columns at..at + count - 1 and moves the cells
  // right of them left by count. Bands without a cell at or right of `at` in those rows stay shared.
  void delete_cols_in_rows(uint32_t row_a, uint32_t row_b, uint32_t at, uint32_t count);
  // In columns min(a,b)..max(a,b): removes the cells of rows at..at + count - 1 and moves the cells
  // below them up by count.
  void delete_rows_in_cols(uint32_t col_a, uint32_t col_b, uint32_t at, uint32_t count);

 private:
  // Index of the band with that number in bands_, or bands_.size().
  size_t find_band(uint32_t number) const noexcept;
  // Index of the first band whose number is at least `number`.
  size_t first_band_at(uint32_t number) const noexcept;
  // Removes the empty cells, then the empty rows, then the band itself when it is left empty
  // (true when the band went).
  bool drop_empty_cells(size_t bi);
  // The index of band `number`, inserted empty where it is missing.
  size_t band_or_insert(uint32_t number);
  // The copy-on-write step: the band at bands_[i] becomes this store's own and is returned writable.
  Band& own_band(size_t i);
  // Shifts the columns of the rows in [row_lo, row_hi] with col >= first right by count.
  void shift_cols_in_rows(uint32_t row_lo, uint32_t row_hi, uint32_t first_col, uint32_t count);

  std::vector<BandEntry> bands_;
  size_t len_ = 0;
};

}  // namespace tabryn
