// Writing one chart part whose series cover 100,000 cells: one series of 100,000 numbers; then a
// larger one with categories (texts) and two value series of 100,000 rows each, one through a
// whole-column reference cut down to the used range. The first run checks the point counts.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "tabryn/model/workbook.h"
#include "tabryn/xlsx/chart_part.h"

namespace {

using namespace tabryn;

constexpr uint32_t kRows = 100000;

Workbook build() {
  Workbook wb = Workbook::make();
  Sheet& s = *wb.sheet_mut(0);
  for (uint32_t r = 0; r < kRows; ++r) {
    s.set_cell(r, 0, Cell(Value::text("Item " + std::to_string(r % 1000))));
    s.set_cell(r, 1, Cell(Value::number(r * 0.5)));
    s.set_cell(r, 2, Cell(Value::number(1e6 - r / 3.0)));
  }
  return wb;
}

Chart one_series() {
  Chart c;
  c.kind = ChartKind::ColumnClustered;
  Series a;
  a.name = "Sheet1!$B$1";
  a.values = "Sheet1!$B$1:$B$100000";
  c.series = {a};
  return c;
}

Chart four_caches() {
  Chart c;
  c.kind = ChartKind::LineMarkers;
  c.title = "Series over 100,000 rows";
  Series a;
  a.name = "\"Half\"";
  a.categories = "Sheet1!$A$1:$A$100000";
  a.values = "Sheet1!$B$1:$B$100000";
  Series b = a;
  b.name = "\"Third\"";
  b.values = "Sheet1!C:C";
  c.series = {a, b};
  return c;
}

size_t count(const std::string& text, std::string_view what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

void run(benchmark::State& state, const Chart& c, size_t caches, size_t points) {
  static const Workbook wb = build();
  bool checked = false;
  for (auto _ : state) {
    std::string text = chart::write(wb, 0, c);
    if (!checked) {
      checked = true;
      if (count(text, "<c:ptCount val=\"100000\"/>") != caches || count(text, "<c:pt idx=") != points) {
        state.SkipWithError("unexpected chart part");
        return;
      }
    }
    benchmark::DoNotOptimize(text);
    state.counters["bytes"] = double(text.size());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(points));
}

// The name's one-cell cache adds one point.
void BM_ChartPartWrite_OneSeries(benchmark::State& state) { run(state, one_series(), 1, kRows + 1); }
BENCHMARK(BM_ChartPartWrite_OneSeries)->Unit(benchmark::kMillisecond);

void BM_ChartPartWrite_FourCaches(benchmark::State& state) { run(state, four_caches(), 4, 4 * kRows); }
BENCHMARK(BM_ChartPartWrite_FourCaches)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
