// The tests a spilling array result relies on: whether the cells of its rectangle are free, and the values that
// arrays of the current pass (not yet written back) show inside a rectangle that a formula reads.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "tabryn/calc/cell_containers.h"
#include "tabryn/core/cell_ref.h"
#include "tabryn/core/value.h"
#include "tabryn/model/cell_store.h"

namespace tabryn::calc {

// The rectangle an anchor's array covers: (top, left) is the anchor; bottom and right are within the sheet.
struct SpillRect {
  uint64_t sheet = 0;
  uint32_t top = 0;
  uint32_t left = 0;
  uint32_t bottom = 0;
  uint32_t right = 0;
};

// True when a stored cell of the rectangle other than the anchor has a value or a formula. Walks the stored
// cells only (band, row, column), so the cost follows the stored cells, not the area.
bool spill_area_occupied(const CellStore& cells, const SpillRect& rect, uint32_t anchor_row, uint32_t anchor_col);

// True when some position of the rectangle other than the anchor is occupied in the store or shows a value of
// another spill (an entry of the sheet's spill-values map).
bool spill_target_blocked(const CellStore& cells, const std::map<CellRef, Value>& spill_values, const SpillRect& rect,
                          uint32_t anchor_row, uint32_t anchor_col);

// A value that a pending array shows inside a read rectangle, at its row-major index within that rectangle.
struct PendingSpillItem {
  uint64_t index = 0;
  Value value;
};

// The items of every array result of the pass anchored on `sheet` that fall inside rows top..bottom and
// columns left..right of a rectangle `width` columns wide; each anchor's own cell is skipped.
std::vector<PendingSpillItem> pending_spill_items(const CellMap<std::shared_ptr<const Array>>& arrays, uint64_t sheet,
                                                  uint32_t top, uint32_t left, uint32_t bottom, uint32_t right,
                                                  uint64_t width);

}  // namespace tabryn::calc
