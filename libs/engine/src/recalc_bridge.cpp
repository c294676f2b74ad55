// The recalculation seam. The calculation library does not yet expose its full and incremental
// recalculation, so these bodies do the least that keeps every caller correct: values already in
// the workbook stay as they are and nothing is evaluated. The recalculation work replaces them with
// calls of its entry points and gives CalcState its graph; no caller changes.
#include "recalc_bridge.h"

namespace tabryn::recalc {

void recalc_all(CalcState& /*state*/, Workbook& /*book*/) {}

void recalc_changed(CalcState& /*state*/, Workbook& /*book*/, std::span<const ChangedCell> /*changed*/) {}

void rebuild_graph(CalcState& /*state*/, const Workbook& /*book*/) {}

}  // namespace tabryn::recalc
