// The recalculation seam: the engine's cell lists become the calculation library's cell keys.
#include "recalc_bridge.h"

#include <vector>

#include "tabryn/calc/dep_graph.h"
#include "tabryn/calc/recalc.h"

namespace tabryn::recalc {

void recalc_all(CalcState& state, Workbook& book) { calc::recalc_all(state, book); }

// One key per entry, in order, with duplicates kept.
void recalc_changed(CalcState& state, Workbook& book, std::span<const ChangedCell> changed) {
  std::vector<calc::CellKey> keys;
  keys.reserve(changed.size());
  for (const auto& c : changed) keys.push_back(calc::CellKey{c.sheet, c.row, c.col});
  calc::recalc_changed(state, book, keys);
}

void recalc_changed(CalcState& state, Workbook& book, std::span<const ChangedCell> changed,
                    std::span<const ChangedBlock> blocks) {
  // Without blocks this is the cell-only path. Without cells, blocks go as rectangles, so a large
  // block is never expanded.
  if (blocks.empty()) return recalc_changed(state, book, changed);
  if (changed.empty()) {
    std::vector<calc::ChangedRect> rects;
    rects.reserve(blocks.size());
    for (const ChangedBlock& b : blocks) rects.push_back(calc::ChangedRect{b.sheet, b.range});
    return calc::recalc_changed_rects(state, book, rects);
  }
  // Cells and blocks together are one wave of cells.
  std::vector<calc::CellKey> keys;
  keys.reserve(changed.size());
  for (const auto& c : changed) keys.push_back(calc::CellKey{c.sheet, c.row, c.col});
  for (const ChangedBlock& b : blocks) {
    // Bounds are inclusive, so a block from row 0 to 2 and column 0 to 1 adds 6 keys. Rows and
    // columns are narrowed to uint32_t.
    for (uint64_t r = b.range.start.row; r <= b.range.end.row; ++r) {
      for (uint64_t c = b.range.start.col; c <= b.range.end.col; ++c) {
        keys.push_back(calc::CellKey{b.sheet, uint32_t(r), uint32_t(c)});
      }
    }
  }
  calc::recalc_changed(state, book, keys);
}

// Only the graph is rebuilt; no formula is computed here.
void rebuild_graph(CalcState& state, const Workbook& book) { calc::DepGraph::rebuild(state, book); }

}  // namespace tabryn::recalc
