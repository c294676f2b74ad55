// Conditional formats for display: one painting pass over 10,000 visible cells of a 1,000,000-row
// column under three rules (an expression, a top 10 and a colour scale). The first pass gathers the
// statistics; later passes reuse the cache while the sheet is unchanged.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "tabryn/engine/ops/cond_display.h"
#include "tabryn/model/workbook.h"

namespace {

using namespace tabryn;

constexpr uint32_t kRows = 1'000'000;
constexpr uint32_t kVisible = 10'000;

Workbook make_book() {
  Workbook wb = Workbook::make();
  Sheet* s = wb.sheet_mut(0);
  for (uint32_t r = 0; r < kRows; ++r) s->set_cell(r, 0, Cell(Value::number(double((r * 7919u) % 100000))));
  Style st;
  st.font.bold = true;
  const RangeRef col{{0, 0}, {kRows - 1, 0}};
  s->cond_formats.push_back(CondFormat{{col}, CfRule::Expression{"=A1>50000", st}, 1, false});
  s->cond_formats.push_back(CondFormat{{col}, CfRule::Top10{false, false, 10, st}, 2, false});
  s->cond_formats.push_back(CondFormat{
      {col}, CfRule::ColorScale{{{CfValueKind::Min{}, Color::from_rgb(0)}, {CfValueKind::Max{}, Color::from_rgb(0xFFFFFF)}}},
      3, false});
  return wb;
}

const std::shared_ptr<const Workbook>& shared_book() {
  static const std::shared_ptr<const Workbook> wb = std::make_shared<const Workbook>(make_book());
  return wb;
}
const Workbook& book() { return *shared_book(); }

// Paints the visible window starting at row `top`; answers how many cells came out styled.
size_t paint(cf::CfStatsCache& cache, uint32_t top) {
  size_t styled = 0;
  for (uint32_t r = top; r < top + kVisible; ++r) {
    auto d = cf::eval_cell(cache, book(), 0, r, 0);
    if (!d || !d->color_scale) std::abort();  // every number gets a colour-scale colour
    styled += d->style ? 1 : 0;
  }
  return styled;
}

void BM_FirstPass(benchmark::State& state) {
  for (auto _ : state) {
    cf::CfStatsCache cache;
    benchmark::DoNotOptimize(paint(cache, 500'000));
  }
}
BENCHMARK(BM_FirstPass)->Unit(benchmark::kMillisecond);

// The grid keeps its cache while the document's workbook is the same shared value.
void BM_LaterPass(benchmark::State& state) {
  cf::CfStatsCache cache;
  cache.bind(shared_book());
  paint(cache, 500'000);
  for (auto _ : state) benchmark::DoNotOptimize(paint(cache, 500'000));
}
BENCHMARK(BM_LaterPass)->Unit(benchmark::kMillisecond);

// A pass that reuses the statistics but evaluates every cell again (a cache not bound to the workbook).
void BM_LaterPassUnbound(benchmark::State& state) {
  cf::CfStatsCache cache;
  paint(cache, 500'000);
  for (auto _ : state) benchmark::DoNotOptimize(paint(cache, 500'000));
}
BENCHMARK(BM_LaterPassUnbound)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
