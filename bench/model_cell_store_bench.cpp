// The cell store at a million numeric cells (100,000 rows x 10 columns): set, read back, iterate,
// copy the workbook and write one cell, and the memory a stored numeric cell costs.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "tabryn/model/workbook.h"

namespace {

using tabryn::Cell;
using tabryn::CellStore;
using tabryn::Value;
using tabryn::Workbook;

// One hundred thousand rows by ten columns gives the million cells that every rate counter below
// is based on.
constexpr uint32_t kRows = 100000;
constexpr uint32_t kCols = 10;
// Kept as a double so it can be passed straight to benchmark::Counter and used to divide byte
// counts.
constexpr double kCells = double(kRows) * kCols;

// Since c stays below 16, every cell gets a distinct whole number, for example row 2, column 3
// gives 35.
double value_at(uint32_t r, uint32_t c) { return double(r) * 16 + c; }
// Sum of value_at over every cell, for checking answers.
double expected_sum() {
  // Every partial sum is an integer below 2^53 (the total is 799,996,500,000), so the result is
  // exact in any summing order and can be compared with !=.
  double s = 0;
  for (uint32_t r = 0; r < kRows; ++r)
    for (uint32_t c = 0; c < kCols; ++c) s += value_at(r, c);
  return s;
}

// Writes row by row into the first sheet; later code relies on every one of the kRows × kCols
// cells being present.
void fill(Workbook& wb) {
  tabryn::Sheet* sh = wb.sheet_mut(0);
  for (uint32_t r = 0; r < kRows; ++r)
    for (uint32_t c = 0; c < kCols; ++c) sh->cells.set(r, c, Cell(Value::number(value_at(r, c))));
}

// The second field of /proc/self/statm is the resident page count. A missing or unreadable file
// yields 0, which makes the per-cell figure meaningless rather than failing.
long resident_bytes() {
  long pages = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
  std::fclose(f);
  return resident * sysconf(_SC_PAGESIZE);
}

const Workbook& shared_workbook() {
  // A function-local static is built once on first use, so BM_Get, BM_Iterate and BM_CopyThenWrite
  // share one filled workbook and their timings exclude the fill.
  static const Workbook wb = [] {
    Workbook w = Workbook::make();
    fill(w);
    return w;
  }();
  return wb;
}

void BM_Set(benchmark::State& state) {
  for (auto _ : state) {
    Workbook wb = Workbook::make();
    fill(wb);
    // A short count means some set() calls were dropped or merged, so the timing is not reported.
    if (wb.sheets[0]->cells.len() != kRows * kCols) state.SkipWithError("wrong cell count");
    benchmark::DoNotOptimize(wb);
  }
  // An iteration-invariant rate multiplies kCells by the iteration count and divides by elapsed
  // time, giving cells per second.
  state.counters["cells/s"] = benchmark::Counter(kCells, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Set)->Unit(benchmark::kMillisecond);

// Resident memory per stored numeric cell, measured around building one workbook.
void BM_MemoryPerCell(benchmark::State& state) {
  double per_cell = 0;
  for (auto _ : state) {
    // Returns freed heap to the system first, so the fill cannot silently reuse retained memory
    // and understate growth.
    malloc_trim(0);
    long before = resident_bytes();
    // The workbook lives until the end of the iteration, so it is still resident when `after` is
    // read.
    auto wb = std::make_unique<Workbook>(Workbook::make());
    fill(*wb);
    long after = resident_bytes();
    per_cell = double(after - before) / kCells;
    benchmark::DoNotOptimize(wb);
  }
  state.counters["bytes/cell"] = per_cell;
}
// A single iteration gives one measurement, and the counter holds that value.
BENCHMARK(BM_MemoryPerCell)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Get(benchmark::State& state) {
  const Workbook& wb = shared_workbook();
  const CellStore& cells = wb.sheets[0]->cells;
  const double want = expected_sum();
  for (auto _ : state) {
    double sum = 0;
    for (uint32_t r = 0; r < kRows; ++r)
      for (uint32_t c = 0; c < kCols; ++c) {
        const Cell* cell = cells.get(r, c);
        // get() returns null for an absent cell; skipping it leaves the sum short, and the check
        // below then fails.
        if (cell) sum += cell->value.as_number();
      }
    if (sum != want) state.SkipWithError("wrong sum");
    benchmark::DoNotOptimize(sum);
  }
  state.counters["cells/s"] = benchmark::Counter(kCells, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Get)->Unit(benchmark::kMillisecond);

void BM_Iterate(benchmark::State& state) {
  const Workbook& wb = shared_workbook();
  const double want = expected_sum();
  for (auto _ : state) {
    double sum = 0;
    for (tabryn::CellEntry e : wb.sheets[0]->cells.iter()) sum += e.cell.value.as_number();
    if (sum != want) state.SkipWithError("wrong sum");
    benchmark::DoNotOptimize(sum);
  }
  state.counters["cells/s"] = benchmark::Counter(kCells, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Iterate)->Unit(benchmark::kMillisecond);

// Copy the whole workbook, then write one cell of the copy: one sheet record and one band copied.
void BM_CopyThenWrite(benchmark::State& state) {
  const Workbook& wb = shared_workbook();
  for (auto _ : state) {
    Workbook copy = wb;
    // Row 50000, column 3 is overwritten in the copy only, so a diff of exactly one cell shows the
    // shared original was left untouched.
    copy.sheet_mut(0)->cells.set(50000, 3, Cell(Value::number(-1)));
    auto d = CellStore::diff(wb.sheets[0]->cells, copy.sheets[0]->cells);
    if (d.size() != 1) state.SkipWithError("diff should list one cell");
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_CopyThenWrite)->Unit(benchmark::kMicrosecond);

// Copying a workbook costs the same whatever the number of cells.
void BM_CopyWorkbook(benchmark::State& state) {
  Workbook wb = Workbook::make();
  // Arguments 100, 10000 and 100000 give 1,000, 100,000 and 1,000,000 cells; the fill is untimed.
  const auto rows = uint32_t(state.range(0));
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < kCols; ++c) wb.sheet_mut(0)->cells.set(r, c, Cell(Value::number(1)));
  for (auto _ : state) {
    Workbook copy = wb;
    // The copy must hold the same sheet pointer as the original; any per-cell copy would break
    // this check.
    if (copy.sheets[0] != wb.sheets[0]) state.SkipWithError("sheet not shared");
    benchmark::DoNotOptimize(copy);
  }
  state.SetLabel(std::to_string(uint64_t(rows) * kCols) + " cells");
}
BENCHMARK(BM_CopyWorkbook)->Arg(100)->Arg(10000)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
