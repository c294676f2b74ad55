// The PDF writer: a 100-page document of sheet-like pages (a grid of 50 rows by 10 columns with
// gridlines, cell texts measured and drawn, a picture on every tenth page), finished into a file;
// and measuring text alone. Each benchmark checks the file's shape before timing.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_support.h"
#include "tabryn/pdf/writer.h"

using namespace tabryn;

namespace {

// Fifty rows of 14.4 points make 720 points and ten columns of 54 make 540, inside the 612 × 792
// page with a 36-point margin.
constexpr int kRows = 50;
constexpr int kCols = 10;
constexpr float kCellW = 54, kCellH = 14.4f, kLeft = 36, kTop = 36;

std::string write_document(int pages, const std::vector<uint8_t>& picture) {
  PdfWriter w;
  w.title = "Benchmark";
  const PdfColor grid{208, 208, 208, 255}, ink{0, 0, 0, 255};
  // A single string is reused for every cell text on every page.
  std::string text;
  for (int p = 0; p < pages; ++p) {
    PdfPage& page = w.add_page(612, 792);
    // Saving state and restoring it at the end keeps each page's clip from leaking past that page.
    page.save_state();
    page.clip_rect(kLeft, kTop, kCols * kCellW, kRows * kCellH);
    // Using <= draws kRows + 1 horizontal lines and, below, kCols + 1 vertical ones, so the outer
    // edges are included.
    for (int r = 0; r <= kRows; ++r)
      page.line(kLeft, kTop + float(r) * kCellH, kLeft + kCols * kCellW, kTop + float(r) * kCellH, 0.5f, grid);
    for (int c = 0; c <= kCols; ++c)
      page.line(kLeft + float(c) * kCellW, kTop, kLeft + float(c) * kCellW, kTop + kRows * kCellH, 0.5f, grid);
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kCols; ++c) {
        // Column 0 numbers items across pages (page 1, row 0 is "Item 50"); other columns get
        // std::to_string of a double, six decimals.
        text = c == 0 ? "Item " + std::to_string(p * kRows + r) : std::to_string((p + 1) * (r + 3) * (c + 7) / 7.0);
        const float tw = pdf::text_width(PdfFont::Helvetica, 10, text);
        // Column 0 is left-aligned 2 points in; the rest are right-aligned 2 points from the right
        // edge using the measured width.
        const float x = c == 0 ? kLeft + float(c) * kCellW + 2 : kLeft + float(c + 1) * kCellW - 2 - tw;
        page.text(x, kTop + float(r + 1) * kCellH - 3.5f, 10, PdfFont::Helvetica, ink, text);
      }
    }
    // Pages 0, 10, 20 and so on carry the 300 × 150 picture drawn at 150 × 75 points: ten pictures
    // for 100 pages, one for a single page.
    if (p % 10 == 0) page.image(400, 700, 150, 75, picture, 300, 150);
    page.restore_state();
  }
  // finish() is called on an rvalue, so the writer is consumed here.
  return std::move(w).finish();
}

void BM_WriteDocument(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  std::vector<uint8_t> picture(300 * 150 * 4);
  // Four bytes per pixel; the fill is deterministic so every run writes identical image data.
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>((i / 4 / 16) * 37 + (i % 4) * 11);
  const std::string probe = write_document(pages, picture);
  // One untimed build checks the page tree's count and the end-of-file trailer before anything is
  // measured.
  bench::check(probe.find("/Count " + std::to_string(pages) + " >>") != std::string::npos, "page count");
  bench::check(probe.ends_with("%%EOF\n"), "trailer");
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string file = write_document(pages, picture);
    bytes = file.size();
    benchmark::DoNotOptimize(file.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetItemsProcessed(state.iterations() * pages);
}
BENCHMARK(BM_WriteDocument)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_TextWidth(benchmark::State& state) {
  const std::string text = "Quarterly revenue \xE2\x80\x94 caf\xC3\xA9 totals 1,234,567.89";
  // Pins the 10-point Helvetica width of "A" exactly, so a changed metrics table fails before
  // timing.
  bench::check(pdf::text_width(PdfFont::Helvetica, 10, "A") == 6.67f, "width of A");
  for (auto _ : state) benchmark::DoNotOptimize(pdf::text_width(PdfFont::HelveticaBold, 11, text));
  // The count is in bytes of the UTF-8 text, not characters.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_TextWidth);

}  // namespace

BENCHMARK_MAIN();
