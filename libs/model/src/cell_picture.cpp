// Pictures placed in cells, kept in step with the cells under them: a position holding a picture
// holds a cell whose value is #VALUE!, and writing anything else there through these operations
// removes the picture first.
#include "tabryn/model/sheet.h"

namespace tabryn {

void Sheet::set_cell_picture(uint32_t row, uint32_t col, std::shared_ptr<const CellPicture> picture) {
  // The style is read before anything at the position changes.
  const uint32_t style = effective_style(row, col);
  cells.set(row, col, Cell(Value::error(CellError::Value), style));
  // Readers dereference every entry, so a missing picture is never stored.
  if (picture) {
    cell_pictures.insert_or_assign(CellRef{row, col}, std::move(picture));
  } else {
    cell_pictures.erase(CellRef{row, col});
  }
}

void Sheet::set_value(uint32_t row, uint32_t col, Value value) {
  const uint32_t style = effective_style(row, col);
  cell_pictures.erase(CellRef{row, col});
  cells.set(row, col, Cell(std::move(value), style));
}

std::optional<Cell> Sheet::take_cell(uint32_t row, uint32_t col) {
  cell_pictures.erase(CellRef{row, col});
  return cells.remove(row, col);
}

std::vector<TakenCell> Sheet::take_range(const RangeRef& range) {
  // The map is ordered by row, then column: only the keys from the range's first row to its last
  // row need looking at, and of those only the ones inside its columns go.
  auto it = cell_pictures.lower_bound(CellRef{range.start.row, 0});
  while (it != cell_pictures.end() && it->first.row <= range.end.row) {
    if (range.contains(it->first)) {
      it = cell_pictures.erase(it);
    } else {
      ++it;
    }
  }
  return cells.take_range(range);
}

}  // namespace tabryn
