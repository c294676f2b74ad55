// The working state of one commit: a copy of the workbook (sheets shared until written), the cells
// and rows the edit touched, the selection copy and the two flags that steer the commit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <utility>
#include <vector>

#include "tabryn/core/cell_ref.h"
#include "tabryn/engine/cmd_error.h"
#include "tabryn/engine/selection.h"
#include "tabryn/model/workbook.h"

namespace tabryn {

// A cell whose content an edit wrote; the sheet index refers to the workbook after the edit.
struct ChangedCell {
  size_t sheet = 0;
  uint32_t row = 0;
  uint32_t col = 0;
  bool operator==(const ChangedCell&) const = default;
};

// A rectangle an edit rewrote as a whole (sorts, duplicate removal): the commit treats it as if
// every one of its cells were listed among the changed cells, without a million entries to walk.
struct ChangedBlock {
  size_t sheet = 0;
  RangeRef range;
  bool operator==(const ChangedBlock&) const = default;
};

struct EditTx {
  Workbook book;                                   // the working copy
  std::vector<ChangedCell> changed;                // every written cell, in order, duplicates allowed
  std::vector<ChangedBlock> changed_blocks;        // rectangles written whole, as if listed in `changed`
  std::vector<std::pair<size_t, uint32_t>> rows;   // further rows to refit (sheet, row)
  Selection& selection;                            // copy of the document's selection
  bool structural = false;                         // full recalculation, no partial-array check
  bool skip_protection = false;                    // no protected-sheet check

  EditTx(Workbook b, Selection& sel) : book(std::move(b)), selection(sel) {}
  EditTx(const EditTx&) = delete;
  EditTx& operator=(const EditTx&) = delete;

  // The sheet at `index` for writing (copied first while shared); "no such sheet" past the end.
  std::expected<Sheet*, CmdError> sheet_mut(size_t index);

  // The cells of `changed` and of `changed_blocks` together (duplicates counted).
  uint64_t changed_count() const;

  // Keeps table column names and header cells in step after the edit: renames columns whose header
  // text changed, rewrites the structured references that name them and marks the edit structural
  // when a name really changed. Never fails.
  void finish();
};

}  // namespace tabryn
