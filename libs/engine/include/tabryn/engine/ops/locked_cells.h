// Whether a block holds a locked cell: a protected sheet lets rows and columns go only when none of
// their stored cells is locked.
#pragma once

#include "tabryn/model/cell_store.h"
#include "tabryn/model/style.h"

namespace tabryn::protection {

// True at the first stored cell whose style is locked; style indexes past the table read as its first
// style. Cells that are not stored are not examined.
bool any_locked_cell(CellRange cells, const StyleTable& styles);

}  // namespace tabryn::protection
