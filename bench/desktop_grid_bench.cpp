// One recorded grid frame of 200 × 50 visible cells (numbers, texts, styles, borders, merges) at
// zoom 10, 100 and 400: cells, selection and headers into a painter, with the display texts kept
// across frames as the window keeps them, and once cold.
#include <benchmark/benchmark.h>

#include <string>

#include "tabryn/desktop_ui/grid.h"
#include "tabryn/model/sheet.h"
#include "tabryn/model/workbook.h"

namespace {

using namespace tabryn;
using namespace tabryn::ui;

// These are the sheet's dimensions; the paint area below is sized so that all of these cells fit.
constexpr uint32_t kRows = 200, kCols = 50;

Workbook make_book(uint16_t zoom) {
  Workbook wb = Workbook::make();
  Sheet& sh = *wb.sheet_mut(0);
  sh.zoom = zoom;
  Style bold;
  bold.font.bold = true;
  Style filled;
  filled.fill = {PatternType::Solid, Color::from_rgb(0xDDEEFF), Color{}};
  filled.borders.bottom = {BorderStyle::Thin, Color{}};
  filled.borders.right = {BorderStyle::Medium, Color::from_theme(4, 0)};
  Style money;
  money.num_fmt = std::make_shared<const std::string>("#,##0.00;[Red]-#,##0.00");
  // Index 0 is the default style; the other three are interned in the workbook, and cells cycle
  // through all four by (r+c)%4.
  const uint32_t styles[] = {0, wb.styles.intern(bold), wb.styles.intern(filled), wb.styles.intern(money)};
  for (uint32_t r = 0; r < kRows; ++r)
    for (uint32_t c = 0; c < kCols; ++c) {
      const uint32_t st = styles[(r + c) % 4];
      // For example, cell (0,0) gets the text "item 0" with style 0, and cell (0,1) gets the
      // number 1.25-3.5 = -2.25 with the bold style.
      if ((r * 7 + c) % 3 == 0) sh.set_cell(r, c, Cell(Value::text("item " + std::to_string(r * kCols + c)), st));
      else sh.set_cell(r, c, Cell(Value::number((r + 1) * 1.25 - c * 3.5), st));
    }
  // Ten three-by-three merges over columns K..M, starting at rows 5, 25, …, 185; the bound r+2 <
  // kRows keeps each merge inside the filled rows.
  for (uint32_t r = 5; r + 2 < kRows; r += 20) sh.merges.push_back({{r, 10}, {r + 2, 12}});
  return wb;
}

void paint_frame(const Workbook& wb, grid::TextCache* texts, benchmark::State& state) {
  const Sheet& sh = *wb.sheet(0);
  // s is the cell scale at this zoom; the area is 50×64×s wide plus 60 and 200×20×s high plus 30.
  const float z = grid::zoom_factor(sh), s = 0.8f * z;
  const tk::Rect area{{0, 0}, {kCols * 64 * s + 60, kRows * 20 * s + 30}};
  const grid::GridLayout layout = grid::GridLayout::make(sh, area, 0, 0);
  const std::vector<grid::Pane> panes = grid::frame_panes(layout);
  const Selection sel{{RangeRef{{2, 2}, {8, 6}}}, {3, 3}, {2, 2}};
  tk::Painter p;
  cf::CfStatsCache cache;
  grid::CellsPass pass{layout, wb, 0, sh, cache, Palette::of(false), tk::approximate_text_width, texts, false};
  grid::paint_cells(p, pass, panes[0].r0, panes[0].r1, panes[0].c0, panes[0].c1);
  grid::paint_selection(p, {layout, sh, sel, layout.range_rect(sel.ranges[0]), Palette::of(false)}, panes[0].r0,
                        panes[0].r1, panes[0].c0, panes[0].c1);
  grid::paint_headers(p, layout, sh, panes, sel.ranges, Palette::of(false), {});
  benchmark::DoNotOptimize(p.shapes.data());
  state.counters["shapes"] = static_cast<double>(p.shapes.size());
  // The cell count of the first pane is widened to 64 bits before the product is taken.
  state.counters["cells"] = static_cast<double>(uint64_t{panes[0].r1 - panes[0].r0 + 1} * (panes[0].c1 - panes[0].c0 + 1));
}

void BM_GridFrame(benchmark::State& state) {
  const auto book = std::make_shared<const Workbook>(make_book(static_cast<uint16_t>(state.range(0))));
  grid::TextCache texts;
  for (auto _ : state) {
    // begin is given the same book and scale on every frame, so the texts cached in earlier frames
    // are reused.
    texts.begin(book, 0, grid::zoom_factor(*book->sheet(0)) * 0.8f);
    paint_frame(*book, &texts, state);
  }
}
BENCHMARK(BM_GridFrame)->Arg(10)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);

void BM_GridFrameCold(benchmark::State& state) {
  const Workbook book = make_book(static_cast<uint16_t>(state.range(0)));
  // With a null text cache, every frame formats its display texts again.
  for (auto _ : state) paint_frame(book, nullptr, state);
}
BENCHMARK(BM_GridFrameCold)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
