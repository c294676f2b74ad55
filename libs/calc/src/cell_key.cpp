// Splitting a formula's references into the three lists of the dependency graph.
#include "tabryn/calc/cell_key.h"

namespace tabryn::calc {

SplitRects split_rects(std::span<const SheetRect> rects) {
  SplitRects out;
  for (const SheetRect& r : rects) {
    if (r.is_single_cell()) {
      out.cells.push_back({r.sheet, r.range.start.row, r.range.start.col});
    } else if (uint64_t(r.range.end.col) - r.range.start.col + 1 <= kMaxColumnSpanWidth) {
      for (uint32_t c = r.range.start.col; c <= r.range.end.col; ++c) {
        out.spans.push_back({r.sheet, c, r.range.start.row, r.range.end.row});
      }
    } else {
      out.wide.push_back(r);
    }
  }
  sort_dedup(out.cells);
  sort_dedup(out.spans);
  sort_dedup(out.wide);
  return out;
}

}  // namespace tabryn::calc
