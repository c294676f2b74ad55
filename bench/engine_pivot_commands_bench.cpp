// The pivot commands over a million-row source, through the engine: every command resolves the
// source and rebuilds and places the report inside its commit. Each run checks its answer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tabryn/engine/document.h"
#include "tabryn/engine/engine.h"
#include "bench_support.h"

namespace {

using namespace tabryn;
using bench::check;
using nlohmann::json;

constexpr uint32_t kRows = 1'000'000;

const json& create_params() {
  static const json p{{"source", "Sheet1!$A$1:$H$" + std::to_string(kRows + 1)},
                      {"rows", {"Region", "City"}},
                      {"columns", {"Month"}},
                      {"values", {"Sales"}}};
  return p;
}

// An engine holding the big source and, with `pivot`, one PivotTable over it.
Engine& engine_with_source(bool pivot) {
  static Engine with_pivot;
  static Engine without_pivot;
  static bool made = false;
  if (!made) {
    Workbook book = bench::pivot_source_book(kRows);
    for (Engine* e : {&with_pivot, &without_pivot}) {
      e->documents.clear();
      e->documents.push_back(Document::make(book, std::nullopt, "Bench"));
      e->active = 0;
    }
    check(with_pivot.run_command("insert.pivotTable", create_params()).has_value(), "first PivotTable");
    made = true;
  }
  return pivot ? with_pivot : without_pivot;
}

// Runs `id` once per iteration and undoes it outside the timing.
void run_and_undo(benchmark::State& state, bool pivot, const char* id, const json& params, const char* what) {
  Engine& e = engine_with_source(pivot);
  for (auto _ : state) {
    auto r = e.run_command(id, params);
    check(r.has_value() && r->contains("range"), what);
    state.PauseTiming();
    check(e.run_command("edit.undo", json::object()).has_value(), "undo");
    state.ResumeTiming();
  }
}

void BM_InsertPivotTable(benchmark::State& state) {
  run_and_undo(state, false, "insert.pivotTable", create_params(), "PivotTable created");
}
BENCHMARK(BM_InsertPivotTable)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AddField(benchmark::State& state) {
  run_and_undo(state, true, "pivot.addField", json{{"field", "Units"}, {"area", "values"}, {"replace", true}},
               "value field added");
}
BENCHMARK(BM_AddField)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Filter(benchmark::State& state) {
  run_and_undo(state, true, "pivot.filter",
               json{{"field", "Region"}, {"selected", {"Region 1", "Region 7"}}, {"replace", true}}, "filtered");
}
BENCHMARK(BM_Filter)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Refresh(benchmark::State& state) {
  Engine& e = engine_with_source(true);
  for (auto _ : state) {
    auto r = e.run_command("pivot.refresh", json::object());
    check(r.has_value() && (*r)["records"] == kRows, "refreshed");
  }
}
BENCHMARK(BM_Refresh)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
BENCHMARK_MAIN();
