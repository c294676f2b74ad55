// The formatting commands over large ranges, each through Engine::run_command with its commit:
// bold on a 26 × 100,000 cell block, bold on whole columns of a sheet with 1,000,000 filled rows,
// "all" borders on 1,000 × 2,000 cells, and column autofit of every column over 100,000 cells.
#include <string>

#include <benchmark/benchmark.h>

#include "tabryn/engine/engine.h"

namespace {

using namespace tabryn;

// Marks the benchmark as failed, with `what` as its message, when a check does not hold.
void must(bool ok, benchmark::State& state, const char* what) {
  if (!ok) state.SkipWithError(what);
}

// Returns the first sheet of the active document's current book; it is called after each command,
// so it sees the committed result.
const Sheet& sheet0(const Engine& e) { return *e.active_document()->book->sheets[0]; }
// Takes the style index the sheet reports for the cell, looks it up in the workbook's style table
// and returns that style.
const Style& style_at(const Engine& e, uint32_t row, uint32_t col) {
  return e.active_document()->book->styles.style(sheet0(e).effective_style(row, col));
}

void BM_BoldCellBlock(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Engine e;
    e.new_workbook();
    state.ResumeTiming();
    // A1:Z100000 is 26 columns by 100,000 rows, or 2,600,000 cells. The check expects each of them
    // to become a stored cell and Z100000 (row 99,999, column 25) to be bold.
    auto r = e.run_command("home.bold", {{"range", "A1:Z100000"}, {"on", true}});
    state.PauseTiming();
    must(r && sheet0(e).cells.len() == 2600000 && style_at(e, 99999, 25).font.bold, state, "bold block");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 2600000);
}
BENCHMARK(BM_BoldCellBlock)->Unit(benchmark::kMillisecond);

void BM_BoldWholeColumns(benchmark::State& state) {
  Engine e;
  e.new_workbook();
  e.run_command("range.fill", {{"range", "A1:A1000000"}, {"input", "7"}});
  // Kept so that each iteration can put the filled, unbolded book back before the timed command.
  const WorkbookRef filled = e.active_document()->book;
  for (auto _ : state) {
    state.PauseTiming();
    e.active_document()->book = filled;
    state.ResumeTiming();
    auto r = e.run_command("home.bold", {{"range", "A:Z"}, {"on", true}});
    state.PauseTiming();
    // Whole-column bolding is expected to add 26 column entries, one for each column from A to Z,
    // and bold must still show at A1000000.
    must(r && style_at(e, 999999, 0).font.bold && sheet0(e).cols.size() == 26, state, "bold columns");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_BoldWholeColumns)->Unit(benchmark::kMillisecond);

void BM_BordersAll(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Engine e;
    e.new_workbook();
    state.ResumeTiming();
    // BXX is column 2 × 676 + 24 × 26 + 24 = 2,000, so the range is 1,000 rows by 2,000 columns;
    // row 999, column 1999 is its last cell.
    auto r = e.run_command("home.borders", {{"range", "A1:BXX1000"}, {"preset", "all"}});
    state.PauseTiming();
    must(r && style_at(e, 999, 1999).borders.right.style == BorderStyle::Thin, state, "borders");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 2000000);
}
BENCHMARK(BM_BordersAll)->Unit(benchmark::kMillisecond);

void BM_AutofitAllColumns(benchmark::State& state) {
  Engine e;
  e.new_workbook();
  // 100,000 cells: a column of 90,000 texts and a block of 10,000 beside it.
  e.run_command("range.fill", {{"range", "A1:A90000"}, {"input", "a longer text"}});
  nlohmann::json rows = nlohmann::json::array();
  for (int i = 0; i < 10; ++i) {
    nlohmann::json row = nlohmann::json::array();
    for (int c = 0; c < 1000; ++c) row.push_back("item " + std::to_string(i * c));
    rows.push_back(std::move(row));
  }
  // The 10 rows of 1,000 texts start at B1 and reach column index 1000, so together with column A,
  // 1,001 columns hold content.
  e.run_command("range.setValues", {{"range", "B1"}, {"values", rows}});
  const WorkbookRef filled = e.active_document()->book;
  for (auto _ : state) {
    state.PauseTiming();
    e.active_document()->book = filled;
    state.ResumeTiming();
    auto r = e.run_command("home.autofitColumnWidth", {{"cols", "A:XFD"}});
    state.PauseTiming();
    // Autofit over A:XFD is expected to leave exactly 1,001 column entries, one for each column
    // with content.
    must(r && sheet0(e).cols.size() == 1001, state, "autofit");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_AutofitAllColumns)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
