// The recalculation entry points the command framework calls: full recalculation, incremental recalculation
// over the cells one edit changed, and re-registration of every formula without evaluating (after undo, redo
// and structural pastes). They decide which formula cells to evaluate; the evaluation pass does the rest.
//
// Typical use by a document: `CalcState state; recalc_all(state, wb);` once, then after each edit
// `recalc_changed(state, wb, changed)` (or `recalc_all` after a structural edit), and `DepGraph::rebuild(state,
// wb)` after swapping in a stored workbook. Dependents and precedents for display come from
// `state.graph.dependents_sorted(cell)` and `state.graph.precedents_of(cell)`.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tabryn/calc/calc_state.h"
#include "tabryn/calc/cell_key.h"
#include "tabryn/core/cell_ref.h"

namespace tabryn {
struct Workbook;
struct Sheet;
struct Formula;
}

namespace tabryn::calc {

// How far up and to the left of a changed cell a #SPILL! anchor is looked for (rows and columns back).
inline constexpr uint32_t kSpillSearchWindow = 64;

// Full recalculation: rebuilds the graph, empties the spill maps of every sheet that has any, and evaluates
// every registered formula. A formula whose text does not parse shows #NAME?. Manual mode does not apply.
void recalc_all(CalcState& state, Workbook& wb);

// Incremental recalculation over the cells one edit changed (duplicates and cells of sheets that no longer
// exist allowed): re-registers them (a formula that does not parse is unregistered and shows #NAME?; a
// deleted anchor's spill goes), then evaluates their dirty closure with the anchors whose spills they touch,
// the #SPILL! anchors near them and every volatile formula. In Manual mode only the changed formula cells
// themselves are evaluated. With TABRYN_PROFILE set, writes "recalc: ..." to standard error.
void recalc_changed(CalcState& state, Workbook& wb, std::span<const CellKey> changed);

// A rectangle of one sheet that an edit rewrote as a whole (a sort, a duplicate removal).
struct ChangedRect {
  uint64_t sheet = 0;
  RangeRef range;
};

// recalc_changed over every cell of the rectangles, without listing the cells when no formula lies in
// any rectangle before or after the edit (and no spill is anchored there): then what those cells could
// start is found from each rectangle at once (the formulas reading it, the spills lying over it, the
// #SPILL! formulas above and left of it) and evaluated with what depends on it. The formulas whose
// inputs changed are evaluated as recalc_changed would; a #SPILL! formula farther up or left may be
// evaluated again besides. Otherwise the cells are listed and recalc_changed runs on them.
void recalc_changed_rects(CalcState& state, Workbook& wb, std::span<const ChangedRect> rects);

// Every formula cell to evaluate for the seeds: the registered seeds, the dependents of every seed, every
// volatile formula, and everything depending on those, transitively. No particular order.
std::vector<CellKey> dirty_closure(const CalcState& state, std::span<const CellKey> seeds);

// Registers one formula cell in the graph with the areas and volatility its tree yields (the held tree, or
// the text parsed anew). False, and nothing registered, when the text does not parse.
bool register_formula(DepGraph& graph, std::span<const std::shared_ptr<const Sheet>> sheets, const CellKey& cell,
                      const Formula& formula);

// The status bar's text for the first cycle met by the last wave ("Circular References: Sheet1!A1"), or
// nothing when there was none.
std::optional<std::string> circular_status(const CalcState& state, const Workbook& wb);

}  // namespace tabryn::calc
