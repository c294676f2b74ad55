// Sheet-level operations the selection, navigation and data commands share: the current region of a
// cell, the cell a Ctrl+arrow jump reaches, the growth of ranges over merged areas and the A1 text
// of a list of ranges. All read the sheet only and never fail.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tabryn/core/cell_ref.h"

namespace tabryn {

struct Sheet;

// The block of filled cells around (row, col), one ring at a time (diagonal neighbours count). A
// position is filled here when its stored cell has a value or a formula (whatever its value), or when
// the spill map has an entry there. An isolated cell gives itself.
RangeRef current_region(const Sheet& sheet, uint32_t row, uint32_t col);

// The cell a jump from (row, col) in the direction (dr, dc) (each -1, 0 or +1) reaches: the end of
// the block when the start and its neighbour both show values, else the next cell showing a value,
// else the sheet's edge. The search never walks past the used range, so a jump across an empty part
// of the sheet costs a handful of probes.
std::pair<uint32_t, uint32_t> data_edge(const Sheet& sheet, uint32_t row, uint32_t col, int dr, int dc);

// Grows each range in place until no merged area overlaps it without lying inside it; the list keeps
// its length and order.
void expand_to_merges(std::vector<RangeRef>& ranges, const Sheet& sheet);

// The ranges' A1 texts joined by "," ("A1:B2,D4"); the empty text for no range.
std::string join_a1(std::span<const RangeRef> ranges);

}  // namespace tabryn
