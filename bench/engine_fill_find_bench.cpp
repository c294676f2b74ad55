// Fill, Go To Special, find, replace and flash fill over large sheets, each through
// Engine::run_command with its commit, recalculation and undo step: find in a sheet of 1,000,000
// cells, replace with 100,000 rewrites, AutoFill of a series and Fill Down of a formula over a million
// rows, Go To Special over 4,000,000 cells and flash fill of 100,000 rows.
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "tabryn/engine/engine.h"
#include "tabryn/model/formula_cell.h"

namespace {

using namespace tabryn;

// Marks the benchmark as failed, with `what` as its message, when a check does not hold; it does
// not break off the loop itself, so the current iteration still finishes.
void must(bool ok, benchmark::State& state, const char* what) {
  if (!ok) state.SkipWithError(what);
}

// An engine whose workbook holds 1,000 rows by 1,000 columns: numbers, and in every tenth column
// "item <n>" texts (100,000 of them). Installed directly: the set-up is not what is measured.
std::unique_ptr<Engine> million_cells() {
  auto e = std::make_unique<Engine>();
  e->new_workbook();
  // Copy-constructs the new workbook's book into a fresh shared workbook and fills its first sheet
  // through sheet_mut; only afterwards is the document pointed at it, so no command, commit or
  // undo step takes part.
  auto wb = std::make_shared<Workbook>(*e->active_document()->book);
  Sheet& s = *wb->sheet_mut(0);
  for (uint32_t r = 0; r < 1000; ++r) {
    for (uint32_t c = 0; c < 1000; ++c) {
      // The number and the text label use the same index r × 1000 + c: row 999, column 990 gives
      // "item 999990", and row 999, column 991 gives the number 999991.
      const double n = double(r) * 1000 + c;
      s.set_cell(r, c,
                 c % 10 == 0 ? Cell(Value::text("item " + std::to_string(r * 1000 + c))) : Cell(Value::number(n)));
    }
  }
  e->active_document()->book = wb;
  return e;
}

void BM_FindInMillionCells(benchmark::State& state) {
  auto e = million_cells();
  for (auto _ : state) {
    // Resets the selection every iteration so each search starts from the same default cell,
    // whatever the previous find left selected.
    e->active_document()->selection = Selection::at(CellRef{});
    // Only one cell holds this text, because the largest index is 999999 and so no longer label
    // can contain "item 999990". It lies at 0-based row 999, column 990, which is column ALC and
    // row 1000.
    auto r = e->run_command("edit.find", {{"what", "item 999990"}});
    must(r && (*r)["cell"] == "ALC1000" && (*r)["count"] == 1, state, "find");
  }
  state.SetItemsProcessed(state.iterations() * 1'000'000);
}
BENCHMARK(BM_FindInMillionCells)->Unit(benchmark::kMillisecond);

void BM_FindAllNumbersShown(benchmark::State& state) {
  auto e = million_cells();
  for (auto _ : state) {
    // With whole-cell matching and one "?" wildcard, only the six-character values 999990 to
    // 999999 can match. 999990 falls in a tenth column and is the text "item 999990", so nine
    // numbers remain.
    auto r = e->run_command("edit.find", {{"what", "99999?"}, {"wholeCell", true}, {"all", true}});
    must(r && (*r)["count"] == 9, state, "find all");
  }
  state.SetItemsProcessed(state.iterations() * 1'000'000);
}
BENCHMARK(BM_FindAllNumbersShown)->Unit(benchmark::kMillisecond);

void BM_Replace100kInMillionCells(benchmark::State& state) {
  for (auto _ : state) {
    // Replace rewrites the book, so each iteration needs a fresh engine, and building it is kept
    // outside the timed part.
    state.PauseTiming();
    auto e = million_cells();
    state.ResumeTiming();
    auto r = e->run_command("edit.replace", {{"what", "item"}, {"with", "thing"}});
    state.PauseTiming();
    const Sheet& s = *e->active_document()->book->sheets[0];
    // The 100,000 rewrites are 100 text columns times 1,000 rows; the cell at row 999, column 990
    // held "item 999990" before the replace.
    must(r && (*r)["replaced"] == 100'000 && s.cell_value(999, 990).as_text() == "thing 999990", state, "replace");
    // The million-cell engine is destroyed while timing is paused, so its teardown is not counted.
    e.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 100'000);
}
BENCHMARK(BM_Replace100kInMillionCells)->Unit(benchmark::kMillisecond);

void BM_AutoFillSeriesMillionRows(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Engine e;
    e.new_workbook();
    // A1 and A2 hold 1 and 2, a step of 1, so the series reaches 1,000,000 at row 999,999, the
    // last row of A1:A1000000.
    e.run_command("range.setValues", {{"range", "A1"}, {"values", {{1}, {2}}}});
    state.ResumeTiming();
    auto r = e.run_command("edit.autoFill", {{"source", "A1:A2"}, {"target", "A1:A1000000"}});
    state.PauseTiming();
    const Sheet& s = *e.active_document()->book->sheets[0];
    must(r && s.cell_value(999'999, 0).as_number() == 1'000'000.0, state, "autofill");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 1'000'000);
}
BENCHMARK(BM_AutoFillSeriesMillionRows)->Unit(benchmark::kMillisecond);

void BM_FillDownFormulaMillionRows(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Engine e;
    e.new_workbook();
    // The relative B1 shifts one row per filled row. At A1000000 the formula reads B1000000+1,
    // stored without a leading "=", and it evaluates to 1 because column B is empty.
    e.run_command("cell.set", {{"cell", "A1"}, {"input", "=B1+1"}});
    state.ResumeTiming();
    auto r = e.run_command("edit.fillDown", {{"range", "A1:A1000000"}});
    state.PauseTiming();
    const Sheet& s = *e.active_document()->book->sheets[0];
    const Cell* last = s.cells.get(999'999, 0);
    must(r && last && last->formula && last->formula->text == "B1000000+1" &&
             s.cell_value(999'999, 0).as_number() == 1.0,
         state, "fill down");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 1'000'000);
}
BENCHMARK(BM_FillDownFormulaMillionRows)->Unit(benchmark::kMillisecond);

// Go To Special over A1:D1000000 (4,000,000 cells) where columns A and C hold numbers: "blanks" matches
// the 2,000,000 cells of B and D, "numbers" the other 2,000,000.
void BM_GoToSpecialFourMillionCells(benchmark::State& state) {
  // Argument 0 selects blank cells and argument 1 selects numbers; the kind is also shown as the
  // run's label.
  const char* kind = state.range(0) == 0 ? "blanks" : "numbers";
  Engine e;
  e.new_workbook();
  {
    auto wb = std::make_shared<Workbook>(*e.active_document()->book);
    Sheet& s = *wb->sheet_mut(0);
    for (uint32_t r = 0; r < 1'000'000; ++r) {
      s.set_cell(r, 0, Cell(Value::number(r)));
      s.set_cell(r, 2, Cell(Value::number(r)));
    }
    e.active_document()->book = wb;
  }
  for (auto _ : state) {
    // The selection is set each iteration so every run covers the same range, A1:D1000000.
    e.active_document()->selection = Selection{{*RangeRef::parse("A1:D1000000")}, {}, {}};
    auto r = e.run_command("edit.goToSpecial", {{"kind", kind}});
    // Both kinds expect 2,000,000, because columns A and C are filled for all 1,000,000 rows while
    // B and D are left empty.
    must(r && (*r)["count"] == 2'000'000, state, "go to special");
  }
  state.SetLabel(kind);
  state.SetItemsProcessed(state.iterations() * 4'000'000);
}
BENCHMARK(BM_GoToSpecialFourMillionCells)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FlashFill100kRows(benchmark::State& state) {
  constexpr uint32_t kRows = 100'000;
  Engine base;
  base.new_workbook();
  // The source book is built once and handed to a fresh engine in each iteration, so only the
  // flash fill itself is timed.
  auto wb = std::make_shared<Workbook>(*base.active_document()->book);
  {
    Sheet& s = *wb->sheet_mut(0);
    for (uint32_t r = 0; r < kRows; ++r) s.set_cell(r, 0, Cell(Value::text("person" + std::to_string(r) + " smith")));
    // B1 is the only example: "person0 smith" becomes "Smith, P.". A fill from B2 is then expected
    // to fill kRows − 1 = 99,999 cells, one for each remaining row of column A.
    s.set_cell(0, 1, Cell(Value::text("Smith, P.")));
  }
  for (auto _ : state) {
    state.PauseTiming();
    Engine e;
    e.new_workbook();
    e.active_document()->book = wb;
    state.ResumeTiming();
    auto r = e.run_command("edit.flashFill", {{"range", "B2"}});
    state.PauseTiming();
    must(r && (*r)["filled"] == kRows - 1, state, "flash fill");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_FlashFill100kRows)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
