// The insert commands end to end through the engine: a table over 100,000 rows by 10 columns, a
// table rename with 100,000 formulas naming it, and chart recommendations over 1,000,000 cells. Each
// run checks its answer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "tabryn/engine/engine.h"
#include "tabryn/model/formula_cell.h"
#include "bench_support.h"

namespace tabryn {
namespace {

using bench::check;

using nlohmann::json;

// Opens `book` as the engine's only document.
void install(Engine& e, Workbook book) {
  // Drops every open document and makes the new one the only and active document, at index 0.
  e.documents.clear();
  e.documents.push_back(Document::make(std::move(book), std::nullopt, "Bench"));
  e.active = 0;
}

// A header row of texts over `rows` rows of numbers in `cols` columns.
Workbook numbers_book(uint32_t rows, uint32_t cols, bool header) {
  Workbook wb = Workbook::make();
  Sheet* s = wb.sheet_mut(0);
  // With a header, the data starts one row lower, so the rows × cols numbers fill rows 1 to rows.
  const uint32_t first = header ? 1 : 0;
  if (header) {
    for (uint32_t c = 0; c < cols; ++c) s->set_cell(0, c, Cell(Value::text(fmt::format("Field{}", c + 1))));
  }
  for (uint32_t r = 0; r < rows; ++r) {
    // Each value is r × 0.5 + c; for example, data row 3, column 2 holds 3.5.
    for (uint32_t c = 0; c < cols; ++c) s->set_cell(first + r, c, Cell(Value::number(double(r) * 0.5 + c)));
  }
  return wb;
}

void BM_InsertTable100kBy10(benchmark::State& state) {
  Engine e;
  // 100,000 data rows under the header fill A1:J100001, the range the table is made over.
  install(e, numbers_book(100'000, 10, true));
  const json params{{"range", "A1:J100001"}};
  for (auto _ : state) {
    auto r = e.run_command("insert.table", params);
    check(r && (*r)["range"] == "A1:J100001" && (*r)["table"] == "Table1", "table made");
    state.PauseTiming();
    // Undoing outside the timing removes the table, so the next iteration creates it again and it
    // is expected to be named Table1 again.
    check(e.run_command("edit.undo", json::object()).has_value(), "undo");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 1'000'000);
}
BENCHMARK(BM_InsertTable100kBy10)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TableRenameWith100kFormulas(benchmark::State& state) {
  Engine e;
  // The header plus three data rows fill A1:B4, the range the Sales table covers; the formulas go
  // in column E, outside that range.
  Workbook wb = numbers_book(3, 2, true);
  Sheet* s = wb.sheet_mut(0);
  for (uint32_t r = 0; r < 100'000; ++r) {
    s->set_cell(r, 4, Cell(Value(), FormulaRef(Formula::parse("=SUM(Sales[Field1])+ROW()")), 0));
  }
  install(e, std::move(wb));
  check(e.run_command("insert.table", {{"range", "A1:B4"}, {"name", "Sales"}}).has_value(), "table");
  // The rename alternates Sales → Revenue → Sales, so each iteration renames the table that
  // currently exists. After the loop, forth is true when an even number of renames has run, which
  // means the name is Sales again.
  bool forth = true;
  for (auto _ : state) {
    auto r = e.run_command("table.rename", {{"table", forth ? "Sales" : "Revenue"}, {"name", forth ? "Revenue" : "Sales"}});
    check(r.has_value(), "renamed");
    forth = !forth;
  }
  const Cell* last = e.active_document()->book->sheets[0]->cells.get(99'999, 4);
  check(last && last->formula && last->formula->text == (forth ? "SUM(Sales[Field1])+ROW()" : "SUM(Revenue[Field1])+ROW()"),
        "formulas follow");
  state.SetItemsProcessed(state.iterations() * 100'000);
}
BENCHMARK(BM_TableRenameWith100kFormulas)->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_ChartRecommendations1M(benchmark::State& state) {
  Engine e;
  // ALL is column 676 + 12 × 26 + 12 = 1,000, so A1:ALL1000 covers all 1,000,000 numbers, with no
  // header row.
  install(e, numbers_book(1'000, 1'000, false));
  const json params{{"range", "A1:ALL1000"}};
  for (auto _ : state) {
    auto r = e.run_command("insert.chartRecommendations", params);
    check(r && r->size() == 4 && (*r)[0]["label"] == "Line", "recommendations");
  }
  state.SetItemsProcessed(state.iterations() * 1'000'000);
}
BENCHMARK(BM_ChartRecommendations1M)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace tabryn

BENCHMARK_MAIN();
