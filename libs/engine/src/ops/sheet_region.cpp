// Current region, data edge, merged-area growth and range lists.
#include "tabryn/engine/ops/sheet_region.h"

#include <algorithm>

#include "tabryn/model/sheet.h"

namespace tabryn {

namespace {

// Walks the spill entries in key order from (r1, c1) and stops at the first entry whose row passes
// r2. Entries in between whose column lies outside c1..c2 are skipped rather than ending the scan.
bool spill_in_rect(const Sheet& sheet, uint32_t r1, uint32_t c1, uint32_t r2, uint32_t c2) {
  if (sheet.spill_values.empty()) return false;
  for (auto it = sheet.spill_values.lower_bound(CellRef{r1, c1}); it != sheet.spill_values.end(); ++it) {
    if (it->first.row > r2) break;
    if (it->first.col >= c1 && it->first.col <= c2) return true;
  }
  return false;
}

// Some position of row `row` in columns lo..hi holds a value, a formula or a spill entry.
bool row_filled(const Sheet& sheet, uint32_t row, uint32_t lo, uint32_t hi) {
  for (const CellSlot& c : sheet.cells.row_range(row, lo, hi)) {
    if (c.is_occupied()) return true;
  }
  return spill_in_rect(sheet, row, lo, row, hi);
}

// Column counterpart of row_filled: checks column col over rows lo..hi, then checks the spill
// entries in that strip.
bool col_filled(const Sheet& sheet, uint32_t col, uint32_t lo, uint32_t hi) {
  for (const CellEntry& e : sheet.cells.iter_range({{lo, col}, {hi, col}})) {
    if (e.cell.is_occupied()) return true;
  }
  return spill_in_rect(sheet, lo, col, hi, col);
}

bool value_filled(const Sheet& sheet, int64_t row, int64_t col) {
  return !sheet.cell_value(uint32_t(row), uint32_t(col)).is_empty();
}

// Takes signed coordinates, so a step past row or column 0 counts as outside instead of wrapping
// around.
bool inside(int64_t row, int64_t col) { return row >= 0 && row <= kLastRow && col >= 0 && col <= kLastCol; }

// Ranges are inclusive, so two ranges that share only one border cell still overlap.
bool overlaps(const RangeRef& a, const RangeRef& b) {
  return a.start.row <= b.end.row && a.end.row >= b.start.row && a.start.col <= b.end.col && a.end.col >= b.start.col;
}

}  // namespace

// Grows a rectangle outward from one cell. Rows are added while the neighbouring row has content
// in the columns widened by one on each side, so diagonal contact counts. Columns are then added
// the same way. Example: (5,5) with only (4,6) filled gives r1=4, then c2=6, and the region
// (4,5):(5,6).
RangeRef current_region(const Sheet& sheet, uint32_t row, uint32_t col) {
  uint32_t r1 = row, r2 = row, c1 = col, c2 = col;
  while (true) {
    const uint32_t R1 = r1, R2 = r2, C1 = c1, C2 = c2;
    const uint32_t col_lo = C1 == 0 ? 0 : C1 - 1;
    const uint32_t col_hi = std::min(C2 + 1, kLastCol);
    while (r1 > 0 && row_filled(sheet, r1 - 1, col_lo, col_hi)) --r1;
    while (r2 < kLastRow && row_filled(sheet, r2 + 1, col_lo, col_hi)) ++r2;
    const uint32_t row_lo = r1 == 0 ? 0 : r1 - 1;
    const uint32_t row_hi = std::min(r2 + 1, kLastRow);
    while (c1 > 0 && col_filled(sheet, c1 - 1, row_lo, row_hi)) --c1;
    while (c2 < kLastCol && col_filled(sheet, c2 + 1, row_lo, row_hi)) ++c2;
    // A full round with no growth is the fixed point.
    if (r1 == R1 && r2 == R2 && c1 == C1 && c2 == C2) break;
  }
  return {{r1, c1}, {r2, c2}};
}

// When the start cell and the next cell both hold values, the walk follows them to the last one in
// the run. Otherwise it seeks the next value, or jumps to the sheet edge once it leaves the used
// range.
std::pair<uint32_t, uint32_t> data_edge(const Sheet& sheet, uint32_t row, uint32_t col, int dr, int dc) {
  const int64_t nr = int64_t(row) + dr, nc = int64_t(col) + dc;
  if ((dr == 0 && dc == 0) || !inside(nr, nc)) return {row, col};
  if (value_filled(sheet, row, col) && value_filled(sheet, nr, nc)) {
    int64_t r = nr, c = nc;
    while (inside(r + dr, c + dc) && value_filled(sheet, r + dr, c + dc)) {
      r += dr;
      c += dc;
    }
    return {uint32_t(r), uint32_t(c)};
  }
  const uint32_t edge_row = dr > 0 ? kLastRow : dr < 0 ? 0 : row;
  const uint32_t edge_col = dc > 0 ? kLastCol : dc < 0 ? 0 : col;
  const auto used = sheet.used_range();
  // With no used range, only the adjacent cell is tested.
  if (!used) {
    if (value_filled(sheet, nr, nc)) return {uint32_t(nr), uint32_t(nc)};
    return {edge_row, edge_col};
  }
  int64_t r = nr, c = nc;
  while (true) {
    if (value_filled(sheet, r, c)) return {uint32_t(r), uint32_t(c)};
    const bool beyond = (dr < 0 && r < used->start.row) || (dr > 0 && r > used->end.row) ||
                        (dc < 0 && c < used->start.col) || (dc > 0 && c > used->end.col);
    if (beyond) return {edge_row, edge_col};
    // At the sheet border, the walk stops on the last cell inside.
    if (!inside(r + dr, c + dc)) return {uint32_t(r), uint32_t(c)};
    r += dr;
    c += dc;
  }
}

// Repeats until no merge adds area, because a range enlarged by one merge can reach another merge.
// Each range grows on its own, so the results may overlap.
void expand_to_merges(std::vector<RangeRef>& ranges, const Sheet& sheet) {
  if (sheet.merges.empty()) return;
  for (RangeRef& r : ranges) {
    bool grew = true;
    while (grew) {
      grew = false;
      for (const RangeRef& m : sheet.merges) {
        if (!overlaps(r, m)) continue;
        const RangeRef joined{{std::min(r.start.row, m.start.row), std::min(r.start.col, m.start.col)},
                              {std::max(r.end.row, m.end.row), std::max(r.end.col, m.end.col)}};
        if (joined != r) {
          r = joined;
          grew = true;
        }
      }
    }
  }
}

// An empty span gives an empty string.
std::string join_a1(std::span<const RangeRef> ranges) {
  std::string out;
  for (const RangeRef& r : ranges) {
    if (!out.empty()) out += ',';
    out += r.fmt_a1();
  }
  return out;
}

}  // namespace tabryn
