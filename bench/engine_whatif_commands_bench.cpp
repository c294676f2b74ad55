// The what-if commands end to end through the engine: a two-variable data table of 100,000 cells
// over a chain of 100 dependent formulas, a goal seek of 100 trials, consolidating 5,000,000 cells
// and an advanced filter over 1,000,000 rows. Each run checks its answer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "tabryn/engine/engine.h"
#include "bench_support.h"

namespace tabryn {
namespace {

using bench::check;

using nlohmann::json;

void set(Engine& e, const std::string& cell, json input) {
  check(e.run_command("cell.set", {{"cell", cell}, {"input", std::move(input)}}).has_value(), "cell.set");
}

// A1 and A2 feed a chain of 100 formulas in C1:C100; C100 depends on all of them.
void chain_book(Engine& e) {
  e.new_workbook();
  set(e, "A1", 1);
  set(e, "A2", 2);
  set(e, "C1", "=A1+A2");
  for (int r = 2; r <= 100; ++r) set(e, fmt::format("C{}", r), fmt::format("=C{}*1.0001+A1-A2/1000", r - 1));
}

void BM_DataTableTwoVariable(benchmark::State& state) {
  Engine e;
  chain_book(e);
  // Body 250 rows by 400 columns: 100,000 cells; the corner E1 is the chain's end.
  set(e, "E1", "=C100");
  auto grid = std::make_shared<Workbook>(*e.active_document()->book);
  Sheet* s = grid->sheet_mut(0);
  for (uint32_t c = 5; c <= 404; ++c) s->set_cell(0, c, Cell(Value::number(c)));
  for (uint32_t r = 1; r <= 250; ++r) s->set_cell(r, 4, Cell(Value::number(r)));
  e.active_document()->book = grid;
  const json params{{"range", "E1:OO251"}, {"rowInput", "A1"}, {"columnInput", "A2"}};
  for (auto _ : state) {
    auto r = e.run_command("data.dataTable", params);
    check(r && (*r)["cells"] == 100000, "data table cells");
  }
  state.SetItemsProcessed(state.iterations() * 100'000);
}
BENCHMARK(BM_DataTableTwoVariable)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_GoalSeek100Trials(benchmark::State& state) {
  Engine e;
  chain_book(e);
  set(e, "D1", "=C100*C100");
  // No root: the search runs to the trial limit of 100.
  const json params{{"set", "D1"}, {"to", -1}, {"changing", "A1"}};
  for (auto _ : state) {
    auto r = e.run_command("data.goalSeek", params);
    check(r && (*r)["iterations"] == 100 && (*r)["converged"] == false, "goal seek trials");
    state.PauseTiming();
    check(e.run_command("edit.undo", json::object()).has_value(), "undo");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_GoalSeek100Trials)->Unit(benchmark::kMillisecond);

void BM_Consolidate5M(benchmark::State& state) {
  Engine e;
  e.new_workbook();
  // Five sheets of 100,000 rows by 10 columns, consolidated by position onto a sixth.
  auto wb = std::make_shared<Workbook>(*e.active_document()->book);
  for (int k = 1; k <= 5; ++k) {
    Sheet sh = Sheet::make(fmt::format("Data{}", k));
    for (uint32_t r = 0; r < 100'000; ++r) {
      for (uint32_t c = 0; c < 10; ++c) sh.set_cell(r, c, Cell(Value::number(double(r) + c + k)));
    }
    wb->push_sheet(std::move(sh));
  }
  e.active_document()->book = wb;
  json sources = json::array();
  for (int k = 1; k <= 5; ++k) sources.push_back(fmt::format("Data{}!A1:J100000", k));
  const json params{{"sources", sources}, {"destination", "Sheet1!A1"}};
  for (auto _ : state) {
    auto r = e.run_command("data.consolidate", params);
    check(r && (*r)["rows"] == 100000 && (*r)["columns"] == 10, "consolidated block");
    const Value v = e.active_document()->book->sheets[0]->cell_value(99'999, 9);
    check(v.is_number() && v.as_number() == 5 * (99'999.0 + 9) + 15, "consolidated sum");
  }
  state.SetItemsProcessed(state.iterations() * 5'000'000);
}
BENCHMARK(BM_Consolidate5M)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_AdvancedFilter1M(benchmark::State& state) {
  Engine e;
  e.new_workbook();
  auto wb = std::make_shared<Workbook>(*e.active_document()->book);
  Sheet* s = wb->sheet_mut(0);
  const char* regions[] = {"East", "West", "North", "South"};
  s->set_cell(0, 0, Cell(Value::text("Region")));
  s->set_cell(0, 1, Cell(Value::text("Sales")));
  for (uint32_t r = 1; r <= 1'000'000; ++r) {
    s->set_cell(r, 0, Cell(Value::text(regions[r % 4])));
    s->set_cell(r, 1, Cell(Value::number(double(r % 2000))));
  }
  s->set_cell(0, 4, Cell(Value::text("Region")));
  s->set_cell(0, 5, Cell(Value::text("Sales")));
  s->set_cell(1, 4, Cell(Value::text("East")));
  s->set_cell(2, 5, Cell(Value::text(">1000")));
  e.active_document()->book = wb;
  const json params{{"range", "A1:B1000001"}, {"criteria", "E1:F3"}};
  for (auto _ : state) {
    auto r = e.run_command("data.advancedFilter", params);
    // East rows (a quarter) or sales above 1000.
    check(r && (*r)["matched"] == 625'000, "rows matched");
  }
  state.SetItemsProcessed(state.iterations() * 1'000'000);
}
BENCHMARK(BM_AdvancedFilter1M)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace tabryn

BENCHMARK_MAIN();
