// Spill-area scans over a sheet of a million stored cells, and the pending-spill overlay; each run checks its
// answer.
#include <benchmark/benchmark.h>

#include "tabryn/calc/spill_scan.h"

namespace {

using namespace tabryn;
using namespace tabryn::calc;

const CellStore& store() {
  static const CellStore cells = [] {
    CellStore s;
    for (uint32_t r = 0; r < 1'000'000; ++r) s.set(r, 0, Cell(Value::number(r)));
    return s;
  }();
  return cells;
}

// A spill down column B beside a million filled cells in column A: free, so every band is walked.
void BM_SpillAreaOccupiedFree(benchmark::State& state) {
  const CellStore& cells = store();
  const SpillRect rect{0, 0, 1, 999'999, 1};
  for (auto _ : state) {
    const bool blocked = spill_area_occupied(cells, rect, 0, 1);
    if (blocked) state.SkipWithError("wrongly blocked");
    benchmark::DoNotOptimize(blocked);
  }
  state.SetItemsProcessed(state.iterations() * 1'000'000);
}
BENCHMARK(BM_SpillAreaOccupiedFree)->Unit(benchmark::kMillisecond);

// The write-back test visits every position; a 1,000 x 1,000 free rectangle away from the data.
void BM_SpillTargetBlockedFree(benchmark::State& state) {
  const CellStore& cells = store();
  const std::map<CellRef, Value> spills;
  const SpillRect rect{0, 0, 2, 999, 1001};
  for (auto _ : state) {
    const bool blocked = spill_target_blocked(cells, spills, rect, 0, 2);
    if (blocked) state.SkipWithError("wrongly blocked");
    benchmark::DoNotOptimize(blocked);
  }
  state.SetItemsProcessed(state.iterations() * 1'000'000);
}
BENCHMARK(BM_SpillTargetBlockedFree)->Unit(benchmark::kMillisecond);

void BM_PendingSpillItems(benchmark::State& state) {
  CellMap<std::shared_ptr<const Array>> arrays;
  for (uint32_t i = 0; i < 100; ++i) {
    Array a;
    a.rows = 100;
    a.cols = 100;
    a.data.assign(10'000, Value::number(i));
    arrays[CellKey{0, i * 100, 0}] = std::make_shared<const Array>(std::move(a));
  }
  for (auto _ : state) {
    const auto items = pending_spill_items(arrays, 0, 0, 0, 9'999, 49, 50);
    if (items.size() != 100 * (100 * 50 - 1)) state.SkipWithError("wrong item count");
    benchmark::DoNotOptimize(items);
  }
  state.SetItemsProcessed(state.iterations() * 1'000'000);
}
BENCHMARK(BM_PendingSpillItems)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
