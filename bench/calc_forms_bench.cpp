// The evaluator's forms at scale, through full recalculation: MAP, BYROW and REDUCE over 100,000 elements (and a
// spilled MAP), OFFSET, INDIRECT and INDEX in 100,000 cells each, and SUBTOTAL over 100,000 rows with hidden
// rows. Each run checks its answer.
#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>

#include "tabryn/calc/calc_state.h"
#include "tabryn/calc/recalc.h"
#include "tabryn/model/formula_cell.h"
#include "tabryn/model/workbook.h"

namespace {

using namespace tabryn;
using namespace tabryn::calc;

constexpr uint32_t kRows = 100'000;

// The cell starts with an empty value, which full recalculation must fill.
Cell formula_cell(const std::string& text) { return Cell(Value(), FormulaRef(Formula::parse(text)), 0); }

double number_at(const Workbook& wb, uint32_t row, uint32_t col) {
  const Value v = wb.sheet(0)->cell_value(row, col);
  // NaN never compares equal, so a missing or non-number result fails the check.
  return v.is_number() ? v.as_number() : std::nan("");
}

// A1:A100000 = 1..100000 and B1:B100000 = 2 plus whatever `extra` adds.
Workbook data_book(const std::function<void(Sheet&)>& extra) {
  Workbook w = Workbook::make();
  Sheet* s = w.sheet_mut(0);
  for (uint32_t r = 0; r < kRows; ++r) {
    s->set_cell(r, 0, Cell(Value::number(r + 1)));
    s->set_cell(r, 1, Cell(Value::number(2)));
  }
  extra(*s);
  return w;
}

// Each iteration copies the base so recalculation starts from the same uncomputed book. The copy
// and recalc_all are timed; the check and the copy's destruction are not.
template <class Check>
void run_full(benchmark::State& state, const Workbook& base, int64_t items, Check check) {
  for (auto _ : state) {
    Workbook wb = base;
    CalcState st;
    recalc_all(st, wb);
    state.PauseTiming();
    if (!check(wb)) state.SkipWithError("wrong result");
    { Workbook gone = std::move(wb); }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * items);
}

// One formula over the whole column, its answer in D1.
void one_formula(benchmark::State& state, const std::string& text, double expected) {
  // Books are cached per formula text, so the 100,000-row data is built once across repetitions.
  static std::map<std::string, Workbook> books;
  auto it = books.find(text);
  if (it == books.end()) {
    it = books.emplace(text, data_book([&](Sheet& s) { s.set_cell(0, 3, formula_cell(text)); })).first;
  }
  run_full(state, it->second, kRows, [&](const Workbook& wb) { return number_at(wb, 0, 3) == expected; });
}

// 100,000 × 100,001 / 2 = 5,000,050,000.
constexpr double kSum = double(kRows) * (kRows + 1) / 2;

void BM_MapLambda(benchmark::State& state) { one_formula(state, "=SUM(MAP(A1:A100000,LAMBDA(x,x*2)))", 2 * kSum); }
BENCHMARK(BM_MapLambda)->Unit(benchmark::kMillisecond);

void BM_MapFunctionName(benchmark::State& state) { one_formula(state, "=SUM(MAP(A1:A100000,ABS))", kSum); }
BENCHMARK(BM_MapFunctionName)->Unit(benchmark::kMillisecond);

void BM_ByRow(benchmark::State& state) {
  // Each row sums to A+2, so the total is kSum + 200,000.
  one_formula(state, "=SUM(BYROW(A1:B100000,LAMBDA(r,SUM(r))))", kSum + 2.0 * kRows);
}
BENCHMARK(BM_ByRow)->Unit(benchmark::kMillisecond);

void BM_Reduce(benchmark::State& state) { one_formula(state, "=REDUCE(0,A1:A100000,LAMBDA(a,b,a+b))", kSum); }
BENCHMARK(BM_Reduce)->Unit(benchmark::kMillisecond);

void BM_MakeArray(benchmark::State& state) {
  // 1000 × 100 ones sum to 100,000.
  one_formula(state, "=SUM(MAKEARRAY(1000,100,LAMBDA(r,c,1)))", 100'000);
}
BENCHMARK(BM_MakeArray)->Unit(benchmark::kMillisecond);

void BM_SubtotalHiddenRows(benchmark::State& state) {
  static const Workbook base = data_book([](Sheet& s) {
    // The visible values are the odd numbers 1..99,999; the first 50,000 odd numbers sum to
    // 50,000², which is the expected total.
    for (uint32_t r = 1; r < kRows; r += 2) s.rows[r].hidden = true;  // every even row (1-based) hidden
    s.set_cell(0, 3, formula_cell("=SUBTOTAL(109,A1:A100000)"));
  });
  run_full(state, base, kRows, [](const Workbook& wb) { return number_at(wb, 0, 3) == double(kRows / 2) * (kRows / 2); });
}
BENCHMARK(BM_SubtotalHiddenRows)->Unit(benchmark::kMillisecond);

// MAP spilling 100,000 values into column D.
void BM_MapSpilled(benchmark::State& state) {
  static const Workbook base = data_book([](Sheet& s) { s.set_cell(0, 3, formula_cell("=MAP(A1:A100000,LAMBDA(x,x+1))")); });
  run_full(state, base, kRows, [](const Workbook& wb) {
    // The spill fills D1:D100000 with A+1, so it runs from 2 to 100,001.
    return number_at(wb, 0, 3) == 2 && number_at(wb, kRows - 1, 3) == kRows + 1;
  });
}
BENCHMARK(BM_MapSpilled)->Unit(benchmark::kMillisecond);

// 100,000 cells each holding the form, column D.
void per_cell(benchmark::State& state, const std::function<std::string(uint32_t)>& text, double expected_last) {
  static std::map<std::string, Workbook> books;
  // The cache key is the first row's text, which differs between the benchmarks that share this
  // cache.
  const std::string key = text(0);
  auto it = books.find(key);
  if (it == books.end()) {
    it = books.emplace(key, data_book([&](Sheet& s) {
                for (uint32_t r = 0; r < kRows; ++r) s.set_cell(r, 3, formula_cell(text(r)));
              })).first;
  }
  run_full(state, it->second, kRows, [&](const Workbook& wb) { return number_at(wb, kRows - 1, 3) == expected_last; });
}

void BM_OffsetPerCell(benchmark::State& state) {
  // The last row (r = 99,999) sums A100000 and B100000: 100,000 + 2.
  per_cell(state, [](uint32_t r) { return "=SUM(OFFSET($A$1," + std::to_string(r) + ",0,1,2))"; }, kRows + 2.0);
}
BENCHMARK(BM_OffsetPerCell)->Unit(benchmark::kMillisecond);

void BM_IndirectPerCell(benchmark::State& state) {
  per_cell(state, [](uint32_t) { return std::string("=INDIRECT(\"A\"&ROW())*2"); }, 2.0 * kRows);
}
BENCHMARK(BM_IndirectPerCell)->Unit(benchmark::kMillisecond);

void BM_IndexPerCell(benchmark::State& state) {
  per_cell(state, [](uint32_t) { return std::string("=INDEX($A$1:$B$100000,ROW(),1)+1"); }, kRows + 1.0);
}
BENCHMARK(BM_IndexPerCell)->Unit(benchmark::kMillisecond);

void BM_IfPerCell(benchmark::State& state) {
  per_cell(state, [](uint32_t r) {
    const std::string a = "A" + std::to_string(r + 1);
    // Rows whose A is at most 5 take the IFERROR branch and give 0. The last row's A is 100,000,
    // so it gives itself.
    return "=IF(" + a + ">5," + a + ",IFERROR(1/0,0))";
  }, double(kRows));
}
BENCHMARK(BM_IfPerCell)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
