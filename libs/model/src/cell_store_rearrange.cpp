// Rearranging whole rows of a column span (sorts, duplicate removal): the touched bands are rebuilt
// once from the old ones, each new row allocated at its final size, instead of taking every cell out
// and writing it back.
#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "cell_store_internal.h"
#include "tabryn/model/cell_store.h"

namespace tabryn {

namespace {

// One old band as the rebuild reads it. `movable`: this store alone holds it and it is rebuilt, so its
// cells may be moved out (each old cell lands in exactly one place).
struct OldBand {
  const Band* band = nullptr;
  bool movable = false;
};

// The cells of a row split at the column span: [begin, lo) left of it, [lo, hi) inside, [hi, end) right.
struct RowSplit {
  const BandRow* row = nullptr;
  size_t lo = 0, hi = 0;

  size_t size() const { return row ? row->cells.size() : 0; }
  size_t inside() const { return hi - lo; }
  size_t outside() const { return size() - inside(); }
};

RowSplit split_row(const OldBand& old, uint32_t row, uint32_t c0, uint32_t c1) {
  RowSplit s;
  if (!old.band) return s;
  s.row = find_row(*old.band, row);
  if (!s.row) return s;
  const auto& cells = s.row->cells;
  // A row that starts inside the span and ends inside it (the common block of data) needs no search.
  if (!cells.empty() && cells.front().col >= c0 && cells.back().col <= c1) {
    s.lo = 0;
    s.hi = cells.size();
    return s;
  }
  auto lo = lower_col(cells, c0);
  auto hi = std::upper_bound(lo, cells.end(), c1, [](uint32_t c, const CellSlot& x) { return c < x.col; });
  s.lo = size_t(lo - cells.begin());
  s.hi = size_t(hi - cells.begin());
  return s;
}

void append_cells(std::vector<CellSlot>& out, const OldBand& old, const BandRow& row, size_t from, size_t to) {
  if (old.movable) {
    auto& cells = const_cast<BandRow&>(row).cells;
    out.insert(out.end(), std::make_move_iterator(cells.begin() + std::ptrdiff_t(from)),
               std::make_move_iterator(cells.begin() + std::ptrdiff_t(to)));
  } else {
    out.insert(out.end(), row.cells.begin() + std::ptrdiff_t(from), row.cells.begin() + std::ptrdiff_t(to));
  }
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
  std::vector<OldBand> old(size_t(last_band - first_band) + 1);
  for (size_t i = b0; i < b1; ++i) old[bands_[i].number - first_band].band = bands_[i].band.get();

  auto old_of = [&](uint32_t row) -> const OldBand& { return old[(row >> kBandShift) - first_band]; };
  auto has_inside = [&](uint32_t row) {
    const RowSplit s = split_row(old_of(row), row, c0, c1);
    return s.inside() > 0;
  };
  // A band stays as it is when each of its rows in the range keeps its own cells, or has none in the
  // span and receives none.
  std::vector<bool> keep(old.size(), false);
  for (uint32_t b = first_band; b <= last_band; ++b) {
    const uint32_t r0 = std::max(lo, b << kBandShift);
    const uint32_t r1 = std::min(hi, (b << kBandShift) + (kBandRows - 1));
    bool same = true;
    for (uint32_t r = r0; same && r <= r1; ++r) {
      const size_t k = r - lo;
      if (k < from.size() && from[k] == k) continue;
      same = !has_inside(r) && (k >= from.size() || !has_inside(lo + from[k]));
    }
    keep[b - first_band] = same;
  }
  for (size_t i = b0; i < b1; ++i) {
    const size_t at = bands_[i].number - first_band;
    old[at].movable = !keep[at] && bands_[i].band.use_count() == 1;
  }

  std::vector<BandEntry> fresh;
  size_t old_len = 0, new_len = 0;
  for (size_t i = b0; i < b1; ++i) {
    if (keep[bands_[i].number - first_band]) continue;
    for (const BandRow& r : bands_[i].band->rows) old_len += r.cells.size();
  }
  size_t next_old = b0;
  for (uint32_t b = first_band; b <= last_band; ++b) {
    const size_t at = b - first_band;
    const OldBand& own = old[at];
    while (next_old < b1 && bands_[next_old].number < b) ++next_old;
    if (keep[at]) {
      if (own.band) fresh.push_back(bands_[next_old]);
      continue;
    }
    Band band;
    const uint32_t base = b << kBandShift;
    // Rows of the band outside the range keep their cells; the range's rows are assembled from the
    // cells left of the span, those that move in, and those right of it.
    for (uint32_t r = base; r - base < kBandRows; ++r) {
      const RowSplit dest = split_row(own, r, c0, c1);
      if (r < lo || r > hi) {
        if (!dest.row) continue;
        BandRow copy{r, {}};
        copy.cells.reserve(dest.size());
        append_cells(copy.cells, own, *dest.row, 0, dest.size());
        new_len += copy.cells.size();
        band.rows.push_back(std::move(copy));
        continue;
      }
      const size_t k = r - lo;
      RowSplit src;
      const OldBand* src_band = nullptr;
      if (k < from.size()) {
        const uint32_t s = lo + from[k];
        src_band = &old_of(s);
        src = split_row(*src_band, s, c0, c1);
      }
      const size_t total = dest.outside() + src.inside();
      if (total == 0) continue;
      BandRow out{r, {}};
      if (dest.outside() == 0 && src.inside() == src.size() && src_band->movable) {
        // The whole source row moves: its vector is taken over as it is.
        out.cells = std::move(const_cast<BandRow*>(src.row)->cells);
      } else {
        out.cells.reserve(total);
        if (dest.row) append_cells(out.cells, own, *dest.row, 0, dest.lo);
        if (src.inside() > 0) append_cells(out.cells, *src_band, *src.row, src.lo, src.hi);
        if (dest.row) append_cells(out.cells, own, *dest.row, dest.hi, dest.size());
      }
      new_len += out.cells.size();
      band.rows.push_back(std::move(out));
    }
    if (!band.rows.empty()) fresh.push_back(BandEntry{b, std::make_shared<const Band>(std::move(band))});
  }

  bands_.erase(bands_.begin() + std::ptrdiff_t(b0), bands_.begin() + std::ptrdiff_t(b1));
  bands_.insert(bands_.begin() + std::ptrdiff_t(b0), std::make_move_iterator(fresh.begin()),
                std::make_move_iterator(fresh.end()));
  len_ = len_ - old_len + new_len;
  return true;
}

}  // namespace tabryn
