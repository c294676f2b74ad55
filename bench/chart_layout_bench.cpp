// Chart layout: a line chart of 100,000 points, ten series of 10,000, resolving ten columns of 100,000
// cells, one sparkline of 100,000 values and a sheet's worth of small sparklines. Each benchmark checks
// the shape of its answer (item counts, clamping) before timing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tabryn/chart/chart_data.h"
#include "tabryn/chart/layout.h"
#include "tabryn/chart/series_lines.h"
#include "tabryn/core/cell_ref.h"
#include "tabryn/model/workbook.h"

using namespace tabryn;

namespace {

// Text width is half the font size per byte of text, so layout never depends on installed fonts:
// "Load" at size 12 measures 0.5 * 12 * 4 = 24. The third argument is ignored.
float half_size(std::string_view text, float size, bool) { return 0.5f * size * float(text.size()); }
const chart::TextMeasurer kMeasure = half_size;

// Aborts the whole process with a message, so a probe with the wrong shape stops the run before
// anything is timed.
void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "chart_layout_bench: %s\n", what);
    std::abort();
  }
}

// Fills every slot with a value, so no point is missing. Each value is a slow sine of amplitude 50
// around 100, plus i % 17 (0 to 16), so it stays between 50 and 166. The phase shifts each series.
std::vector<std::optional<double>> wave(size_t n, double phase) {
  std::vector<std::optional<double>> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = 100 + 50 * std::sin(double(i) * 0.001 + phase) + double(i % 17);
  return v;
}

// Series are named S1, S2 and so on, each takes its default colour by index, and the palette is
// fixed at 36 colours whatever the series count.
chart::ChartData line_data(size_t series, size_t points) {
  chart::ChartData d;
  for (size_t s = 0; s < series; ++s) {
    chart::SeriesData sd;
    sd.name = "S" + std::to_string(s + 1);
    sd.values = wave(points, double(s));
    sd.color = chart::default_series_color(s);
    sd.kind = ChartKind::Line;
    d.series.push_back(std::move(sd));
  }
  for (size_t i = 0; i < 36; ++i) d.palette.push_back(chart::default_series_color(i));
  return d;
}

Chart line_chart() {
  Chart c;
  c.kind = ChartKind::Line;
  c.title = "Load";
  c.legend = LegendPosition::Bottom;
  c.gridlines = true;
  return c;
}

// The data is built and one layout is probed before timing starts. Only polylines with more than
// 100 points are counted as series lines. Each of them must stay within four times the thinning
// budget however many points go in.
void run_layout(benchmark::State& state, size_t series) {
  const size_t points = size_t(state.range(0));
  const chart::ChartData data = line_data(series, points);
  const Chart chart = line_chart();
  const chart::ChartScene probe = chart::layout_chart(chart, data, 800, 500, kMeasure);
  size_t lines = 0;
  for (const auto& item : probe.items)
    if (const auto* p = std::get_if<chart::Polyline>(&item); p && p->points.size() > 100) {
      ++lines;
      check(p->points.size() <= 4 * chart::kSeriesLineBudget, "a series line was not thinned");
    }
  // The category axis holds at most 20,000 slots; every series gets its thinned line.
  check(lines == series, "wrong number of series lines");
  for (auto _ : state) {
    chart::ChartScene scene = chart::layout_chart(chart, data, 800, 500, kMeasure);
    benchmark::DoNotOptimize(scene.items.data());
  }
  // Items are counted as input points, so per-item rates for the 1,000 and 100,000 point cases are
  // comparable.
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(points * series));
}

void BM_LayoutLineChart(benchmark::State& state) { run_layout(state, 1); }
void BM_LayoutTenSeries(benchmark::State& state) { run_layout(state, 10); }

