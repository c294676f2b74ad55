// Spilling: an array result of two or more cells shows its first element in its own cell (the anchor) and
// spills the rest into the cells to its right and below, kept in the sheet's spill maps beside the cell store.
// This file holds when a spill is allowed, the write-back of spills after each wave, and the fitting of
// legacy array formulas to their rectangle.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tabryn/calc/cell_key.h"
#include "tabryn/calc/eval_run.h"
#include "tabryn/core/cell_ref.h"
#include "tabryn/core/value.h"

namespace tabryn {
struct Workbook;
struct Sheet;
}

namespace tabryn::calc {

class DepGraph;

// A legacy array formula over more cells than this gives #NUM!.
inline constexpr uint64_t kMaxFitCells = 16'000'000;

// The rectangle of an array of `rows` x `cols` anchored at (row, col): the far corner is (row + rows - 1,
// col + cols - 1) with the sums saturating at the largest u32 (so a result past the sheet's edge stays past
// it). With `zero_as_one` a dimension of 0 counts as 1; otherwise 0 - 1 is taken as it is (past the edge).
RangeRef spill_rect(uint32_t row, uint32_t col, uint64_t rows, uint64_t cols, bool zero_as_one) noexcept;
// The rectangle lies within the sheet's last row and column.
bool within_sheet(const RangeRef& r) noexcept;
// A merged range of the sheet overlaps the rectangle.
bool merge_overlaps(const Sheet& sheet, const RangeRef& r) noexcept;

// The spill test at evaluation of an anchor with an array result: blocked when the rectangle passes the
// sheet's edge, overlaps a merged range, the anchor lies in a table, a stored cell of it other than the
// anchor is occupied, or it covers a spilled value of another anchor that is not pending in this wave (the
// anchor's own previous spill never blocks it).
bool spill_blocked_at_eval(const Sheet& sheet, const CellKey& anchor, const Array& a, const PendingMap& pending);

// The spill rectangle the host reports for an anchor of the wave (EvalHost::spill_range), or nothing when the
// rectangle passes the edge, covers an occupied cell other than the anchor, or overlaps a merged range.
std::optional<RangeRef> spill_range_for(const Sheet& sheet, const CellKey& anchor, const Array& a);

// Writes the wave's spills into the sheets, for each cell of the sorted wave in order: the cell's old spill is
// cleared; its new array (if any) spills when nothing blocks it, else the stored cell shows #SPILL!. The
// formula cells that read a changed spill area, and those showing #SPILL! up and to the left of a spill that
// shrank or went, are appended to `next`. A spill rewritten unchanged (same rectangle, same values) changes
// nothing and adds nobody.
void write_back_spills(Workbook& wb, const DepGraph& graph, const ArrayMap& arrays, std::span<const CellKey> wave,
                       std::vector<CellKey>& next);

// Fits a legacy array formula's value to its rectangle of R x C cells: more than kMaxFitCells is #NUM!; one
// cell is the value's first element (or the scalar); otherwise an R x C array whose element (r, c) is the
// value's element there (a one-row or one-column value repeats; outside it #N/A), or the scalar everywhere.
Value fit_array_formula(const Value& v, const RangeRef& rect);

}  // namespace tabryn::calc
