// The evaluation pass: evaluates a list of formula cells against the workbook in waves and writes the results
// back. A wave evaluates its cells in ascending cell order (precedents on demand), iterates circular
// references when iterative calculation is on, writes changed values and spills; the formulas that a changed
// spill affects, with their dependents, form the next wave (at most 8 waves).
#pragma once

#include <cstdint>
#include <vector>

#include "tabryn/calc/calc_state.h"
#include "tabryn/calc/cell_key.h"

namespace tabryn {
struct Workbook;
}

namespace tabryn::calc {

// The most waves one pass runs.
inline constexpr int kMaxWaves = 8;
// The bound on the cell evaluations of iterative calculation: the pass limit shrinks as the number of cyclic
// formulas grows.
inline constexpr uint64_t kIterationBudget = 10'000'000;

// Evaluates the cells of `first_wave` (duplicates and non-formula cells allowed; formulas whose text does not
// parse are skipped and keep their stored value) and every later wave. Writes the values and spills into
// `wb`, and the cycles met, the evaluated count and the advanced random state of the last wave into `state`.
// With TABRYN_PROFILE set, per-wave timings go to standard error.
void run_evaluation(CalcState& state, Workbook& wb, std::vector<CellKey> first_wave);

}  // namespace tabryn::calc
