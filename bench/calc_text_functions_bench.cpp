// Recalculation of 100,000 formulas of one text or engineering function each, over a column of texts or
// numbers: REGEXREPLACE with a Unicode \w pattern (compiled once, then served from the pattern cache),
// SUBSTITUTE, TEXTSPLIT (its second piece taken with INDEX, so nothing spills) and CONVERT. Each run
// checks its answer. The functions' own cost, without the recalculation around them, is measured in
// functions_text_bench.cpp.
#include <benchmark/benchmark.h>

#include <string>

#include "tabryn/calc/calc_state.h"
#include "tabryn/calc/recalc.h"
#include "tabryn/model/formula_cell.h"
#include "tabryn/model/workbook.h"

namespace {

using namespace tabryn;
using namespace tabryn::calc;

constexpr uint32_t kRows = 100'000;

Cell formula_cell(const std::string& text) { return Cell(Value(), FormulaRef(Formula::parse(text)), 0); }

// Column A holds "r\u00E9f <n>,part <n % 97>,x" (texts) or n (numbers); column B the formula over A.
Workbook make_book(const std::string& formula_head, const std::string& formula_tail, bool numbers) {
  Workbook w = Workbook::make();
  Sheet* s = w.sheet_mut(0);
  for (uint32_t r = 0; r < kRows; ++r) {
    const std::string n = std::to_string(r + 1);
    if (numbers) {
      s->set_cell(r, 0, Cell(Value::number(r + 1)));
    } else {
      s->set_cell(r, 0, Cell(Value::text("r\u00E9f " + n + ",part " + std::to_string((r + 1) % 97) + ",x")));
    }
    s->set_cell(r, 1, formula_cell(formula_head + "A" + n + formula_tail));
  }
  return w;
}

template <class Check>
void run_full(benchmark::State& state, const Workbook& base, Check check) {
  for (auto _ : state) {
    Workbook wb = base;
    CalcState st;
    recalc_all(st, wb);
    state.PauseTiming();
    if (!check(*wb.sheet(0))) state.SkipWithError("wrong result");
    { Workbook gone = std::move(wb); }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
}

bool text_is(const Sheet& s, uint32_t row, uint32_t col, std::string_view want) {
  const Value v = s.cell_value(row, col);
  return v.is_text() && v.as_text() == want;
}

void BM_RegexReplaceWord100k(benchmark::State& state) {
  static const Workbook book = make_book("REGEXREPLACE(", ",\"\\w+\",\"w\")", false);
  run_full(state, book, [](const Sheet& s) {
    return text_is(s, 0, 1, "w w,w w,w") && text_is(s, kRows - 1, 1, "w w,w w,w");
  });
}
BENCHMARK(BM_RegexReplaceWord100k)->Unit(benchmark::kMillisecond);

void BM_Substitute100k(benchmark::State& state) {
  static const Workbook book = make_book("SUBSTITUTE(", ",\"part\",\"piece\")", false);
  run_full(state, book, [](const Sheet& s) { return text_is(s, 0, 1, "r\u00E9f 1,piece 1,x"); });
}
BENCHMARK(BM_Substitute100k)->Unit(benchmark::kMillisecond);

void BM_TextSplit100k(benchmark::State& state) {
  static const Workbook book = make_book("INDEX(TEXTSPLIT(", ",\",\"),1,2)", false);
  run_full(state, book, [](const Sheet& s) { return text_is(s, 0, 1, "part 1"); });
}
BENCHMARK(BM_TextSplit100k)->Unit(benchmark::kMillisecond);

void BM_Convert100k(benchmark::State& state) {
  static const Workbook book = make_book("CONVERT(", ",\"mi\",\"km\")", true);
  run_full(state, book, [](const Sheet& s) {
    const Value v = s.cell_value(1, 1);
    return v.is_number() && v.as_number() == 2 * 1.609344;
  });
}
BENCHMARK(BM_Convert100k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
