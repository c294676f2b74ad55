/*
 * Moves anchored objects and hyperlinks when rows or columns are inserted or deleted.
 * shift_coordinate maps one coordinate through an axis edit. shift_anchor uses it on an anchor's
 * top-left cell and, for anchors that also resize, on the far corner, then measures width and
 * height again against the sheet as it is after the edit. move_hyperlinks rebuilds the hyperlink
 * map through the formula reference adjuster and drops links whose cell was deleted.
 */
#include "tabryn/engine/ops/structural_anchors.h"

#include <algorithm>

#include "tabryn/formula/reference.h"
#include "tabryn/model/sheet.h"

namespace tabryn::sheet {

// Coordinates before the edit point never move. For a deletion with at 5 and count 3, coordinate 6
// falls inside the band and becomes `fallback`, while coordinate 9 becomes 6.
uint32_t shift_coordinate(const AxisEdit& edit, uint32_t coord, uint32_t fallback) noexcept {
  if (coord < edit.at) return coord;
  if (edit.insert) {
    // Saturate rather than wrap: an object pushed past the last line stays on it.
    const uint64_t moved = uint64_t(coord) + edit.count;
    return moved > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(moved);
  }
  // The sum is taken in 64 bits so that at plus count cannot wrap around.
  if (uint64_t(coord) < uint64_t(edit.at) + edit.count) return fallback;
  return coord - edit.count;
}

Anchor shift_anchor(const Sheet& after, const Anchor& anchor, const CornerCell& corner, const AxisEdit& edit) {
  if (anchor.mode == AnchorMode::Absolute) return anchor;
  Anchor out = anchor;
  if (edit.cols) {
    out.cell.col = shift_coordinate(edit, anchor.cell.col, edit.at);
  } else {
    out.cell.row = shift_coordinate(edit, anchor.cell.row, edit.at);
  }
  // MoveOnly anchors keep their stored size; only the resizing mode goes on to measure it again.
  if (anchor.mode == AnchorMode::MoveOnly) return out;

  uint32_t corner_col = corner.col;
  uint32_t corner_row = corner.row;
  if (edit.cols) {
    // A corner inside a deleted band falls back to the moved top-left line, so the size shrinks to
    // the offset difference within that line.
    corner_col = shift_coordinate(edit, corner.col, out.cell.col);
  } else {
    corner_row = shift_coordinate(edit, corner.row, out.cell.row);
  }
  // The new size is the corner's absolute position minus the top-left's absolute position, both
  // read from the sheet after the edit; a negative result is clamped to zero.
  const double w = after.col_offset(corner_col) + double(corner.x) - (after.col_offset(out.cell.col) + double(out.dx));
  const double h = after.row_offset(corner_row) + double(corner.y) - (after.row_offset(out.cell.row) + double(out.dy));
  out.width = static_cast<float>(std::max(0.0, w));
  out.height = static_cast<float>(std::max(0.0, h));
  return out;
}

std::optional<std::pair<CellRef, Hyperlink>> move_hyperlink(std::pair<CellRef, Hyperlink> entry,
                                                            const StructuralEdit& edit) {
  const CellAddr at{entry.first.row, entry.first.col, false, false};
  // The link's cell is treated as a relative reference. An empty result means the edit deleted the
  // cell, and the link is dropped.
  auto moved = Reference::cell(at).adjust(edit);
  if (!moved) return std::nullopt;
  entry.first = CellRef{moved->first.row, moved->first.col};
  return entry;
}

std::map<CellRef, Hyperlink> move_hyperlinks(std::map<CellRef, Hyperlink> links, const StructuralEdit& edit) {
  std::map<CellRef, Hyperlink> out;
  for (auto& node : links) {
    auto moved = move_hyperlink({node.first, std::move(node.second)}, edit);
    // If two links land on the same cell, the one later in map order replaces the earlier one.
    if (moved) out.insert_or_assign(moved->first, std::move(moved->second));
  }
  return out;
}

}  // namespace tabryn::sheet
