// Trimming copied ranges and packing several aligned ranges into one block.
#include "tabryn/engine/ops/clipboard_block.h"

#include <algorithm>
#include <cstdint>

namespace tabryn::clipboard {

// Only a range that covers whole columns (every row) or whole rows (every column) is cut down. Its
// end is clamped to the end of the sheet's used range, but never below its own start. Example:
// columns B:D as {0,1}-{kLastRow,3}, on a sheet used up to row 9 and column 5, gives {0,1}-{9,3}.
// On a sheet with no used range the result is the start cell alone.
RangeRef trim_to_used(const Sheet& sheet, const RangeRef& range) {
  const bool whole_cols = range.start.row == 0 && range.end.row == kLastRow;
  const bool whole_rows = range.start.col == 0 && range.end.col == kLastCol;
  if (!whole_cols && !whole_rows) return range;
  RangeRef box = sheet.used_range().value_or(RangeRef::cell(range.start));
  box.end.row = std::max(box.end.row, range.start.row);
  box.end.col = std::max(box.end.col, range.start.col);
  return RangeRef{range.start, {std::min(range.end.row, box.end.row), std::min(range.end.col, box.end.col)}};
}

// One trimmed range for each input, in input order.
std::vector<RangeRef> trim_all(const Sheet& sheet, std::span<const RangeRef> ranges) {
  std::vector<RangeRef> out;
  out.reserve(ranges.size());
  for (const RangeRef& r : ranges) out.push_back(trim_to_used(sheet, r));
  return out;
}

namespace {

// Bounds are inclusive on both axes, so ranges that only touch, such as columns 1-3 and 4-5, do
// not intersect.
bool intersects(const RangeRef& a, const RangeRef& b) {
  return a.start.row <= b.end.row && b.start.row <= a.end.row && a.start.col <= b.end.col &&
         b.start.col <= a.end.col;
}

// Both corners lying inside the outer rectangle puts the whole rectangle inside it.
bool inside(const RangeRef& outer, const RangeRef& r) { return outer.contains(r.start) && outer.contains(r.end); }

}  // namespace

std::optional<std::pair<Workbook, RangeRef>> combine_ranges(const Workbook& book, size_t sheet,
                                                            std::span<const RangeRef> ranges) {
  if (ranges.empty()) return std::nullopt;
  const RangeRef& first = ranges.front();
  // Ranges that all share the same rows are packed side by side; failing that, ranges that all
  // share the same columns are stacked. A single range counts as side by side.
  const bool side = std::all_of(ranges.begin(), ranges.end(), [&](const RangeRef& r) {
    return r.start.row == first.start.row && r.end.row == first.end.row;
  });
  const bool stacked = !side && std::all_of(ranges.begin(), ranges.end(), [&](const RangeRef& r) {
    return r.start.col == first.start.col && r.end.col == first.end.col;
  });
  if (!side && !stacked) return std::nullopt;
  std::vector<RangeRef> sorted(ranges.begin(), ranges.end());
  std::stable_sort(sorted.begin(), sorted.end(), [&](const RangeRef& a, const RangeRef& b) {
    return side ? a.start.col < b.start.col : a.start.row < b.start.row;
  });
  // The ranges share the other axis and are sorted by start, so any overlap also overlaps the next
  // range; checking neighbours finds every overlap.
  for (size_t i = 0; i + 1 < sorted.size(); ++i) {
    if (intersects(sorted[i], sorted[i + 1])) return std::nullopt;
  }
  uint64_t length = 0;  // summed widths (side by side) or heights (stacked)
  for (const RangeRef& r : sorted) length += side ? r.cols() : r.rows();
  // The sum is 64-bit, so it cannot wrap before this check.
  if (length > UINT32_MAX) return std::nullopt;
  const CellRef top_left = sorted.front().start;
  // The packed block keeps the first range's start and closes any gaps between ranges. Example:
  // B1:C5 and E1:E5 side by side give a length of 3 and the block {0,1}-{4,3}, that is B1:D5.
  const uint64_t last_row = side ? uint64_t(first.end.row) : uint64_t(top_left.row) + length - 1;
  const uint64_t last_col = side ? uint64_t(top_left.col) + length - 1 : uint64_t(first.end.col);
  if (last_row > kLastRow || last_col > kLastCol) return std::nullopt;
  const Sheet* src = book.sheet(sheet);
  if (!src) return std::nullopt;
  const RangeRef block{top_left, {uint32_t(last_row), uint32_t(last_col)}};

  // The result is built in a copy. Every read below goes through src, which comes from `book`, and
  // every write goes through dst.
  Workbook out = book;
  Sheet& dst = *out.sheet_mut(sheet);
  // The block is cleared first of its cells, spill values and ranges, comments, and any merge that
  // touches it. The line entries over its span are cleared too, on the packing axis only: rows
  // when stacked, columns when side by side.
  dst.take_range(block);
  take_in_rect(dst.spill_values, block);
  take_in_rect(dst.spill_ranges, block);
  take_in_rect(dst.comments, block);
  std::erase_if(dst.merges, [&](const RangeRef& m) { return intersects(m, block); });
  LineMap& lines = stacked ? dst.rows : dst.cols;
  const uint32_t lo = stacked ? block.start.row : block.start.col;
  const uint32_t hi = stacked ? block.end.row : block.end.col;
  lines.erase(lines.lower_bound(lo), lines.upper_bound(hi));

  // The first free row (stacked) or column (side by side) inside the block.
  uint64_t running = stacked ? block.start.row : block.start.col;
  for (const RangeRef& r : sorted) {
    // Only the packing axis moves; the other axis keeps its place, since every range shares it.
    const int64_t dr = stacked ? int64_t(running) - int64_t(r.start.row) : 0;
    const int64_t dc = side ? int64_t(running) - int64_t(r.start.col) : 0;
    auto target = [&](CellRef c) -> std::optional<CellRef> {
      const int64_t row = int64_t(c.row) + dr, col = int64_t(c.col) + dc;
      if (row < 0 || row > int64_t(kLastRow) || col < 0 || col > int64_t(kLastCol)) return std::nullopt;
      return CellRef{uint32_t(row), uint32_t(col)};
    };
    // Only stored cells are visited, so empty source positions stay cleared in the block. Each
    // cell is written from the value src reads there and its stored style.
    for (CellEntry e : src->cells.iter_range(r)) {
      auto at = target({e.row, e.col});
      if (!at) continue;
      dst.set_cell(at->row, at->col, Cell(src->cell_value(e.row, e.col), e.cell.style));
      if (auto pic = src->cell_pictures.find({e.row, e.col}); pic != src->cell_pictures.end()) {
        dst.cell_pictures[*at] = pic->second;
      }
    }
    // Walks comments from r.start until past r's last row. Comments in those rows but outside r's
    // columns are skipped.
    for (auto it = src->comments.lower_bound(r.start); it != src->comments.end() && it->first.row <= r.end.row;
         ++it) {
      if (!r.contains(it->first)) continue;
      if (auto at = target(it->first)) dst.comments[*at] = it->second;
    }
    // Only merges lying wholly inside r are carried over, moved along with r's cells.
    for (const RangeRef& m : src->merges) {
      if (!inside(r, m)) continue;
      auto a = target(m.start), b = target(m.end);
      if (a && b) dst.merges.push_back({*a, *b});
    }
    const LineMap& from = stacked ? src->rows : src->cols;
    const uint32_t from_lo = stacked ? r.start.row : r.start.col;
    const uint32_t from_hi = stacked ? r.end.row : r.end.col;
    const int64_t shift = stacked ? dr : dc;
    // Line entries in r's span move by the same shift as its cells.
    for (auto it = from.lower_bound(from_lo); it != from.end() && it->first <= from_hi; ++it) {
      lines[uint32_t(int64_t(it->first) + shift)] = it->second;
    }
    // Clamped so the position stays within 32 bits.
    running = std::min<uint64_t>(running + (stacked ? r.rows() : r.cols()), UINT32_MAX);
  }
  return std::pair{std::move(out), block};
}

}  // namespace tabryn::clipboard
