// Writing and reading back a sheet's cell store of 1,000,000 cells through the JSON workbook format.
// Reports MB/s of JSON text both ways and the process's peak resident memory; checks that the store
// read back equals the one written.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "tabryn/jsonfmt/records.h"
#include "tabryn/model/cell_store.h"
#include "tabryn/model/formula_cell.h"

namespace {

using namespace tabryn;

constexpr uint32_t kRows = 50000;
constexpr uint32_t kCols = 20;  // 1,000,000 cells

CellStore make_store() {
  CellStore s;
  for (uint32_t r = 0; r < kRows; ++r) {
    for (uint32_t c = 0; c < kCols; ++c) {
      uint32_t k = r * kCols + c;
      if (k % 7 == 0) {
        s.set(r, c, Cell(Value::number(k * 2.0), FormulaRef(Formula("A" + std::to_string(r + 1) + "*2")), 1));
      } else if (k % 5 == 0) {
        s.set(r, c, Cell(Value::text("item " + std::to_string(k))));
      } else {
        s.set(r, c, Cell(Value::number(k * 0.25 + 0.1)));
      }
    }
  }
  return s;
}

const CellStore& store() {
  static const CellStore s = make_store();
  return s;
}

const std::string& text() {
  static const std::string t = json::to_json_text(store());
  return t;
}

// Peak resident set of the process in MiB (VmHWM), 0 when unknown.
double peak_mib() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  double kib = 0;
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::strtod(line + 6, nullptr);
  }
  std::fclose(f);
  return kib / 1024.0;
}

void BM_WriteCellStore(benchmark::State& state) {
  const CellStore& s = store();
  size_t bytes = 0;
  for (auto _ : state) {
    std::string out;
    out.reserve(128);
    json::PrettyJsonWriter w(out);
    json::write_json(w, s);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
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
  if (!back || !CellStore::diff(store(), *back).empty()) state.SkipWithError("the store read back differs");
  state.SetBytesProcessed(static_cast<int64_t>(t.size()) * state.iterations());
  state.counters["cells"] = static_cast<double>(store().len());
  state.counters["peak_MiB"] = peak_mib();
}
BENCHMARK(BM_ReadCellStore)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
