// Legend entries by chart kind, swatches and placement.
#include "chart_test_support.h"
#include "tabryn/chart/layout.h"
#include "tabryn/chart/legend.h"

namespace tabryn::chart {
namespace {

using testing::items_of;

// Tests legend_entries, which turns a chart and its data into labelled, coloured swatches
// according to the chart kind. It also tests place_legend, which draws those entries along an edge
// of a rectangle and returns what is left for the plot, and legend_swatch, which draws one swatch
// shape. named gives each series the fixed colour 0x112233 and a chosen kind and length, so
// per-series and per-point colours can be told apart.
SeriesData named(std::string name, ChartKind kind = ChartKind::ColumnClustered, size_t values = 3) {
  SeriesData s;
  s.name = std::move(name);
  s.kind = kind;
  s.values.assign(values, 1.0);
  s.color = rgb(0x112233);
  return s;
}

Chart chart_of(ChartKind k, LegendPosition pos = LegendPosition::Bottom) {
  Chart c;
  c.kind = k;
  c.legend = pos;
  return c;
}

TEST(LegendEntries, ByKind) {
  ChartData d;
  d.series = {named("A")};
  d.categories = {"x", "y"};
  d.palette = {rgb(1), rgb(2)};
  // A pie has one entry per value, even with only two categories: the third entry's text "3"
  // stands in for the missing category name.
  const auto pie = legend_entries(chart_of(ChartKind::Pie), d);
  ASSERT_EQ(pie.size(), 3u);
  EXPECT_EQ(pie[2].text, "3");
  // The first pie entry takes the series colour, and later entries take palette entries by index.
  EXPECT_EQ(pie[0].color, rgb(0x112233));
  EXPECT_EQ(pie[1].color, rgb(2));
  for (ChartKind k : {ChartKind::Histogram, ChartKind::Funnel, ChartKind::Stock})
    EXPECT_TRUE(legend_entries(chart_of(k), d).empty());
  EXPECT_TRUE(legend_entries(chart_of(ChartKind::Line, LegendPosition::None), d).empty());
  // A waterfall's legend is fixed at three entries, Increase, a decrease coloured 0xD64F45, and
  // Total, whatever the data holds.
  const auto wf = legend_entries(chart_of(ChartKind::Waterfall), d);
  ASSERT_EQ(wf.size(), 3u);
  EXPECT_EQ(wf[0].text, "Increase");
  EXPECT_EQ(wf[1].color, rgb(0xD64F45));
  EXPECT_EQ(wf[2].text, "Total");

  ChartData combo;
  combo.series = {named("Cols", ChartKind::ColumnClustered), named("Line", ChartKind::Line)};
  Trendline t;
  combo.series[1].trendlines.push_back({t, rgb(0xFF0000)});
  const auto ce = legend_entries(chart_of(ChartKind::Combo), combo);
  ASSERT_EQ(ce.size(), 3u);
  EXPECT_EQ(ce[0].swatch, LegendSwatch::Box);
  EXPECT_EQ(ce[1].swatch, LegendSwatch::Line);
  // A trendline adds an entry named after its kind and series, in the trendline's colour.
  EXPECT_EQ(ce[2].text, "Linear (Line)");
  EXPECT_EQ(ce[2].color, rgb(0xFF0000));
  // Stacked columns carry no trendline entries.
  EXPECT_EQ(legend_entries(chart_of(ChartKind::ColumnStacked), combo).size(), 2u);
  // The swatch shape follows the chart kind: markers for scatter and line plus marker for
  // LineMarkers.
  EXPECT_EQ(legend_entries(chart_of(ChartKind::Scatter), combo)[0].swatch, LegendSwatch::Marker);
  EXPECT_EQ(legend_entries(chart_of(ChartKind::LineMarkers), combo)[0].swatch, LegendSwatch::LineMarker);
}

TEST(LegendPlacement, BottomRowsAreLimited) {
  SceneBuilder b(testing::kHalfSize);
  std::vector<LegendEntry> entries;
  for (int i = 0; i < 10; ++i) entries.push_back({"entry number " + std::to_string(i), rgb(0), LegendSwatch::Box});
  const PlotRect out = place_legend(b, entries, LegendPosition::Bottom, {0, 0, 200, 100});
  // Two rows at most (floor(30 / 14.4)); each entry is 11.2 + 4.5 * 14 wide, two per row.
  EXPECT_FLOAT_EQ(out.height, 100 - (2 * 14.4f + 4));
  // Two rows of two entries show four box swatches, and the other six entries are left out.
  EXPECT_EQ(items_of<Rect>(b.items).size(), 4u);
}

TEST(LegendPlacement, RightColumnIsCentred) {
  SceneBuilder b(testing::kHalfSize);
  std::vector<LegendEntry> entries(40, LegendEntry{"e", rgb(0), LegendSwatch::Marker});
  const PlotRect out = place_legend(b, entries, LegendPosition::Right, {10, 20, 300, 150});
  const auto circles = items_of<Circle>(b.items);
  // A 150-high legend column holds ten 14.4-high rows of the 40 entries.
  ASSERT_EQ(circles.size(), 10u);
  // The first marker sits 3 below the rectangle's top plus half a row, 7.2.
  EXPECT_FLOAT_EQ(circles[0].cy, 20 + 3 + 7.2f);
  // The plot loses the legend's width plus an 8-point gap, and its left edge stays at 10.
  EXPECT_FLOAT_EQ(out.width, 300 - (18.4f + 4.5f + 8));
  EXPECT_FLOAT_EQ(out.left, 10);
}

TEST(LegendSwatch, Shapes) {
  SceneBuilder b(testing::kHalfSize);
  legend_swatch(b, LegendSwatch::LineMarker, 5, 10, rgb(7));
  ASSERT_EQ(b.items.size(), 2u);
  // A LineMarker swatch draws its line first, then a 2.52-radius circle on top of it.
  EXPECT_FLOAT_EQ(std::get<Circle>(b.items[1]).radius, 2.52f);
  // The line runs from x 5 to 19.4, which is 14.4 long.
  EXPECT_FLOAT_EQ(std::get<Polyline>(b.items[0]).points[1].x, 19.4f);
}

}  // namespace
}  // namespace tabryn::chart
