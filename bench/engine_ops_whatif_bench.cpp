// What-if evaluation cost on a large workbook: each evaluation must copy only the written band,
// not the sheet, so its cost stays flat as the sheet grows. Also the forecast and solver list
// builders over large inputs.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstdio>

#include "tabryn/engine/ops/cell_lists.h"
#include "tabryn/engine/ops/whatif.h"
#include "tabryn/model/workbook.h"
#include "bench_support.h"

namespace tabryn {
namespace {

using bench::check;

// Builds ten columns with the number r + c in each row and no header; for example, row 5, column 3
// holds 8.
Workbook numbers_book(uint32_t rows) {
  Workbook wb = Workbook::make();
  Sheet* s = wb.sheet_mut(0);
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t c = 0; c < 10; ++c) s->set_cell(r, c, Cell(Value::number(r + c)));
  }
  return wb;
}

void BM_WhatIfEvaluation(benchmark::State& state) {
  const uint32_t rows = static_cast<uint32_t>(state.range(0));
  // Built once, so only the evaluation inside the loop is timed.
  WhatIfContext ctx = WhatIfContext::from_workbook(numbers_book(rows));
  const WhatIfRecalc none;
  // The first output is the same cell the input writes, so it must echo the written value; the
  // second output must stay 0.
  const std::vector<WhatIfOutput> outs = {{0, rows / 2, 3}, {0, 0, 0}};
  double x = 0;
  for (auto _ : state) {
    // Uses a new value each iteration, so the check proves that the value just written, not a
    // stale one, is read back.
    const std::vector<WhatIfInput> in = {{0, rows / 2, 3, Value::number(x)}};
    auto v = whatif::recalc_with_inputs_using(ctx, in, outs, none);
    check(v[0].as_number() == x && v[1].as_number() == 0, "what-if outputs");
    x += 1;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WhatIfEvaluation)->Arg(1'000)->Arg(100'000);

void BM_SolverCellsAndDedup(benchmark::State& state) {
  // Covers rows 0 to n − 1 and columns 0 to 9, which is 10 × n cells.
  const RangeRef r{{0, 0}, {static_cast<uint32_t>(state.range(0)) - 1, 9}};
  for (auto _ : state) {
    auto cells = *solver::cells_of_range(r);
    // Appends a copy of the first half, giving 15 × n cells of which 5 × n are duplicates.
    // Deduplication must leave 10 × n, and 15 per row is the item count reported below.
    cells.insert(cells.end(), cells.begin(), cells.begin() + cells.size() / 2);
    auto unique = solver::dedup_cells(std::move(cells));
    check(unique.size() == r.rows() * 10, "dedup size");
    benchmark::DoNotOptimize(unique.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * 15);
}
BENCHMARK(BM_SolverCellsAndDedup)->Arg(10'000)->Arg(100'000);

void BM_MonthlyTimeline(benchmark::State& state) {
  const forecast::Timeline t{forecast::Timeline::Kind::Monthly, 45322, 0, 1, 0};
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    // Asks for n points and expects exactly n back.
    auto pts = forecast::timeline_points(t, 1, n);
    check(pts && pts->size() == n, "timeline size");
    benchmark::DoNotOptimize(pts->data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MonthlyTimeline)->Arg(10'000);

}  // namespace
}  // namespace tabryn

BENCHMARK_MAIN();
