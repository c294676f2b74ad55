// The recalculation seam: the engine's cell lists become the calculation library's cell keys.
#include "recalc_bridge.h"

#include <vector>

#include "tabryn/calc/dep_graph.h"
#include "tabryn/calc/recalc.h"

namespace tabryn::recalc {

void recalc_all(CalcState& state, Workbook& book) { calc::recalc_all(state, book); }

void recalc_changed(CalcState& state, Workbook& book, std::span<const ChangedCell> changed) {
  std::vector<calc::CellKey> keys;
  keys.reserve(changed.size());
  for (const auto& c : changed) keys.push_back(calc::CellKey{c.sheet, c.row, c.col});
  calc::recalc_changed(state, book, keys);
}

void rebuild_graph(CalcState& state, const Workbook& book) { calc::DepGraph::rebuild(state, book); }

}  // namespace tabryn::recalc
