// Saving and loading a whole workbook of 1,000,000 cells through the JSON workbook entry points.
// Reports MB/s of JSON text both ways and the process's peak resident memory; checks that the
// workbook read back writes the same text.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_workbooks.h"
#include "tabryn/jsonfmt/workbook_json.h"
#include "tabryn/model/formula_cell.h"
#include "tabryn/model/workbook.h"

namespace {

using namespace tabryn;
using bench::kCols;
using bench::kRows;
using bench::peak_mib;

Workbook make_workbook() {
  Workbook wb = Workbook::make();
  Sheet* s = wb.sheet_mut(0);
  bench::fill_cells(s->cells);
  for (uint32_t r = 0; r < kRows; r += 100) s->rows[r] = LineInfo{18.0f, false, 0, false, 2u, true};
  s->merges.push_back(RangeRef{{0, 0}, {1, 1}});
  wb.push_sheet(Sheet::make("Summary"));
  return wb;
}

const Workbook& workbook() {
  static const Workbook wb = make_workbook();
  return wb;
}

const std::string& text() {
  static const std::string t = json::write_workbook_json(workbook());
  return t;
}

void BM_SaveWorkbook(benchmark::State& state) {
  const Workbook& wb = workbook();
  size_t bytes = 0;
  for (auto _ : state) {
    std::string out = json::write_workbook_json(wb);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  if (bytes != text().size()) state.SkipWithError("written text differs in size between runs");
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  state.counters["text_MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["peak_MiB"] = peak_mib();
}
BENCHMARK(BM_SaveWorkbook)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LoadWorkbook(benchmark::State& state) {
  const std::string& t = text();
  // The read's own peak above what was resident before it (the text and the source workbook), per
  // cell: the workbook read plus whatever the reader holds on the way.
  double read_peak_bytes_per_cell = 0;
  {
    bench::reset_peak();
    const double before = bench::rss_mib();
    auto wb = json::load_workbook_json(t);
    const double peak = peak_mib();
    if (wb) read_peak_bytes_per_cell = (peak - before) * 1048576.0 / static_cast<double>(wb->sheets[0]->cells.len());
  }
  size_t cells = 0;
  for (auto _ : state) {
    auto wb = json::load_workbook_json(t);
    if (!wb) {
      state.SkipWithError(wb.error().text().c_str());
      return;
    }
    cells = wb->sheets[0]->cells.len();
    benchmark::DoNotOptimize(cells);
  }
  if (cells != size_t{kRows} * kCols) state.SkipWithError("cell count differs after reading");
  auto again = json::read_workbook_json(t);
  if (!again || json::write_workbook_json(*again) != t) state.SkipWithError("read-back workbook writes other text");
  state.SetBytesProcessed(static_cast<int64_t>(t.size()) * state.iterations());
  state.counters["cells"] = static_cast<double>(cells);
  state.counters["peak_MiB"] = peak_mib();
  state.counters["read_peak_B_per_cell"] = read_peak_bytes_per_cell;
}
BENCHMARK(BM_LoadWorkbook)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