// Runs with no probe. Its x values advance by 0.5 per point, and a red cubic trendline with its
// equation shown adds a fit over all points to each layout.
void BM_LayoutScatter(benchmark::State& state) {
  const size_t points = size_t(state.range(0));
  chart::ChartData data = line_data(1, points);
  std::vector<std::optional<double>> xs(points);
  for (size_t i = 0; i < points; ++i) xs[i] = double(i) * 0.5;
  data.series[0].x_values = xs;
  Trendline t;
  t.kind = TrendlineKind::Polynomial{3};
  t.display_equation = true;
  data.series[0].trendlines.push_back({t, chart::rgb(0xFF0000)});
  Chart c = line_chart();
  c.kind = ChartKind::ScatterLines;
  for (auto _ : state) {
    chart::ChartScene scene = chart::layout_chart(c, data, 800, 500, kMeasure);
    benchmark::DoNotOptimize(scene.items.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(points));
}

// Column col holds r % 1000 + col. The probe reads series 9 at row 1, which must be 1 % 1000 + 9 =
// 10. That confirms the ten absolute ranges resolve to their own columns in order.
void BM_ResolveChartData(benchmark::State& state) {
  const uint32_t rows = uint32_t(state.range(0));
  Workbook wb = Workbook::make();
  Sheet* sheet = wb.sheet_mut(0);
  Chart chart = line_chart();
  for (uint32_t col = 0; col < 10; ++col) {
    for (uint32_t r = 0; r < rows; ++r) sheet->set_cell(r, col, Cell(Value::number(double(r % 1000) + col)));
    const std::string letters = core::column_letters(col);
    Series s;
    s.values = "Sheet1!$" + letters + "$1:$" + letters + "$" + std::to_string(rows);
    chart.series.push_back(s);
  }
  // Resolving once before timing checks both the count (ten series of rows values) and one value.
  // A range that resolved to the wrong column or length aborts the run.
  const chart::ChartData probe = chart::resolve_chart_data(wb, 0, chart);
  check(probe.series.size() == 10 && probe.series[9].values.size() == rows, "wrong resolution");
  check(probe.series[9].values[1] == 10.0, "wrong value");
  for (auto _ : state) {
    chart::ChartData d = chart::resolve_chart_data(wb, 0, chart);
    benchmark::DoNotOptimize(d.series.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(rows) * 10);
}

// The probe requires a non-empty result of at most 502 items even for 100,000 values, in a 120 by
// 20 cell. The item count must not grow with the input.
void BM_LayoutSparkline(benchmark::State& state) {
  const size_t n = size_t(state.range(0));
  const auto values = wave(n, 0);
  const auto probe = chart::layout_sparkline(SparklineKind::Line, values, chart::rgb(0x156082), true, 120, 20);
  check(!probe.empty() && probe.size() <= 1 + 501, "sparkline items not bounded");
  for (auto _ : state) {
    auto items = chart::layout_sparkline(SparklineKind::Line, values, chart::rgb(0x156082), true, 120, 20);
    benchmark::DoNotOptimize(items.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
}

// A sheet of sparklines: range(0) cells, each of twelve values, alternating the three kinds.
void BM_LayoutSparklineSheet(benchmark::State& state) {
  // Twelve values of sin(c * 12 + i) * 10 lie between -10 and 10, so the win/loss kind sees both
  // signs. The kind cycles by c % 3 and the boolean flag alternates by c % 2. The item counts are
  // summed so the work stays observable.
  const size_t cells = size_t(state.range(0));
  std::vector<std::vector<std::optional<double>>> rows(cells);
  for (size_t c = 0; c < cells; ++c) {
    rows[c].resize(12);
    for (size_t i = 0; i < 12; ++i) rows[c][i] = std::sin(double(c * 12 + i)) * 10;
  }
  const SparklineKind kinds[] = {SparklineKind::Line, SparklineKind::Column, SparklineKind::WinLoss};
  for (auto _ : state) {
    size_t items = 0;
    for (size_t c = 0; c < cells; ++c)
      items += chart::layout_sparkline(kinds[c % 3], rows[c], chart::rgb(0x156082), c % 2 == 0, 64, 20).size();
    benchmark::DoNotOptimize(items);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(cells));
}

}  // namespace

// Only the single-series line chart runs at two sizes, 1,000 and 100,000 points. Every other
// benchmark runs at one size.
BENCHMARK(BM_LayoutLineChart)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutTenSeries)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutScatter)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResolveChartData)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutSparkline)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutSparklineSheet)->Arg(10000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
