// Printing sheet objects: area-average resampling of a large picture to its printed size, painting a
// scene of many items onto a PDF page, and wrapping a long cell text. Each benchmark checks the shape
// of its answer before timing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "bench_support.h"
#include "tabryn/engine/print/print_objects.h"
#include "tabryn/engine/print/text_wrap.h"

using namespace tabryn;

namespace {

void BM_ResamplePicture(benchmark::State& state) {
  // The height is three quarters of the width, so both sizes (1000×750 and 4000×3000) have the
  // same 4:3 shape as the 300×225 box and must fit it exactly. The fill only gives the pixels
  // varied bytes; the cast wraps each value modulo 256.
  const uint32_t w = static_cast<uint32_t>(state.range(0)), h = w * 3 / 4;
  std::vector<uint8_t> rgba(size_t(w) * h * 4);
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 7 + i / 4096);
  const auto [nw, nh] = print::fit_size(w, h, 300, 225);
  bench::check(nw == 300 && nh == 225, "fitted size");
  // The output length is checked once, outside the timed loop: 300 × 225 pixels of 4 bytes is
  // 270,000 bytes.
  bench::check(print::resample_rgba(rgba, w, h, nw, nh).size() == size_t(nw) * nh * 4, "resampled pixels");
  for (auto _ : state) {
    auto out = print::resample_rgba(rgba, w, h, nw, nh);
    benchmark::DoNotOptimize(out.data());
  }
  // Throughput counts source pixels, not output pixels: 750,000 per iteration at width 1000.
  state.SetItemsProcessed(state.iterations() * int64_t(w) * h);
}
BENCHMARK(BM_ResamplePicture)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_PaintScene(benchmark::State& state) {
  // Each of the 1000 rounds adds a bar, a label and a wedge, so the scene holds 3000 items.
  std::vector<chart::SceneItem> items;
  for (int i = 0; i < 1000; ++i) {
    chart::Rect bar;
    // Bars repeat across 50 slots 8 apart (x from 0 to 392), with heights from 0 to 36.
    bar.x = float(i % 50) * 8, bar.y = 100, bar.w = 6, bar.h = float(i % 37);
    bar.fill = chart::Rgba{68, 114, 196, 200};
    items.push_back(bar);
    chart::Text label;
    label.text = "Q" + std::to_string(i);
    label.x = bar.x, label.y = 150, label.size = 8;
    label.halign = chart::HorizAnchor::Center;
    items.push_back(label);
    chart::Wedge slice;
    slice.cx = 50, slice.cy = 50, slice.radius = 40, slice.start = float(i) * 0.006f, slice.end = slice.start + 0.5f;
    slice.fill = chart::Rgba{237, 125, 49, 255};
    items.push_back(slice);
  }
  {
    PdfWriter w;
    PdfPage& page = w.add_page(612, 792);
    print::paint_scene(page, items, {36, 36, 0.75f});
    bench::check(page.content().find("/F1 6 Tf") != std::string::npos, "scaled label size");
  }
  for (auto _ : state) {
    // A fresh writer and page are made in each iteration, so the page content does not grow from
    // run to run.
    PdfWriter w;
    PdfPage& page = w.add_page(612, 792);
    print::paint_scene(page, items, {36, 36, 0.75f});
    benchmark::DoNotOptimize(page.content().data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(items.size()));
}
BENCHMARK(BM_PaintScene)->Unit(benchmark::kMillisecond);

void BM_WrapLines(benchmark::State& state) {
  std::string text;
  // Every eleventh token (i = 0, 11, …, 4994, which is 455 times) carries a newline, so the text
  // has hard breaks as well as lines wrapped at width 120.
  for (int i = 0; i < 5000; ++i) text += (i % 11 == 0 ? "paragraph\n" : "word ") + std::to_string(i) + ' ';
  const auto lines = print::wrap_lines(text, PdfFont::Helvetica, 10, 120);
  // The count must exceed 500, and it may pass the kMaxWrapLines cap by at most 10.
  bench::check(lines.size() > 500 && lines.size() <= print::kMaxWrapLines + 10, "line count");
  for (auto _ : state) benchmark::DoNotOptimize(print::wrap_lines(text, PdfFont::Helvetica, 10, 120).size());
  state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}
BENCHMARK(BM_WrapLines)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
