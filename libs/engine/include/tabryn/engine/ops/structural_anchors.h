// How drawing objects and hyperlinks follow their cells when rows or columns are inserted, deleted
// or moved. The structural edit itself shifts the cells; these give one object's new place.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <utility>

#include "tabryn/core/cell_ref.h"
#include "tabryn/formula/structural_edit.h"
#include "tabryn/model/comment.h"
#include "tabryn/model/drawing.h"

namespace tabryn {

struct Sheet;

// One insertion or deletion of rows or columns.
struct AxisEdit {
  bool insert = true;  // false: a deletion
  uint32_t at = 0;     // first row or column inserted or deleted
  uint32_t count = 0;
  bool cols = false;   // columns change (true) or rows (false)
};

// The cell under a MoveAndSize object's bottom-right corner and the corner's offset inside it,
// located before the change.
struct CornerCell {
  uint32_t col = 0;
  uint32_t row = 0;
  float x = 0;
  float y = 0;
};

namespace sheet {

// One coordinate through the edit: an insertion moves coordinates at or after `at` by `count`; a
// deletion keeps those before the band, gives `fallback` for those inside it and moves the rest back.
uint32_t shift_coordinate(const AxisEdit& edit, uint32_t coord, uint32_t fallback) noexcept;

// The object's anchor after the edit. Absolute objects keep their anchor; MoveOnly objects move
// their cell only; MoveAndSize objects also move `corner` (a corner in a deleted band collapses onto
// the new top-left line) and take their size from `after`, the sheet's geometry after the change.
Anchor shift_anchor(const Sheet& after, const Anchor& anchor, const CornerCell& corner, const AxisEdit& edit);

// The hyperlink entry at its cell after the structural change, or nothing when its cell was deleted.
std::optional<std::pair<CellRef, Hyperlink>> move_hyperlink(std::pair<CellRef, Hyperlink> entry,
                                                            const StructuralEdit& edit);
// Every hyperlink through move_hyperlink, collected anew in cell order.
std::map<CellRef, Hyperlink> move_hyperlinks(std::map<CellRef, Hyperlink> links, const StructuralEdit& edit);

}  // namespace sheet

}  // namespace tabryn
