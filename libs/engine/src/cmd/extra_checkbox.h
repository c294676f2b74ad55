// The checkbox-cell test and the cell list of a selection, shared by the checkbox commands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tabryn/core/cell_ref.h"
#include "tabryn/engine/selection.h"
#include "tabryn/model/workbook.h"

namespace tabryn::cmd::extra {

// The most cells one range of "insert.checkbox" may cover, and the most cells of each selected range
// that "cell.toggleCheckbox" visits.
inline constexpr uint64_t kMaxCheckboxCells = 100'000;

// The cell's effective style (its own, else its row's, else its column's) has the number format
// "checkbox", exactly. False past the last sheet.
bool is_checkbox_cell(const Workbook& book, size_t sheet, uint32_t row, uint32_t col);

// The cells of the selected ranges, range after range, each row by row from the top and left to
// right, at most kMaxCheckboxCells of each range.
std::vector<CellRef> selection_cells(const Selection& selection);

}  // namespace tabryn::cmd::extra
