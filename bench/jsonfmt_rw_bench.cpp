// Writing and reading back a sheet's cell store of 1,000,000 cells through the JSON workbook format.
// Reports MB/s of JSON text both ways and the process's peak resident memory; checks that the store
// read back equals the one written.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_workbooks.h"
#include "tabryn/jsonfmt/records.h"
#include "tabryn/model/cell_store.h"
#include "tabryn/model/formula_cell.h"

namespace {

using namespace tabryn;
using bench::peak_mib;

CellStore make_store() {
  CellStore s;
  // bench::fill_cells supplies the 1,000,000 cells that both benchmarks write and read.
  bench::fill_cells(s);
  return s;
}

const CellStore& store() {
  static const CellStore s = make_store();
  return s;
}

const std::string& text() {
  // The reference text is written once. It serves as the size to match when writing and as the
  // input when reading.
  static const std::string t = json::to_json_text(store());
  return t;
}

void BM_WriteCellStore(benchmark::State& state) {
  const CellStore& s = store();
  size_t bytes = 0;
  for (auto _ : state) {
    std::string out;
    // Only a small buffer is reserved up front, so growing the string over the whole write is part
    // of the time.
    out.reserve(128);
    json::PrettyJsonWriter w(out);
    json::write_json(w, s);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  // Only the last iteration's size is compared with the reference text.
  if (bytes != text().size()) state.SkipWithError("written text differs in size between runs");
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  state.counters["cells"] = static_cast<double>(s.len());
  state.counters["text_MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["peak_MiB"] = peak_mib();
}
BENCHMARK(BM_WriteCellStore)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ReadCellStore(benchmark::State& state) {
  const std::string& t = text();
  bool ok = true;
  for (auto _ : state) {
    // Inside the timed loop only the cell count is checked. The full diff runs after the loop on
    // one extra read, so it is not timed.
    auto back = json::from_json_text<CellStore>(t);
    if (!back || back->len() != store().len()) {
      ok = false;
      break;
    }
    benchmark::DoNotOptimize(back->len());
  }
  if (!ok) {
    state.SkipWithError("the store read back differs");
    return;
  }
  auto back = json::from_json_text<CellStore>(t);
  // `diff` returns an empty result only when the two stores hold the same cells.
  if (!back || !CellStore::diff(store(), *back).empty()) state.SkipWithError("the store read back differs");
  state.SetBytesProcessed(static_cast<int64_t>(t.size()) * state.iterations());
  state.counters["cells"] = static_cast<double>(store().len());
  state.counters["peak_MiB"] = peak_mib();
}
BENCHMARK(BM_ReadCellStore)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
