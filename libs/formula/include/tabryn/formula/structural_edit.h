// One structural change of a sheet (rows or columns inserted or deleted, cells inserted, deleted or
// moved), described once and applied to every reference that points at the sheet.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "tabryn/core/cell_ref.h"

namespace tabryn {

enum class Axis : uint8_t { Rows, Cols };

struct StructuralEdit {
  // `count` new rows (columns) inserted before row (column) `index`.
  struct Insert {
    uint32_t index = 0;
    uint32_t count = 0;
    Axis axis = Axis::Rows;
  };
  // Rows (columns) index .. index + count - 1 deleted; a block running past the sheet end deletes to it.
  struct Delete {
    uint32_t index = 0;
    uint32_t count = 0;
    Axis axis = Axis::Rows;
  };
  // The block `source` moved so that its top-left cell lands on `target`, on the same sheet.
  struct Move {
    RangeRef source;
    CellRef target;
  };
  // Blank cells inserted at `area`; existing cells move down (Axis::Rows) or right (Axis::Cols).
  struct InsertCells {
    RangeRef area;
    Axis shift = Axis::Rows;
  };
  // The cells of `area` deleted; cells below move up (Axis::Rows) or those to the right move left.
  struct DeleteCells {
    RangeRef area;
    Axis shift = Axis::Rows;
  };
  // The block `source` moved to the sheet named `sheet`, its top-left cell landing on `target`.
  struct MoveToSheet {
    std::string sheet;
    RangeRef source;
    CellRef target;
  };

  using Kind = std::variant<Insert, Delete, Move, InsertCells, DeleteCells, MoveToSheet>;
  Kind kind;

  StructuralEdit(Insert e) : kind(e) {}
  StructuralEdit(Delete e) : kind(e) {}
  StructuralEdit(Move e) : kind(e) {}
  StructuralEdit(InsertCells e) : kind(e) {}
  StructuralEdit(DeleteCells e) : kind(e) {}
  StructuralEdit(MoveToSheet e) : kind(std::move(e)) {}

  // A plain range of the edited sheet through the same rules as an area reference: the new range
  // (corners ordered), or nothing when the edit destroys it.
  std::optional<RangeRef> apply_to_range(const RangeRef& range) const;
};

}  // namespace tabryn
