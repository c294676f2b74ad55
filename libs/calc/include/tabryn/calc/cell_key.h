// The fixed-width records that name cells and referenced rectangles inside the calculation engine, each with
// one total order (lexicographic over its fields, unsigned), and the sort and search every sorted list uses.
#pragma once

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tabryn/core/cell_ref.h"

namespace tabryn::calc {

// One cell of the workbook: sheet index, then row, then column. Z1 sorts before A2; every cell of sheet 0
// before any cell of sheet 1.
struct CellKey {
  uint64_t sheet = 0;
  uint32_t row = 0;
  uint32_t col = 0;
  auto operator<=>(const CellKey&) const = default;
};

// One referenced rectangle: by sheet, then the top-left cell in row order, then the bottom-right cell.
struct SheetRect {
  uint64_t sheet = 0;
  RangeRef range;

  bool operator==(const SheetRect& o) const = default;
  std::strong_ordering operator<=>(const SheetRect& o) const noexcept {
    if (auto c = sheet <=> o.sheet; c != 0) return c;
    if (auto c = range.start <=> o.range.start; c != 0) return c;
    return range.end <=> o.range.end;
  }
  bool is_single_cell() const noexcept { return range.start == range.end; }
};

// A referenced rectangle narrowed to one of its columns.
struct ColumnSpan {
  uint64_t sheet = 0;
  uint32_t col = 0;
  uint32_t start_row = 0;
  uint32_t end_row = 0;
  auto operator<=>(const ColumnSpan&) const = default;
};

// Entry of the interval index of one (sheet, column): rows start_row..end_row are read by `formula`.
struct ColumnEntry {
  uint32_t start_row = 0;
  uint32_t end_row = 0;
  CellKey formula;
  auto operator<=>(const ColumnEntry&) const = default;
};

// Entry of the wide-rectangle index of one sheet; both row bounds come before both column bounds.
struct RectEntry {
  uint32_t start_row = 0;
  uint32_t end_row = 0;
  uint32_t start_col = 0;
  uint32_t end_col = 0;
  CellKey formula;
  auto operator<=>(const RectEntry&) const = default;
};

// Sorts ascending and removes every element equal to its predecessor: the result is strictly increasing.
// The orders are total and equal records are identical, so any correct sort serves.
template <class T>
void sort_dedup(std::vector<T>& v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

// The position of the element equal to `probe` in a sorted, deduplicated list, or nothing.
template <class T>
std::optional<size_t> find_sorted(std::span<const T> sorted, const T& probe) {
  auto it = std::lower_bound(sorted.begin(), sorted.end(), probe);
  if (it == sorted.end() || !(*it == probe)) return std::nullopt;
  return static_cast<size_t>(it - sorted.begin());
}

// A rectangle of at most this many columns is indexed column by column; a wider one as a whole.
inline constexpr uint32_t kMaxColumnSpanWidth = 64;

// A formula's references split for the dependency graph: single cells, one span per column of rectangles up
// to kMaxColumnSpanWidth columns wide, and the wider rectangles; each list sorted and deduplicated.
struct SplitRects {
  std::vector<CellKey> cells;
  std::vector<ColumnSpan> spans;
  std::vector<SheetRect> wide;
};
SplitRects split_rects(std::span<const SheetRect> rects);

}  // namespace tabryn::calc
