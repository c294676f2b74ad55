// Structural edits of a large sheet through Engine::run_command with their commit and full
// recalculation: inserting and deleting one row of a 1,000,000-cell sheet that 100,000 formulas
// depend on, and moving two of its columns. A second sheet without formulas must stay shared.
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "tabryn/engine/engine.h"
#include "tabryn/model/formula_cell.h"

namespace {

using namespace tabryn;

constexpr uint32_t kRows = 100000;
constexpr uint32_t kValueCols = 9;  // A..I numbers, J a formula: 1,000,000 cells

void must(bool ok, benchmark::State& state, const char* what) {
  if (!ok) state.SkipWithError(what);
}

// Sheet1: A..I numbers and J{r} = A{r}+I{r} on 100,000 rows; Sheet2: 1,000 numbers.
void fill(Engine& e) {
  e.new_workbook();
  auto wb = std::make_shared<Workbook>(*e.active_document()->book);
  Sheet& s = *wb->sheet_mut(0);
  for (uint32_t r = 0; r < kRows; ++r) {
    std::vector<CellSlot> row;
    row.reserve(kValueCols + 1);
    for (uint32_t c = 0; c < kValueCols; ++c) row.emplace_back(c, Cell(Value::number(double(r) + c), 0));
    const std::string n = std::to_string(r + 1);
    row.emplace_back(kValueCols, Cell(Value(), FormulaRef(Formula::parse("=A" + n + "+I" + n)), 0));
    s.cells.set_row(r, row);
  }
  Sheet other = Sheet::make("Sheet2");
  for (uint32_t r = 0; r < 1000; ++r) other.set_cell(r, 0, Cell(Value::number(r), 0));
  wb->push_sheet(std::move(other));
  e.active_document()->book = wb;
  // Settle the calculation state on the filled workbook, as an opened file would have it.
  (void)e.run_command("cell.set", {{"cell", "L1"}, {"input", "1"}});
}

template <class Check>
void run_edit(benchmark::State& state, const char* id, nlohmann::json params, Check check) {
  for (auto _ : state) {
    state.PauseTiming();
    auto e = std::make_unique<Engine>();
    fill(*e);
    const SheetRef other = e->active_document()->book->sheets[1];
    state.ResumeTiming();
    auto r = e->run_command(id, params);
    state.PauseTiming();
    const Workbook& wb = *e->active_document()->book;
    must(r.has_value(), state, r ? "" : r.error().text().c_str());
    must(wb.sheets[1] == other, state, "the sheet without formulas was copied");
    must(check(*wb.sheets[0]), state, "wrong result");
    // Releasing the two 1,000,000-cell workbooks (current and undo snapshot) is not the edit's cost.
    e.reset();
    state.ResumeTiming();
  }
}

void BM_InsertOneRow(benchmark::State& state) {
  run_edit(state, "home.insertRows", {{"rows", "50000:50000"}}, [](const Sheet& s) {
    const Cell* c = s.cells.get(kRows, kValueCols);
    return c && c->formula->text == "A100001+I100001" && s.cell_value(kRows, kValueCols).as_number() == 2 * 99999.0 + 8;
  });
}
BENCHMARK(BM_InsertOneRow)->Unit(benchmark::kMillisecond);

void BM_DeleteOneRow(benchmark::State& state) {
  run_edit(state, "home.deleteRows", {{"rows", "50000:50000"}}, [](const Sheet& s) {
    const Cell* c = s.cells.get(kRows - 2, kValueCols);
    return c && c->formula->text == "A99999+I99999" && s.cell_value(kRows - 2, kValueCols).as_number() == 2 * 99999.0 + 8;
  });
}
BENCHMARK(BM_DeleteOneRow)->Unit(benchmark::kMillisecond);

void BM_MoveTwoColumns(benchmark::State& state) {
  // A..B move in front of H: the formulas' A follows to F, I stays.
  run_edit(state, "sheet.moveColumns", {{"cols", "A:B"}, {"before", 7}}, [](const Sheet& s) {
    const Cell* c = s.cells.get(0, kValueCols);
    return c && c->formula->text == "F1+I1" && s.cell_value(0, kValueCols).as_number() == 8;
  });
}
BENCHMARK(BM_MoveTwoColumns)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
