// The analysis tool pack end to end (read, compute, place, commit): descriptive statistics of a
// million numbers, a regression of 62,500 rows on 16 X columns (the input limit's largest) and a histogram of a million numbers
// into 1,000 bins. Each run is undone (untimed) so every iteration starts from the same workbook.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "tabryn/engine/engine.h"
#include "tabryn/model/workbook.h"
#include "bench_support.h"

namespace tabryn {
namespace {

using bench::check;

// Column A: rows numbers; columns B..Q (with x_cols > 0): pseudo-random regressors, and column A then
// holds 1 + the sum of j * x_j plus a small deterministic wobble.
void load(Engine& e, uint32_t rows, uint32_t x_cols) {
  e.new_workbook();
  Workbook wb = *e.active_document()->book;
  Sheet* s = wb.sheet_mut(0);
  uint64_t seed = 12345;
  auto next = [&] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return double(seed >> 11) / double(1ull << 53);
  };
  for (uint32_t r = 0; r < rows; ++r) {
    double y = 1;
    for (uint32_t c = 1; c <= x_cols; ++c) {
      const double x = next() * 10;
      s->set_cell(r, c, Cell(Value::number(x)));
      y += c * x;
    }
    if (x_cols == 0) y = next() * 1000;
    s->set_cell(r, 0, Cell(Value::number(x_cols ? y + (next() - 0.5) * 1e-3 : y)));
  }
  e.active_document()->book = std::make_shared<const Workbook>(std::move(wb));
}

void run_tool(benchmark::State& state, Engine& e, const nlohmann::json& params, const char* what) {
  for (auto _ : state) {
    auto r = e.run_command("data.analysisToolPak", params);
    if (!r) std::fprintf(stderr, "%s\n", r.error().text().c_str());
    check(r.has_value(), what);
    state.PauseTiming();
    check(e.active_document()->book->sheets.size() == 2, "report sheet");
    check(e.run_command("edit.undo", nlohmann::json::object()).has_value(), "undo");
    state.ResumeTiming();
  }
}

std::string column_a(uint32_t rows) { return "A1:A" + std::to_string(rows); }

void BM_Descriptive(benchmark::State& state) {
  Engine e;
  const auto rows = static_cast<uint32_t>(state.range(0));
  load(e, rows, 0);
  run_tool(state, e, {{"tool", "descriptive"}, {"range", column_a(rows)}}, "descriptive");
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Descriptive)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_Regression(benchmark::State& state) {
  Engine e;
  const auto rows = static_cast<uint32_t>(state.range(0));
  load(e, rows, 16);
  run_tool(state, e,
           {{"tool", "regression"}, {"inputY", column_a(rows)}, {"inputX", "B1:Q" + std::to_string(rows)}},
           "regression");
  // The fit recovers the planted coefficients (the wobble is tiny).
  auto r = e.run_command("data.analysisToolPak",
                         {{"tool", "regression"}, {"inputY", column_a(rows)}, {"inputX", "B1:Q" + std::to_string(rows)}});
  check(r.has_value(), "regression");
  const Sheet& out = *e.active_document()->book->sheets[1];
  check(std::abs(out.cell_value(16, 1).as_number() - 1) < 1e-2, "intercept");
  check(std::abs(out.cell_value(32, 1).as_number() - 16) < 1e-4, "last coefficient");
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
// 62,500 rows x 16 columns is the largest X range the 1,000,000-cell input limit admits.
BENCHMARK(BM_Regression)->Arg(62'500)->Unit(benchmark::kMillisecond);

void BM_Histogram(benchmark::State& state) {
  Engine e;
  const auto rows = static_cast<uint32_t>(state.range(0));
  load(e, rows, 0);
  // 1,000 bins: the automatic rule takes floor(sqrt(n)) intervals, capped at 1,000.
  run_tool(state, e, {{"tool", "histogram"}, {"range", column_a(rows)}}, "histogram");
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Histogram)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tabryn

BENCHMARK_MAIN();
