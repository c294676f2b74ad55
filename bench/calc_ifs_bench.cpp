// Conditional aggregation over whole columns through full recalculation: SUMIFS and COUNTIFS over a sheet
// whose used range reaches row 1,000,000, once with 1,000 stored rows spread over it and once with every row
// stored. Each run checks its answer against a count made while building the sheet.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <string>

#include "tabryn/calc/calc_state.h"
#include "tabryn/calc/recalc.h"
#include "tabryn/model/formula_cell.h"
#include "tabryn/model/workbook.h"

namespace {

using namespace tabryn;
using namespace tabryn::calc;

constexpr uint32_t kRows = 1'000'000;

Cell formula_cell(const std::string& text) { return Cell(Value(), FormulaRef(Formula::parse(text)), 0); }

double peak_rss_mb() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

// A: 0..9, or the text "x" on every seventh stored row; B: the row's own number; C: 0..19.
// The formula sits in E1. `expected` is the answer the formula must give.
struct Book {
  Workbook wb = Workbook::make();
  double expected = 0;
};

enum class Formula { SumIfs, CountIfs };

Book make_book(uint32_t stored, Formula f) {
  Book b;
  Sheet* s = b.wb.sheet_mut(0);
  const uint32_t step = kRows / stored;
  for (uint32_t i = 0; i < stored; ++i) {
    // The last stored row is row 1,000,000, so whole columns are clipped to all of it.
    const uint32_t r = (i + 1) * step - 1;
    const bool x = i % 7 == 3;
    const double a = static_cast<double>(i % 10);
    const double bval = static_cast<double>(r + 1);
    const double c = static_cast<double>(i % 20);
    s->set_cell(r, 0, x ? Cell(Value::text("x")) : Cell(Value::number(a)));
    s->set_cell(r, 1, Cell(Value::number(bval)));
    s->set_cell(r, 2, Cell(Value::number(c)));
    if (f == Formula::SumIfs && !x && a > 5) b.expected += bval;
    if (f == Formula::CountIfs && x && c >= 10) b.expected += 1;
  }
  s->set_cell(0, 4, formula_cell(f == Formula::SumIfs ? "SUMIFS(B:B,A:A,\">5\")" : "COUNTIFS(A:A,\"x\",C:C,\">=10\")"));
  return b;
}

void run(benchmark::State& state, const Book& base) {
  for (auto _ : state) {
    Workbook wb = base.wb;
    CalcState st;
    recalc_all(st, wb);
    state.PauseTiming();
    const Value v = wb.sheet(0)->cell_value(0, 4);
    if (!v.is_number() || v.as_number() != base.expected) state.SkipWithError("wrong result");
    { Workbook gone = std::move(wb); }
    state.ResumeTiming();
  }
  state.counters["peak_rss_mb"] = peak_rss_mb();
}

// The four books, each built on first use.
const Book& book(uint32_t stored, Formula f) {
  if (f == Formula::SumIfs) {
    if (stored == kRows) {
      static const Book b = make_book(kRows, Formula::SumIfs);
      return b;
    }
    static const Book b = make_book(1'000, Formula::SumIfs);
    return b;
  }
  if (stored == kRows) {
    static const Book b = make_book(kRows, Formula::CountIfs);
    return b;
  }
  static const Book b = make_book(1'000, Formula::CountIfs);
  return b;
}

void BM_SumIfsWholeColumns(benchmark::State& state) {
  run(state, book(static_cast<uint32_t>(state.range(0)), Formula::SumIfs));
}
BENCHMARK(BM_SumIfsWholeColumns)->Arg(1'000)->Arg(kRows)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CountIfsWholeColumns(benchmark::State& state) {
  run(state, book(static_cast<uint32_t>(state.range(0)), Formula::CountIfs));
}
BENCHMARK(BM_CountIfsWholeColumns)->Arg(1'000)->Arg(kRows)->Unit(benchmark::kMillisecond)->Iterations(5);

// The common per-row form: 10,000 rows, each summing B where A equals its own A, over whole columns
// (walked) or over the explicit rectangle A1:A10000 (read once as a shared array).
Workbook per_row_book(bool whole) {
  Workbook w = Workbook::make();
  Sheet* s = w.sheet_mut(0);
  constexpr uint32_t kN = 10'000;
  for (uint32_t r = 0; r < kN; ++r) {
    s->set_cell(r, 0, Cell(Value::number(r % 100)));
    s->set_cell(r, 1, Cell(Value::number(1)));
    const std::string a = "A" + std::to_string(r + 1);
    s->set_cell(r, 2, formula_cell(whole ? "SUMIFS(B:B,A:A," + a + ")" : "SUMIFS(B1:B10000,A1:A10000," + a + ")"));
  }
  return w;
}

void BM_SumIfsPerRow(benchmark::State& state) {
  static const Workbook whole = per_row_book(true);
  static const Workbook twin = per_row_book(false);
  const Workbook& base = state.range(0) == 1 ? whole : twin;
  for (auto _ : state) {
    Workbook wb = base;
    CalcState st;
    recalc_all(st, wb);
    state.PauseTiming();
    const Value v = wb.sheet(0)->cell_value(9'999, 2);
    if (!v.is_number() || v.as_number() != 100) state.SkipWithError("wrong result");
    { Workbook gone = std::move(wb); }
    state.ResumeTiming();
  }
}
// Argument 1: whole columns; 0: the explicit rectangle.
BENCHMARK(BM_SumIfsPerRow)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// Counting the empty cells of whole columns on a sheet used down to row 1,000 only: the criteria kernels see
// the 1,047,576 rows past the used range without reading them, while a comparison builds the column's whole
// shape. Arg 0 is COUNTIF(A:A,""), 1 COUNTBLANK(A:A), 2 SUM((A:A="")*1); every one must give 1,048,576 less
// the 500 stored cells of column A.
void BM_EmptyCellsOfWholeColumns(benchmark::State& state) {
  static const Workbook base = [] {
    Workbook wb = Workbook::make();
    Sheet* s = wb.sheet_mut(0);
    for (uint32_t r = 0; r < 1'000; r += 2) s->set_cell(r, 0, Cell(Value::number(r)));
    s->set_cell(999, 1, Cell(Value::number(1)));
    return wb;
  }();
  const char* const formulas[] = {"COUNTIF(A:A,\"\")", "COUNTBLANK(A:A)", "SUM((A:A=\"\")*1)"};
  const char* formula = formulas[state.range(0)];
  for (auto _ : state) {
    Workbook wb = base;
    wb.sheet_mut(0)->set_cell(0, 4, formula_cell(formula));
    CalcState st;
    recalc_all(st, wb);
    state.PauseTiming();
    const Value v = wb.sheet(0)->cell_value(0, 4);
    if (!v.is_number() || v.as_number() != 1'048'576 - 500) state.SkipWithError("wrong result");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_EmptyCellsOfWholeColumns)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
