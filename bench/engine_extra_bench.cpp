// The extra commands over their largest inputs: checkboxes over a 100,000-cell range and toggled
// across a whole-column selection, a chart's data set to a million cells, and 10,000 shapes aligned.
#include <benchmark/benchmark.h>

#include <string>

#include <nlohmann/json.hpp>

#include "tabryn/engine/engine.h"
#include "bench_support.h"

namespace tabryn {
namespace {

using bench::check;
using nlohmann::json;

// The checkbox range is A1:A100000, so its last cell sits at row index kCheckboxRows - 1.
constexpr uint32_t kCheckboxRows = 100'000;

void BM_InsertCheckboxOver100000Cells(benchmark::State& state) {
  Engine e;
  e.new_workbook();
  const json p{{"range", "A1:A100000"}};
  for (auto _ : state) {
    // Only the insert is timed. The undo after it clears the range again, so every pass inserts
    // into the same empty column.
    check(e.run_command("insert.checkbox", p).has_value(), "inserted");
    state.PauseTiming();
    const Sheet& s = *e.active_document()->book->sheets[0];
    check(s.cells.get(kCheckboxRows - 1, 0) && s.cells.get(kCheckboxRows - 1, 0)->value.is_bool(), "FALSE stored");
    check(e.run_command("edit.undo", json::object()).has_value(), "undo");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_InsertCheckboxOver100000Cells)->Unit(benchmark::kMillisecond);

void BM_ToggleCheckboxOverAWholeColumn(benchmark::State& state) {
  Engine e;
  e.new_workbook();
  check(e.run_command("insert.checkbox", {{"range", "A1:A100000"}}).has_value(), "inserted");
  // The selection is the whole column although only 100,000 cells hold checkboxes.
  check(e.run_command("selection.set", {{"range", "A:A"}}).has_value(), "selected");
  bool ticked = false;
  for (auto _ : state) {
    check(e.run_command("cell.toggleCheckbox", json::object()).has_value(), "toggled");
    // ticked follows the expected state, which flips on every toggle; the last checkbox cell must
    // match it.
    ticked = !ticked;
    const Sheet& s = *e.active_document()->book->sheets[0];
    check(s.cells.get(kCheckboxRows - 1, 0)->value.as_bool() == ticked, "last cell toggled");
  }
}
BENCHMARK(BM_ToggleCheckboxOverAWholeColumn)->Unit(benchmark::kMillisecond);

void BM_SelectDataOfAMillionCells(benchmark::State& state) {
  Engine e;
  e.new_workbook();
  // A 2x2 block of data gives the chart something to start from before its data is replaced in the
  // loop.
  check(e.run_command("range.setValues", {{"range", "A1"}, {"values", {{"a", "b"}, {1, 2}}}}).has_value(), "data");
  check(e.run_command("insert.chart", {{"range", "A1:B2"}}).has_value(), "chart");
  // A1:J100000 holds 10 columns of 100,000 rows, one million cells, and the check expects one
  // series per column.
  const json p{{"range", "A1:J100000"}, {"categories", "A2:A100000"}};
  for (auto _ : state) {
    auto r = e.run_command("chart.selectData", p);
    check(r.has_value(), "selected");
    check(e.active_document()->book->sheets[0]->charts[0].series.size() == 10, "ten series");
  }
}
BENCHMARK(BM_SelectDataOfAMillionCells)->Unit(benchmark::kMillisecond);

void BM_Align10000Shapes(benchmark::State& state) {
  constexpr uint32_t kShapes = 10'000;
  Workbook wb = Workbook::make();
  Sheet* s = wb.sheet_mut(0);
  json ids = json::array();
  for (uint32_t i = 0; i < kShapes; ++i) {
    // Shape i is anchored at row i and column i % 50, so the shapes spread over columns 0..49
    // before alignment.
    s->shapes.push_back({.id = i + 1, .anchor = {.cell = {i, i % 50}, .dx = 3, .width = 40, .height = 10}});
    ids.push_back(i + 1);
  }
  Engine e;
  e.documents.push_back(Document::make(std::move(wb), std::nullopt, "Bench"));
  e.active = 0;
  const json p{{"ids", ids}, {"align", "left"}};
  for (auto _ : state) {
    // After the first pass every shape is already at column 0, so later passes align shapes that
    // need no move.
    check(e.run_command("arrange.align", p).has_value(), "aligned");
    check(e.active_document()->book->sheets[0]->shapes.back().anchor.cell.col == 0, "left edge");
  }
}
BENCHMARK(BM_Align10000Shapes)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tabryn

BENCHMARK_MAIN();
