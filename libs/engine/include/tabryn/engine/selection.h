// What is selected in a document: its rectangles, the active cell and the anchor.
#pragma once

#include <vector>

#include "tabryn/core/cell_ref.h"

namespace tabryn {

struct Selection {
  std::vector<RangeRef> ranges;  // in the order added; the last is the most recent
  CellRef active;
  CellRef anchor;

  // One range covering just `c`, with `c` active and anchor.
  static Selection at(CellRef c) { return {{RangeRef::cell(c)}, c, c}; }
  // The same for the cell at (row, col).
  static Selection single_cell(uint32_t row, uint32_t col) { return at(CellRef{row, col}); }
  bool operator==(const Selection&) const = default;
};

}  // namespace tabryn
