// The calculation state a document keeps between recalculations: the dependency graph, the cycles met by the
// last evaluation, the random stream of RAND and its kin, and an optional fixed clock.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tabryn/calc/cell_key.h"
#include "tabryn/calc/dep_graph.h"
#include "tabryn/formula/expr.h"

namespace tabryn::calc {

// The random state of a new calculation state.
inline constexpr uint64_t kInitialRngState = 0x9E3779B97F4A7C15ull;

struct CalcState {
  // When present, NOW and TODAY see this serial date-time instead of the clock.
  std::optional<double> fixed_now;
  // The cells at which the last wave met a cycle while iterative calculation was off, one entry per
  // encounter. The status bar shows the first.
  std::vector<CellKey> circular;
  DepGraph graph;
  uint64_t rng_state = kInitialRngState;
  // Formula cells evaluated by the last wave.
  uint64_t evaluated_count = 0;
  // Each sheet's used range as the last evaluation saw it (by sheet index), kept while some formula reads an
  // area that reading cuts to the used range; a change sends those formulas back to evaluation.
  std::vector<std::optional<RangeRef>> used_ranges;
  // Trees the graph rebuild of a full recalculation parsed for formulas held as text only (as files give
  // them), handed to the evaluation that follows so each text is parsed once; emptied by it.
  CellMap<ExprPtr> parsed_trees;
};

}  // namespace tabryn::calc
