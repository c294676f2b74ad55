// The layout driver: canvas checks, padding, title, axis titles and hostile data.
#include <cmath>
#include <limits>

#include "chart_test_support.h"
#include "tabryn/chart/layout.h"

namespace tabryn::chart {
namespace {

using testing::items_of;
using testing::kHalfSize;

// Drives layout_chart end to end. It checks that unusable canvas sizes yield an empty scene, that
// an empty data set leaves only the framed background, and how titles are chosen, scaled and
// shortened. It also places axis titles and checks that every chart kind keeps extreme, infinite
// and NaN inputs inside the canvas. one_series builds a single named series coloured with
// default_series_color(0), the simplest input that still gives the title fallback and the axes
// something to draw.
ChartData one_series(std::string name, std::vector<std::optional<double>> values) {
  ChartData d;
  SeriesData s;
  s.name = std::move(name);
  s.values = std::move(values);
  s.color = default_series_color(0);
  d.series.push_back(std::move(s));
  return d;
}

TEST(LayoutChart, CanvasChecks) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Chart c;
  const ChartData d = one_series("S", {1, 2});
  // A width of 0.5, a height of 2e7, or a NaN in either dimension makes layout_chart return an
  // empty scene.
  for (auto [w, h] : {std::pair{0.5f, 100.0f}, {100.0f, 20000000.0f}, {nan, 100.0f}, {100.0f, nan}})
    EXPECT_TRUE(layout_chart(c, d, w, h, kHalfSize).empty());
  const auto bare = layout_chart(c, ChartData{}, 300, 200, kHalfSize);
  // With no series, only the background rectangle remains: filled with 0xFFFFFF and outlined in
  // 0xD9D9D9.
  ASSERT_EQ(bare.items.size(), 1u);
  const Rect& bg = std::get<Rect>(bare.items[0]);
  EXPECT_EQ(bg.fill, rgb(0xFFFFFF));
  EXPECT_EQ(bg.stroke->color, rgb(0xD9D9D9));
}

TEST(LayoutChart, TitleFromSingleSeries) {
  struct Case {
    float w, h;
    std::optional<std::string> title;
    const char* text;
    float size, y;
  } cases[] = {
      {300, 200, std::nullopt, "Sales", 14, 8},
      {100, 40, std::nullopt, "Sales", 4.8f, 2},
      {300, 200, "  Revenue ", "Revenue", 14, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Chart ch;
    ch.title = c.title;
    const auto scene = layout_chart(ch, one_series("Sales", {1, 2}), c.w, c.h, kHalfSize);
    const auto texts = items_of<Text>(scene.items);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0].text, c.text);
    EXPECT_FLOAT_EQ(texts[0].size, c.size);
    EXPECT_FLOAT_EQ(texts[0].x, c.w / 2);
    EXPECT_FLOAT_EQ(texts[0].y, c.y);
    EXPECT_EQ(texts[0].halign, HorizAnchor::Center);
  }
  Chart blank;
  // A title that is only spaces shows no title at all and does not fall back to the series name.
  blank.title = "   ";
  for (const Text& t : items_of<Text>(layout_chart(blank, one_series("Sales", {1}), 300, 200, kHalfSize).items))
    EXPECT_NE(t.text, "Sales");
}

TEST(LayoutChart, LongTitleIsShortened) {
  Chart ch;
  ch.title = std::string(100, 'x');
  const auto texts = items_of<Text>(layout_chart(ch, ChartData{}, 300, 200, kHalfSize).items);
  ASSERT_EQ(texts.size(), 1u);
  // Plot width 284 at 7 points per character: 39 characters and the ellipsis.
  EXPECT_EQ(texts[0].text, std::string(39, 'x') + "\u2026");
  SceneBuilder b(kHalfSize);
  // Each character takes half the font size: 14 gives 7, so 284 / 7 allows 40 characters. At size
  // 9 "abc" needs exactly 13.5, while width 4 cannot hold even one character plus the ellipsis.
  EXPECT_EQ(fit_text(b, "abc", 9, 4), "");  // not even one character and the ellipsis
  EXPECT_EQ(fit_text(b, "abc", 9, std::nanf("")), "");
  EXPECT_EQ(fit_text(b, "abc", 9, 13.5f), "abc");
}

TEST(LayoutChart, AxisTitles) {
  Chart ch;
  ch.kind = ChartKind::ColumnClustered;
  ch.x_title = "Month";
  ch.y_title = "Amount";
  const auto texts = items_of<Text>(layout_chart(ch, one_series("S", {1, 2}), 300, 200, kHalfSize).items);
  bool x = false, y = false;
  for (const Text& t : texts) {
    // The x-axis title is anchored at its bottom at y = 192, 8 points above the canvas edge.
    if (t.text == "Month") x = t.valign == VertAnchor::Bottom && t.y == 192;
    // The y-axis title is rotated by -pi/2.
    if (t.text == "Amount") y = std::fabs(t.angle + 1.5707964f) < 1e-6f;
  }
  EXPECT_TRUE(x);
  EXPECT_TRUE(y);
  // Pie charts draw no axis titles.
  ch.kind = ChartKind::Pie;
  for (const Text& t : items_of<Text>(layout_chart(ch, one_series("S", {1, 2}), 300, 200, kHalfSize).items))
    EXPECT_NE(t.text, "Month");
}

TEST(LayoutChart, HostileDataNeverReachesTheScene) {
  const double inf = std::numeric_limits<double>::infinity();
  // Every chart kind gets finite extremes, infinities and NaN in values, x values and bubble
  // sizes, plus an enormous trendline forecast and a duplicate series. The scene must still
  // contain more than the background, and expect_clamped checks that every item lies within the
  // 320 by 240 canvas.
  for (int k = 0; k < kChartKindCount; ++k) {
    SCOPED_TRACE(kChartKindNames[k]);
    Chart ch;
    ch.kind = ChartKind(k);
    ch.legend = LegendPosition::Right;
    ch.data_labels = ch.gridlines = true;
    ChartData d = one_series("S", {1e308, inf, -1e308, std::nan(""), 3, -inf});
    d.series[0].x_values = std::vector<std::optional<double>>{1, 1e308, -1e308, inf, 2, 3};
    d.series[0].bubble_sizes = std::vector<std::optional<double>>{1e308, 1, 2, 3, inf, 4};
    Trendline t;
    t.display_equation = t.display_r_squared = true;
    t.forward = 1e308;
    d.series[0].trendlines.push_back({t, rgb(0)});
    d.series.push_back(d.series[0]);
    const auto scene = layout_chart(ch, d, 320, 240, kHalfSize);
    EXPECT_GT(scene.items.size(), 1u);
    testing::expect_clamped(scene.items, 320, 240);
  }
}

TEST(LayoutChart, TinyPlotDrawsNoBody) {
  Chart ch;
  ch.kind = ChartKind::ColumnClustered;
  ch.title = "T";
  // On a 40 by 20 canvas the title leaves no usable plot, so no axes, grid or series polylines are
  // drawn.
  const auto scene = layout_chart(ch, one_series("S", {1, 2}), 40, 20, kHalfSize);
  EXPECT_TRUE(items_of<Polyline>(scene.items).empty());
}

}  // namespace
}  // namespace tabryn::chart
