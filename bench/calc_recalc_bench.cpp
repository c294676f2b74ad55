// Recalculation of whole workbooks: a million simple formulas, a long dependency chain, growing SUM ranges,
// VLOOKUPs over a table of constants and over one of formulas, a mixed workbook of all three, and one edit
// with ten thousand dependents. Each run checks its answer; the peak resident memory of the process is
// reported as a counter. Formulas filled down share their trees, as the file readers and fill leave them.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <malloc.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tabryn/calc/calc_state.h"
#include "tabryn/calc/recalc.h"
#include "tabryn/jsonfmt/workbook_json.h"
#include "tabryn/model/formula_cell.h"
#include "tabryn/model/workbook.h"

namespace {

using namespace tabryn;
using namespace tabryn::calc;

Cell formula_cell(const std::string& text) { return Cell(Value(), FormulaRef(Formula::parse(text)), 0); }

double peak_rss_mb() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

// Resident memory now (not the peak), from /proc; 0 where that is not available.
double current_rss_mb() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double number_at(const Workbook& wb, uint32_t row, uint32_t col) {
  const Value v = wb.sheet(0)->cell_value(row, col);
  return v.is_number() ? v.as_number() : std::nan("");
}

// Every iteration recalculates a fresh copy of the uncalculated workbook (sheets shared until written, as in
// a commit) with a new calculation state.
template <class Check>
void run_full(benchmark::State& state, const Workbook& base, size_t formulas, Check check) {
  for (auto _ : state) {
    Workbook wb = base;
    CalcState st;
    recalc_all(st, wb);
    state.PauseTiming();
    if (!check(wb)) state.SkipWithError("wrong result");
    { Workbook gone = std::move(wb); }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * formulas));
  state.counters["peak_rss_mb"] = peak_rss_mb();
}

// (a) A1:A1000000 numbers, B1:B1000000 = A*2+1.
const Workbook& simple_book() {
  static const Workbook wb = [] {
    Workbook w = Workbook::make();
    Sheet* s = w.sheet_mut(0);
    // Built as filling B1 down leaves it: every formula below B1 shares B1's tree.
    const Formula first = Formula::parse("A1*2+1");
    for (uint32_t r = 0; r < 1'000'000; ++r) {
      s->set_cell(r, 0, Cell(Value::number(r + 1)));
      const std::string text = "A" + std::to_string(r + 1) + "*2+1";
      s->set_cell(r, 1, Cell(Value(), FormulaRef(r == 0 ? first : Formula::shared_copy(text, first, int32_t(r), 0)), 0));
    }
    return w;
  }();
  return wb;
}

