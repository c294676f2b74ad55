// The pivot commands over a million-row source, through the engine: every command resolves the
// source and rebuilds and places the report inside its commit. Each run checks its answer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tabryn/engine/document.h"
#include "tabryn/engine/engine.h"

namespace {

using namespace tabryn;
using nlohmann::json;

constexpr uint32_t kRows = 1'000'000;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "benchmark answer wrong: %s\n", what);
    std::abort();
  }
}

// kRows × 8 columns: Region (20 items), City (50 items), Month (12 items), Sales, Units and three more.
Workbook big_book() {
  Workbook wb = Workbook::make();
  Sheet* sh = wb.sheet_mut(0);
  const char* headers[] = {"Region", "City", "Month", "Sales", "Units", "Cost", "Note", "Flag"};
  for (uint32_t c = 0; c < 8; ++c) sh->set_value(0, c, Value::text(headers[c]));
  std::vector<Value> regions, cities, months;
  for (int i = 0; i < 20; ++i) regions.push_back(Value::text("Region " + std::to_string(i)));
  for (int i = 0; i < 50; ++i) cities.push_back(Value::text("City " + std::to_string(i)));
  for (int i = 0; i < 12; ++i) months.push_back(Value::text("M" + std::to_string(i + 1)));
  uint64_t seed = 12345;
  auto next = [&] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return uint32_t(seed >> 33);
  };
  for (uint32_t r = 1; r <= kRows; ++r) {
    sh->set_value(r, 0, regions[next() % 20]);
    sh->set_value(r, 1, cities[next() % 50]);
    sh->set_value(r, 2, months[next() % 12]);
    sh->set_value(r, 3, Value::number(double(next() % 1000)));
    sh->set_value(r, 4, Value::number(double(next() % 10)));
    sh->set_value(r, 5, Value::number(double(next() % 500)));
    sh->set_value(r, 6, regions[r % 20]);
    sh->set_value(r, 7, Value::boolean(r % 2 == 0));
  }
  return wb;
}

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
    Workbook book = big_book();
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
