// The one seam between the engine and the recalculation entry points of the calculation library.
// Every recalculation the engine asks for goes through these functions, so the engine never names
// the calculation library's graph or passes directly.
#pragma once

#include <span>

#include "tabryn/calc/calc_state.h"
#include "tabryn/engine/edit_tx.h"
#include "tabryn/model/workbook.h"

namespace tabryn {

// The calculation state of one document: the dependency graph, the fixed clock and the random state.
struct CalcState : calc::CalcState {};

namespace recalc {

// Rebuilds the dependency graph and computes every formula of `book` (document creation, full
// recalculation after a structural edit).
void recalc_all(CalcState& state, Workbook& book);
// Re-registers the changed cells and computes what depends on them.
void recalc_changed(CalcState& state, Workbook& book, std::span<const ChangedCell> changed);
// The same over the changed cells and every cell of the changed blocks; blocks without formulas are
// handled as rectangles, not cell by cell.
void recalc_changed(CalcState& state, Workbook& book, std::span<const ChangedCell> changed,
                    std::span<const ChangedBlock> blocks);
// Rebuilds the dependency graph from `book` without computing (after undo, redo and recovery).
void rebuild_graph(CalcState& state, const Workbook& book);

}  // namespace recalc
}  // namespace tabryn