void BM_FullMillionSimpleFormulas(benchmark::State& state) {
  const double before = current_rss_mb();
  const Workbook& base = simple_book();
  // The trees freed by sharing go back to the system, so the counter shows what the workbook holds.
  malloc_trim(0);
  // What the uncalculated workbook itself holds: the recalculation's own cost is peak minus this.
  state.counters["book_mb"] = current_rss_mb() - before;
  run_full(state, base, 1'000'000, [](const Workbook& wb) {
    return number_at(wb, 0, 1) == 3 && number_at(wb, 999'999, 1) == 2'000'001;
  });
}
BENCHMARK(BM_FullMillionSimpleFormulas)->Unit(benchmark::kMillisecond)->Iterations(3);

// (b) A chain of 100,000 formulas, each reading the cell below (precedents later in cell order).
const Workbook& chain_book() {
  static const Workbook wb = [] {
    Workbook w = Workbook::make();
    Sheet* s = w.sheet_mut(0);
    for (uint32_t r = 0; r + 1 < 100'000; ++r) s->set_cell(r, 0, formula_cell("A" + std::to_string(r + 2) + "+1"));
    s->set_cell(99'999, 0, Cell(Value::number(1)));
    share_formula_copies(w.sheet_mut(0)->cells);
    return w;
  }();
  return wb;
}

void BM_FullChain100k(benchmark::State& state) {
  run_full(state, chain_book(), 99'999, [](const Workbook& wb) { return number_at(wb, 0, 0) == 100'000; });
}
BENCHMARK(BM_FullChain100k)->Unit(benchmark::kMillisecond);

// (c) A1:A10000 numbers, B_i = SUM(A$1:A_i).
const Workbook& growing_sum_book() {
  static const Workbook wb = [] {
    Workbook w = Workbook::make();
    Sheet* s = w.sheet_mut(0);
    for (uint32_t r = 0; r < 10'000; ++r) {
      s->set_cell(r, 0, Cell(Value::number(1)));
      s->set_cell(r, 1, formula_cell("SUM(A$1:A" + std::to_string(r + 1) + ")"));
    }
    share_formula_copies(w.sheet_mut(0)->cells);
    return w;
  }();
  return wb;
}

void BM_FullGrowingSums10k(benchmark::State& state) {
  run_full(state, growing_sum_book(), 10'000, [](const Workbook& wb) {
    return number_at(wb, 0, 1) == 1 && number_at(wb, 9'999, 1) == 10'000;
  });
}
BENCHMARK(BM_FullGrowingSums10k)->Unit(benchmark::kMillisecond);

// (d) 100,000 exact VLOOKUPs over a 1,000-row table in D1:E1000 (E = key * 3).
const Workbook& vlookup_book() {
  static const Workbook wb = [] {
    Workbook w = Workbook::make();
    Sheet* s = w.sheet_mut(0);
    for (uint32_t r = 0; r < 1'000; ++r) {
      s->set_cell(r, 3, Cell(Value::number(r + 1)));
      s->set_cell(r, 4, Cell(Value::number(3.0 * (r + 1))));
    }
    for (uint32_t r = 0; r < 100'000; ++r) {
      s->set_cell(r, 0, formula_cell("VLOOKUP(" + std::to_string(r % 1000 + 1) + ",$D$1:$E$1000,2,FALSE)"));
    }
    share_formula_copies(w.sheet_mut(0)->cells);
    return w;
  }();
  return wb;
}

void BM_FullVlookups100k(benchmark::State& state) {
  run_full(state, vlookup_book(), 100'000, [](const Workbook& wb) {
    return number_at(wb, 0, 0) == 3 && number_at(wb, 99'999, 0) == 3000;
  });
}
BENCHMARK(BM_FullVlookups100k)->Unit(benchmark::kMillisecond);

// (f) 100,000 exact VLOOKUPs over a 1,000-row table whose value column is formulas: D = key, E = D*3.
const Workbook& vlookup_formula_table_book() {
  static const Workbook wb = [] {
    Workbook w = Workbook::make();
    Sheet* s = w.sheet_mut(0);
    for (uint32_t r = 0; r < 1'000; ++r) {
      s->set_cell(r, 3, Cell(Value::number(r + 1)));
      s->set_cell(r, 4, formula_cell("D" + std::to_string(r + 1) + "*3"));
    }
    for (uint32_t r = 0; r < 100'000; ++r) {
      s->set_cell(r, 0, formula_cell("VLOOKUP(" + std::to_string(r % 1000 + 1) + ",$D$1:$E$1000,2,FALSE)"));
    }
    share_formula_copies(w.sheet_mut(0)->cells);
    return w;
  }();
  return wb;
}

void BM_FullVlookups100kFormulaTable(benchmark::State& state) {
  run_full(state, vlookup_formula_table_book(), 101'000, [](const Workbook& wb) {
    return number_at(wb, 0, 0) == 3 && number_at(wb, 999, 0) == 3000 && number_at(wb, 99'999, 0) == 3000 &&
           number_at(wb, 12'344, 0) == 345 * 3;
  });
}
BENCHMARK(BM_FullVlookups100kFormulaTable)->Unit(benchmark::kMillisecond);

// (g) The mixed workbook: A1:A100000 numbers (1..1000 repeating), B1 = A1*2, Bn = An*2+B(n-1),
// Cn = SUM($A$1:An) for n <= 10,000, Dn = VLOOKUP(An,$A$1:$B$1000,2,FALSE) for every row.
constexpr uint32_t kMixedRows = 100'000;
constexpr uint32_t kMixedSums = 10'000;

double mixed_a(uint32_t r) { return static_cast<double>(r % 1000 + 1); }

const Workbook& mixed_book() {
  static const Workbook wb = [] {
    Workbook w = Workbook::make();
    Sheet* s = w.sheet_mut(0);
    for (uint32_t r = 0; r < kMixedRows; ++r) {
      const std::string n = std::to_string(r + 1);
      s->set_cell(r, 0, Cell(Value::number(mixed_a(r))));
      s->set_cell(r, 1, formula_cell(r == 0 ? "A1*2" : "A" + n + "*2+B" + std::to_string(r)));
      if (r < kMixedSums) s->set_cell(r, 2, formula_cell("SUM($A$1:A" + n + ")"));
      s->set_cell(r, 3, formula_cell("VLOOKUP(A" + n + ",$A$1:$B$1000,2,FALSE)"));
    }
    share_formula_copies(w.sheet_mut(0)->cells);
    return w;
  }();
  return wb;
}

// The expected columns, by plain running sums in row order (integers, so exact).
bool mixed_answers_hold(const Workbook& wb) {
  std::vector<double> b(kMixedRows), c(kMixedSums);
  double run_b = 0, run_c = 0;
  for (uint32_t r = 0; r < kMixedRows; ++r) {
    run_b += mixed_a(r) * 2;
    b[r] = run_b;
    if (r < kMixedSums) {
      run_c += mixed_a(r);
      c[r] = run_c;
    }
  }
  for (uint32_t r : {0u, 1u, 999u, 1'000u, 4'321u, 9'999u, 54'321u, kMixedRows - 1}) {
    if (number_at(wb, r, 1) != b[r]) return false;
    if (r < kMixedSums && number_at(wb, r, 2) != c[r]) return false;
    if (number_at(wb, r, 3) != b[static_cast<uint32_t>(mixed_a(r)) - 1]) return false;
  }
  return true;
}

void BM_FullMixedWorkbook(benchmark::State& state) {
  run_full(state, mixed_book(), 2 * kMixedRows + kMixedSums, mixed_answers_hold);
}
BENCHMARK(BM_FullMixedWorkbook)->Unit(benchmark::kMillisecond);

// The mixed workbook as a JSON file holds it: formula texts without results. Each iteration reads the text
// (each formula shape parsed once) and recalculates, as opening the file and converting it does.
void BM_MixedWorkbookFromJson(benchmark::State& state) {
  static const std::string text = json::write_workbook_json(mixed_book());
  for (auto _ : state) {
    auto wb = json::read_workbook_json(text);
    if (!wb) {
      state.SkipWithError("the JSON text does not read back");
      break;
    }
    CalcState st;
    recalc_all(st, *wb);
    state.PauseTiming();
    if (!mixed_answers_hold(*wb)) state.SkipWithError("wrong result");
    { Workbook gone = std::move(*wb); }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * (2 * kMixedRows + kMixedSums)));
  state.counters["text_MB"] = static_cast<double>(text.size()) / 1e6;
  state.counters["peak_rss_mb"] = peak_rss_mb();
}
BENCHMARK(BM_MixedWorkbookFromJson)->Unit(benchmark::kMillisecond);

// (e) One edit of A1, read by 10,000 formulas B_i = $A$1*2+ROW(): incremental recalculation.
void BM_EditCellWith10kDependents(benchmark::State& state) {
  Workbook wb = Workbook::make();
  Sheet* s = wb.sheet_mut(0);
  s->set_cell(0, 0, Cell(Value::number(1)));
  for (uint32_t r = 0; r < 10'000; ++r) s->set_cell(r, 1, formula_cell("$A$1*2+" + std::to_string(r)));
  CalcState st;
  recalc_all(st, wb);
  double x = 1;
  const std::vector<CellKey> changed = {CellKey{0, 0, 0}};
  for (auto _ : state) {
    x += 1;
    wb.sheet_mut(0)->set_cell(0, 0, Cell(Value::number(x)));
    recalc_changed(st, wb, changed);
    if (number_at(wb, 9'999, 1) != 2 * x + 9'999) state.SkipWithError("wrong result");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * 10'000));
  state.counters["peak_rss_mb"] = peak_rss_mb();
}
BENCHMARK(BM_EditCellWith10kDependents)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
