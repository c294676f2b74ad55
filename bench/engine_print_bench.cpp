// Printing: a 100-page PDF export of a filled sheet with gridlines, and the page list of the print
// preview and of a fit-to-page job over 1,000,000 rows by 10 columns. Each checks its page count.
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "bench_support.h"
#include "tabryn/engine/engine.h"

namespace {

using namespace tabryn;
using bench::check;
using nlohmann::json;

// `rows` × 10 columns of numbers and texts; Letter portrait prints 45 rows of 10 columns a page.
void load(Engine& e, uint32_t rows) {
  Workbook wb = Workbook::make();
  Sheet& sheet = *wb.sheet_mut(0);
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t c = 0; c < 10; ++c) {
      sheet.set_value(r, c, c % 2 ? Value::text("Item " + std::to_string(r)) : Value::number(r * 1.5 + c));
    }
  }
  sheet.print.gridlines = true;
  e.documents.push_back(Document::make(std::move(wb), std::nullopt, "Bench"));
  e.active = 0;
}

void BM_Export100Pages(benchmark::State& state) {
  Engine e;
  load(e, 4500);
  for (auto _ : state) {
    auto r = e.run_command("file.exportPdf", json::object());
    check(r && (*r)["pages"] == 100, "100 pages");
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_Export100Pages)->Unit(benchmark::kMillisecond);

void BM_PreviewMillionRows(benchmark::State& state) {
  Engine e;
  load(e, 1'000'000);
  const bool fit = state.range(0) != 0;
  const json params = fit ? json{{"fitToPage", true}} : json::object();
  for (auto _ : state) {
    auto r = e.run_command("file.printPreview", params);
    // Unfitted, the job stops at 2,000 pages; fitted, it shrinks to the smallest scale and still
    // needs more than 2,000 pages of rows.
    check(r && (*r)["pages"] == 2000, "2000 pages");
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_PreviewMillionRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
