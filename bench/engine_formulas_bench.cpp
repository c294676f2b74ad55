// The formulas commands over large sheets, through Engine::run_command with commit and recalculation:
// "formulas.defineName" renaming a name that 100,000 formulas use (every formula rewritten), and
// "formulas.errorChecking" over a sheet of 1,000,000 stored cells (the error list stops at 10,000).
#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

#include "tabryn/engine/engine.h"
#include "tabryn/model/formula_cell.h"

namespace {

using namespace tabryn;

void must(bool ok, benchmark::State& state, const char* what) {
  if (!ok) state.SkipWithError(what);
}

// A workbook whose first column holds `n` formulas =Rate*<row>, with Rate defined as 2.
void fill_named_formulas(Engine& e, uint32_t n) {
  e.new_workbook();
  (void)e.run_command("formulas.defineName", {{"name", "Rate"}, {"refersTo", "=2"}});
  (void)e.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
    Sheet* s = *tx.sheet_mut(0);
    for (uint32_t row = 0; row < n; ++row) {
      s->set_cell(row, 0, Cell(Value(), FormulaRef(Formula::parse("Rate*" + std::to_string(row + 1))), 0));
      tx.changed.push_back({0, row, 0});
    }
    return {};
  });
}

void BM_RenameNameIn100kFormulas(benchmark::State& state) {
  constexpr uint32_t kFormulas = 100000;
  for (auto _ : state) {
    state.PauseTiming();
    Engine e;
    fill_named_formulas(e, kFormulas);
    state.ResumeTiming();
    auto r = e.run_command("formulas.defineName", {{"name", "Tax"}, {"refersTo", "=2"}, {"oldName", "Rate"}});
    state.PauseTiming();
    const Sheet& s = *e.active_document()->book->sheets[0];
    const Cell* last = s.cells.get(kFormulas - 1, 0);
    must(r && last && last->formula && last->formula->text == "Tax*100000" &&
             s.cell_value(kFormulas - 1, 0).as_number() == 200000.0,
         state, "rename");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kFormulas);
}
BENCHMARK(BM_RenameNameIn100kFormulas)->Unit(benchmark::kMillisecond);

void BM_ErrorCheckingMillionCells(benchmark::State& state) {
  constexpr uint32_t kRows = 100000;
  constexpr uint32_t kCols = 10;
  Engine e;
  e.new_workbook();
  (void)e.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
    Sheet* s = *tx.sheet_mut(0);
    for (uint32_t row = 0; row < kRows; ++row) {
      for (uint32_t col = 0; col < kCols; ++col) {
        // One cell in a thousand is an error, so the list is not cut before the end of the sheet.
        const bool error = (row * kCols + col) % 1000 == 999;
        s->set_cell(row, col, Cell(error ? Value::error(CellError::NA) : Value::number(row)));
      }
    }
    return {};
  });
  for (auto _ : state) {
    auto r = e.run_command("formulas.errorChecking", nlohmann::json::object());
    must(r && (*r)["errors"].size() == 1000, state, "errors");
  }
  state.SetItemsProcessed(state.iterations() * kRows * kCols);
}
BENCHMARK(BM_ErrorCheckingMillionCells)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
