// Pivot reports over large sources: building and placing a report from a million source rows, reading
// such a source alone, and the running-total and rank show-as modes over many row items. Each run
// checks its answer.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tabryn/engine/pivot.h"
#include "tabryn/model/workbook.h"
#include "bench_support.h"

namespace {

using namespace tabryn;

double peak_mb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

PivotField field(const char* name) {
  PivotField f;
  f.source_col = name;
  return f;
}

PivotValue value(const char* src, const char* caption, PivotFunc func, ShowAs show = ShowAs::Normal) {
  PivotValue v;
  v.source_col = src;
  v.name = caption;
  v.func = func;
  v.show_as = show;
  return v;
}

void BM_BuildAndPlace(benchmark::State& state) {
  const uint32_t rows = uint32_t(state.range(0));
  const double before_book = peak_mb();
  Workbook book = bench::pivot_source_book(rows);
  const double with_book = peak_mb();
  PivotTable p;
  p.source = "Sheet1!$A$1:$H$" + std::to_string(rows + 1);
  p.anchor = CellRef{0, 10};
  p.rows = {field("Region"), field("City")};
  p.columns = {field("Month")};
  p.values = {value("Sales", "Sum of Sales", PivotFunc::Sum), value("Units", "Average of Units", PivotFunc::Average)};
  book.sheet_mut(0)->pivots.push_back(p);
  for (auto _ : state) {
    Workbook wb = book;
    auto placed = pivot::place_report(wb, 0, 0, false);
    if (!placed) {
      state.SkipWithError(placed.error().c_str());
      return;
    }
    // 20 regions × (50 cities + a parent row), three header rows and the grand total.
    if (placed->rows() != 20 * 51 + 3 + 1) state.SkipWithError("unexpected report height");
    benchmark::DoNotOptimize(wb);
  }
  state.counters["book_MB"] = with_book - before_book;
  state.counters["peak_beyond_book_MB"] = peak_mb() - with_book;
}
BENCHMARK(BM_BuildAndPlace)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Reading the source alone: eight typed columns of the kept rows and the table of distinct texts.
void BM_ResolveSource(benchmark::State& state) {
  const uint32_t rows = uint32_t(state.range(0));
  const Workbook book = bench::pivot_source_book(rows);
  const std::string text = "Sheet1!$A$1:$H$" + std::to_string(rows + 1);
  for (auto _ : state) {
    auto src = pivot::resolve_source(book, text, 0);
    // Region, City and Month hold 20 + 50 + 12 spellings; the Note column repeats the regions.
    if (!src || src->row_count() != rows || src->texts.size() != 20 + 50 + 12) {
      state.SkipWithError("source read wrongly");
      return;
    }
    benchmark::DoNotOptimize(src);
  }
}
BENCHMARK(BM_ResolveSource)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RunningTotalAndRank(benchmark::State& state) {
  const uint32_t items = uint32_t(state.range(0));
  Workbook wb = Workbook::make();
  Sheet* sh = wb.sheet_mut(0);
  sh->set_value(0, 0, Value::text("Key"));
  sh->set_value(0, 1, Value::text("Sales"));
  for (uint32_t i = 0; i < items; ++i) {
    sh->set_value(i + 1, 0, Value::number(i));
    sh->set_value(i + 1, 1, Value::number(double((i * 7919u) % 1000)));
  }
  PivotTable p;
  p.source = "Sheet1!A:B";
  p.rows = {field("Key")};
  p.values = {value("Sales", "Running", PivotFunc::Sum, ShowAs::RunningTotal),
              value("Sales", "Rank", PivotFunc::Sum, ShowAs::Rank)};
  for (auto _ : state) {
    auto r = pivot::build_report(wb, p, 0);
    if (!r || r->rows.size() != items + 2) {
      state.SkipWithError("report failed");
      return;
    }
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_RunningTotalAndRank)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
