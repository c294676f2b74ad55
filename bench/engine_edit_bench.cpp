// The editing commands over large ranges, each run through Engine::run_command with its commit,
// recalculation and undo step: "range.fill" of a whole column with a number and of 100,000 cells with
// a relative formula, "range.setValues" of 100,000 rows of mixed values, "edit.clearContents" of a
// filled column, and "cell.set" into a sheet whose 100,000 formulas depend on the cell.
#include <string>

#include <benchmark/benchmark.h>

#include "tabryn/engine/engine.h"

namespace {

using namespace tabryn;

// A failed check marks the benchmark as errored but does not leave the loop, so the iteration
// carries on.
void must(bool ok, benchmark::State& state, const char* what) {
  if (!ok) state.SkipWithError(what);
}

void BM_FillColumnNumber(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    // A fresh engine and empty workbook are built with timing paused, so each fill starts from an
    // empty sheet.
    Engine e;
    e.new_workbook();
    state.ResumeTiming();
    auto r = e.run_command("range.fill", {{"range", "A:A"}, {"input", "42"}});
    state.PauseTiming();
    const Sheet& s = *e.active_document()->book->sheets[0];
    // Filling A:A must create one cell per sheet row, so the count equals kMaxRows and the cell at
    // kLastRow holds 42.
    must(r && s.cells.len() == kMaxRows && s.cell_value(kLastRow, 0).as_number() == 42.0, state, "fill");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kMaxRows);
}
BENCHMARK(BM_FillColumnNumber)->Unit(benchmark::kMillisecond);

void BM_FillFormulas(benchmark::State& state) {
  const auto n = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    Engine e;
    e.new_workbook();
    // Column A is filled with 2 outside the timing. The check later expects 2 * 3 = 6 at the last
    // row, so each filled formula must refer to its own row's A cell.
    e.run_command("range.fill", {{"range", "A1:A" + std::to_string(n)}, {"input", "2"}});
    e.active_document()->selection = Selection::at(CellRef{0, 1});
    state.ResumeTiming();
    auto r = e.run_command("range.fill", {{"range", "B1:B" + std::to_string(n)}, {"input", "=A1*3"}});
    state.PauseTiming();
    const Sheet& s = *e.active_document()->book->sheets[0];
    must(r && s.cell_value(n - 1, 1).as_number() == 6.0, state, "formula fill");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FillFormulas)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SetValues(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  nlohmann::json rows = nlohmann::json::array();
  // Each row holds a number, a text, a boolean and a percent text, so the command is expected to
  // report 4 * n cells.
  for (size_t i = 0; i < n; ++i) rows.push_back({static_cast<double>(i), "item " + std::to_string(i), i % 2 == 0, "5%"});
  const nlohmann::json params{{"range", "A1"}, {"values", rows}};
  for (auto _ : state) {
    state.PauseTiming();
    Engine e;
    e.new_workbook();
    state.ResumeTiming();
    auto r = e.run_command("range.setValues", params);
    state.PauseTiming();
    must(r && (*r)["cells"] == 4 * n, state, "set values");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 4 * n);
}
BENCHMARK(BM_SetValues)->Arg(100000)->Unit(benchmark::kMillisecond);

// A square block of 1,000 x 1,000 numbers: each row is 1,000 cells wide, so a cell's cost must not grow
// with the width of its row.
void BM_SetValuesBlock(benchmark::State& state) {
  constexpr size_t kSide = 1000;
  nlohmann::json rows = nlohmann::json::array();
  for (size_t r = 0; r < kSide; ++r) {
    nlohmann::json row = nlohmann::json::array();
    // A cell's value is r * kSide + c, so the last cell (999, 999) holds 999 * 1000 + 999 =
    // 999,999, which is kSide * kSide - 1.
    for (size_t c = 0; c < kSide; ++c) row.push_back(static_cast<double>(r * kSide + c));
    rows.push_back(std::move(row));
  }
  const nlohmann::json params{{"range", "A1"}, {"values", rows}};
  for (auto _ : state) {
    state.PauseTiming();
    Engine e;
    e.new_workbook();
    state.ResumeTiming();
    auto r = e.run_command("range.setValues", params);
    state.PauseTiming();
    const Sheet& s = *e.active_document()->book->sheets[0];
    must(r && (*r)["cells"] == kSide * kSide && s.cell_value(kSide - 1, kSide - 1).as_number() == kSide * kSide - 1.0,
         state, "set values block");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_SetValuesBlock)->Unit(benchmark::kMillisecond);

// Every column of 122 rows (about 2,000,000 cells): the widest rows a sheet can hold.
void BM_FillWideRows(benchmark::State& state) {
  // A1:XFD122 spans every column, so the cell count is kMaxCols times 122 rows, and the check
  // reads the last column of row 121.
  constexpr uint64_t kCells = uint64_t(kMaxCols) * 122;
  for (auto _ : state) {
    state.PauseTiming();
    Engine e;
    e.new_workbook();
    state.ResumeTiming();
    auto r = e.run_command("range.fill", {{"range", "A1:XFD122"}, {"input", "7"}});
    state.PauseTiming();
    const Sheet& s = *e.active_document()->book->sheets[0];
    must(r && s.cells.len() == kCells && s.cell_value(121, kLastCol).as_number() == 7.0, state, "fill wide rows");
    state.ResumeTiming();
  }
  // kCells is 64-bit, and the product is cast to the counter's signed type.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCells));
}
BENCHMARK(BM_FillWideRows)->Unit(benchmark::kMillisecond);

void BM_ClearColumn(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Engine e;
    e.new_workbook();
    // Half a million cells are filled untimed. Clearing all of column A must leave the sheet with
    // no cells at all.
    e.run_command("range.fill", {{"range", "A1:A500000"}, {"input", "7"}});
    state.ResumeTiming();
    auto r = e.run_command("edit.clearContents", {{"range", "A:A"}});
    state.PauseTiming();
    must(r && e.active_document()->book->sheets[0]->cells.len() == 0, state, "clear");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 500000);
}
BENCHMARK(BM_ClearColumn)->Unit(benchmark::kMillisecond);

void BM_EnterWithManyDependents(benchmark::State& state) {
  Engine e;
  e.new_workbook();
  e.active_document()->selection = Selection::at(CellRef{0, 1});
  // Every formula uses the absolute reference $A$1, so all 100,000 cells in B depend on A1.
  e.run_command("range.fill", {{"range", "B1:B100000"}, {"input", "=$A$1+1"}});
  double x = 0;
  for (auto _ : state) {
    // x grows each pass so every entry changes A1. The last formula must read x + 1, which shows
    // that recalculation reached the final dependent.
    x += 1;
    auto r = e.run_command("cell.set", {{"cell", "A1"}, {"input", x}});
    must(r && e.active_document()->book->sheets[0]->cell_value(99999, 1).as_number() == x + 1, state, "enter");
  }
}
BENCHMARK(BM_EnterWithManyDependents)->Unit(benchmark::kMillisecond);

void BM_UndoRedo(benchmark::State& state) {
  Engine e;
  e.new_workbook();
  e.run_command("range.fill", {{"range", "A1:A100000"}, {"input", "=ROW()"}});
  // The cell.set is the newest undo step. Each pass undoes and redoes it, so the sheet ends every
  // iteration in the same state.
  e.run_command("cell.set", {{"cell", "B1"}, {"input", 1}});
  for (auto _ : state) {
    auto u = e.run_command("edit.undo", nullptr);
    auto r = e.run_command("edit.redo", nullptr);
    must(u && r, state, "undo/redo");
  }
}
BENCHMARK(BM_UndoRedo)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
