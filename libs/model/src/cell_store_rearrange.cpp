// Rearranging whole rows of a column span (sorts, duplicate removal): the touched bands are rebuilt
// once from the old ones, each new row allocated at its final size, instead of taking every cell out
// and writing it back.
#include <algorithm>
#include <iterator>
#include <span>
#include <utility>
#include <vector>

#include "cell_store_internal.h"
#include "tabryn/model/cell_store.h"

namespace tabryn {

namespace {

// A row of the range as it stood, split at the column span: cells [0, lo) lie left of it, [lo, hi)
// inside, [hi, size) right. `movable`: its band is held by this store alone and rebuilt, so its cells
// may be moved out (each old cell lands in exactly one place).
struct RowAt {
  BandRow* row = nullptr;
  const CellSlot* data = nullptr;
  uint32_t lo = 0, hi = 0, size = 0;
  bool movable = false;

  uint32_t inside() const { return hi - lo; }
  uint32_t outside() const { return size - inside(); }
};

RowAt split_row(const BandRow& row, uint32_t c0, uint32_t c1) {
  RowAt s;
  s.row = const_cast<BandRow*>(&row);
  const auto& cells = row.cells;
  s.data = cells.data();
  s.size = uint32_t(cells.size());
  // A row lying inside the span (the common block of data) needs no search.
  if (!cells.empty() && cells.front().col >= c0 && cells.back().col <= c1) {
    s.hi = s.size;
    return s;
  }
  auto lo = lower_col(cells, c0);
  auto hi = std::upper_bound(lo, cells.end(), c1, [](uint32_t c, const CellSlot& x) { return c < x.col; });
  s.lo = uint32_t(lo - cells.begin());
  s.hi = uint32_t(hi - cells.begin());
  return s;
}

void append_cells(std::vector<CellSlot>& out, const RowAt& r, uint32_t from, uint32_t to) {
  auto& cells = r.row->cells;
  if (r.movable) {
    out.insert(out.end(), std::make_move_iterator(cells.begin() + from), std::make_move_iterator(cells.begin() + to));
  } else {
    out.insert(out.end(), cells.begin() + from, cells.begin() + to);
  }
}

// The rows are read in the new order, which is random in memory: nearly every source row, and every
// text its cells share, is a cache and TLB miss, which prefetch hints do not hide. They are touched in
// batches instead, each a tight loop of independent loads that the processor overlaps, before the
// batch is copied.
constexpr size_t kTouchBatch = 32;

// Touches the entries, cells and shared texts of the sources of rows k .. k + count - 1.
uint64_t touch_sources(std::span<const RowAt> at, std::span<const uint32_t> from) {
  uint64_t sink = 0;
  for (uint32_t f : from) sink += at[f].hi;
  for (uint32_t f : from) {
    const RowAt& r = at[f];
    if (r.inside() > 0) sink += r.data[r.lo].col + r.data[r.hi - 1].col;
  }
  for (uint32_t f : from) {
    const RowAt& r = at[f];
    if (r.movable) continue;  // moved, not copied: the reference counts are not touched
    for (uint32_t i = r.lo; i < r.hi; ++i) {
      if (r.data[i].value.is_text()) sink += uint8_t(r.data[i].value.as_text().data()[-1]);
    }
  }
  return sink;
}

}  // namespace

bool CellStore::rearrange_rows(RangeRef range, std::span<const uint32_t> from) {
  if (range.start.row > range.end.row || range.start.col > range.end.col) return from.empty();
  const uint32_t lo = range.start.row, hi = range.end.row;
  const uint32_t c0 = range.start.col, c1 = range.end.col;
  const uint64_t n = uint64_t(hi) - lo + 1;
  if (from.size() > n) return false;
  {
    std::vector<bool> named(size_t(n), false);
    for (uint32_t f : from) {
      if (f >= n || named[f]) return false;
      named[f] = true;
    }
  }

  const uint32_t first_band = lo >> kBandShift, last_band = hi >> kBandShift;
  const size_t b0 = first_band_at(first_band);
  size_t b1 = b0;
  while (b1 < bands_.size() && bands_[b1].number <= last_band) ++b1;
  // The range's rows as they stand, read band by band in one sequential walk.
  std::vector<RowAt> at(static_cast<size_t>(n));
  for (size_t i = b0; i < b1; ++i) {
    for (const BandRow& r : bands_[i].band->rows) {
      if (r.row >= lo && r.row <= hi) at[r.row - lo] = split_row(r, c0, c1);
    }
  }
  // A band stays as it is when each of its rows in the range keeps its own cells, or has none in the
  // span and receives none.
  std::vector<bool> keep(size_t(last_band - first_band) + 1, false);
  for (uint32_t b = first_band; b <= last_band; ++b) {
    const uint32_t r0 = std::max(lo, b << kBandShift);
    const uint32_t r1 = std::min(hi, (b << kBandShift) + (kBandRows - 1));
    bool same = true;
    for (uint32_t r = r0; same && r <= r1; ++r) {
      const size_t k = r - lo;
      if (k < from.size() && from[k] == k) continue;
      same = at[k].inside() == 0 && (k >= from.size() || at[from[k]].inside() == 0);
    }
    keep[b - first_band] = same;
  }
  size_t old_len = 0, new_len = 0;
  for (size_t i = b0; i < b1; ++i) {
    const uint32_t number = bands_[i].number;
    if (keep[number - first_band]) continue;
    const bool movable = bands_[i].band.use_count() == 1;
    for (const BandRow& r : bands_[i].band->rows) {
      old_len += r.cells.size();
      if (r.row >= lo && r.row <= hi) at[r.row - lo].movable = movable;
    }
  }

  static const RowAt kNone;
  uint64_t touched = 0;
  size_t touched_until = 0;
  std::vector<BandEntry> fresh;
  size_t next_old = b0;
  for (uint32_t b = first_band; b <= last_band; ++b) {
    while (next_old < b1 && bands_[next_old].number < b) ++next_old;
    const bool has_old = next_old < b1 && bands_[next_old].number == b;
    if (keep[b - first_band]) {
      if (has_old) fresh.push_back(bands_[next_old]);
      continue;
    }
    const Band* old_band = has_old ? bands_[next_old].band.get() : nullptr;
    const bool old_movable = has_old && bands_[next_old].band.use_count() == 1;
    Band band;
    band.rows.reserve(kBandRows);
    const uint32_t base = b << kBandShift;
    // Rows of the band outside the range keep their cells; the range's rows are assembled from the
    // cells left of the span, those that move in, and those right of it.
    for (uint32_t r = base; r - base < kBandRows; ++r) {
      if (r < lo || r > hi) {
        const BandRow* row = old_band ? find_row(*old_band, r) : nullptr;
        if (!row) continue;
        RowAt whole{const_cast<BandRow*>(row), row->cells.data(), 0, 0, uint32_t(row->cells.size()), old_movable};
        BandRow copy{r, {}};
        copy.cells.reserve(whole.size);
        append_cells(copy.cells, whole, 0, whole.size);
        new_len += copy.cells.size();
        band.rows.push_back(std::move(copy));
        continue;
      }
      const size_t k = r - lo;
      if (k >= touched_until && k < from.size()) {
        const size_t count = std::min(kTouchBatch, from.size() - k);
        touched += touch_sources(at, from.subspan(k, count));
        touched_until = k + count;
      }
      const RowAt& dest = at[k];
      const RowAt& src = k < from.size() ? at[from[k]] : kNone;
      const uint32_t total = dest.outside() + src.inside();
      if (total == 0) continue;
      BandRow out{r, {}};
      if (dest.outside() == 0 && src.outside() == 0 && src.movable) {
        // The whole source row moves: its vector is taken over as it is.
        out.cells = std::move(src.row->cells);
      } else {
        out.cells.reserve(total);
        // A row whose vector was taken over had no cells outside the span, so it is not read here.
        if (dest.lo > 0) append_cells(out.cells, dest, 0, dest.lo);
        if (src.inside() > 0) append_cells(out.cells, src, src.lo, src.hi);
        if (dest.hi < dest.size) append_cells(out.cells, dest, dest.hi, dest.size);
      }
      new_len += out.cells.size();
      band.rows.push_back(std::move(out));
    }
    // Room for a full band was taken up front; a sparse one gives it back.
    if (band.rows.size() * 2 < band.rows.capacity()) band.rows.shrink_to_fit();
    if (!band.rows.empty()) fresh.push_back(BandEntry{b, std::make_shared<const Band>(std::move(band))});
  }

  bands_.erase(bands_.begin() + std::ptrdiff_t(b0), bands_.begin() + std::ptrdiff_t(b1));
  bands_.insert(bands_.begin() + std::ptrdiff_t(b0), std::make_move_iterator(fresh.begin()),
                std::make_move_iterator(fresh.end()));
  len_ = len_ - old_len + new_len;
  // Keeps the touching loads from being optimised away.
  asm volatile("" : : "r"(touched));
  return true;
}

}  // namespace tabryn
