// The geometry of the chart kinds, measured on the items they append.
#include <cmath>
#include <numbers>

#include "chart_test_support.h"
#include "tabryn/chart/kinds.h"
#include "tabryn/chart/layout.h"

namespace tabryn::chart {
namespace {

using testing::items_of;
using testing::texts_of;

// Builds small data sets, lays out one chart kind into a SceneBuilder and measures the appended
// scene items. series_of, data_of and chart_of fill only the fields each test needs, and data_of
// adds a palette of 36 default colours. items_of picks items by type. lines_of_color picks
// polylines by exact colour, because gridlines, axes, whiskers and series lines are all Polyline
// items and colour is the only way to tell them apart. Expected sizes are derived from the values
// in each test, so changing a value changes the geometry the assertions check.
SeriesData series_of(std::vector<std::optional<double>> v, Rgba color = rgb(0x156082)) {
  SeriesData s;
  s.name = "S";
  s.values = std::move(v);
  s.color = color;
  return s;
}

ChartData data_of(std::vector<SeriesData> series, std::vector<std::string> cats = {}) {
  ChartData d;
  d.series = std::move(series);
  d.categories = std::move(cats);
  // Each palette slot comes from default_series_color(i). The pie test expects point 1's wedge to
  // use palette[1], so per-point colours index into this list.
  for (size_t i = 0; i < 36; ++i) d.palette.push_back(default_series_color(i));
  return d;
}

Chart chart_of(ChartKind k, bool labels = false, bool grid = false) {
  Chart c;
  c.kind = k;
  c.data_labels = labels;
  c.gridlines = grid;
  return c;
}

// Keeps the builder's append order, so front() and back() below are the first and last polylines
// drawn in that colour.
std::vector<Polyline> lines_of_color(const std::vector<SceneItem>& items, Rgba c) {
  std::vector<Polyline> out;
  for (const Polyline& p : items_of<Polyline>(items))
    if (p.color == c) out.push_back(p);
  return out;
}

TEST(CategoryChart, Stacked100BarsAndLabels) {
  SceneBuilder b(testing::kHalfSize);
  // Values 3 and -1 have a total magnitude of 4, so as 100% shares they become +75% and -25%.
  const ChartData d = data_of({series_of({3}), series_of({-1}, rgb(0xFFD966))});
  layout_category_chart(b, chart_of(ChartKind::ColumnStacked100, true, true), d, {0, 0, 300, 200}, false);
  const auto grid = lines_of_color(b.items, rgb(0xD9D9D9));
  // The value axis runs from -100% to 100% in steps of 20%, which gives 11 gridlines picked out by
  // colour 0xD9D9D9.
  ASSERT_EQ(grid.size(), 11u);  // -1 .. 1 by 0.2
  // The first gridline drawn is the bottom one at -1 and the last is the top one at +1, so h is
  // the pixel span of the two-unit axis.
  const float bottom = grid.front().points[0].y, top = grid.back().points[0].y, h = bottom - top;
  const auto bars = items_of<Rect>(b.items);
  ASSERT_EQ(bars.size(), 2u);
  // 75% of a two-unit span is 0.375 of h, and the -25% bar is 0.125 of h.
  EXPECT_NEAR(bars[0].h, 0.375f * h, 1e-3);
  EXPECT_NEAR(bars[1].h, 0.125f * h, 1e-3);
  // The positive bar ends exactly where the negative bar begins, so both are anchored at the zero
  // line.
  EXPECT_NEAR(bars[0].y + bars[0].h, bars[1].y, 1e-3);  // both start at zero
  const auto texts = texts_of(b.items);
  // The first text appended is the lowest axis tick, so axis labels are drawn as percentages.
  EXPECT_EQ(texts.front(), "-100%");
  // Data labels show the raw values 3 and -1, not their shares.
  EXPECT_NE(std::find(texts.begin(), texts.end(), "3"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "-1"), texts.end());
  // Label colours follow the bar colour's luminance.
  for (const Text& t : items_of<Text>(b.items)) {
    // The first series uses 0x156082 and gets a 0xFFFFFF label. The second uses 0xFFD966 and gets
    // a 0x262626 label.
    if (t.text == "3") {
      EXPECT_EQ(t.color, rgb(0xFFFFFF));
    }
    if (t.text == "-1") {
      EXPECT_EQ(t.color, rgb(0x262626));
    }
  }
}

TEST(CategoryChart, BarSlotsAndLabelLimit) {
  SceneBuilder b(testing::kHalfSize);
  SeriesData a = series_of({1, 2}), c = series_of({1, 2}), s1 = series_of({1, 2}), s2 = series_of({3, 4});
  a.kind = c.kind = ChartKind::ColumnClustered;
  s1.kind = s2.kind = ChartKind::ColumnStacked;
  // Two clustered series and two stacked series share one category axis. The stacked pair counts
  // as one slot, which gives three slots.
  layout_category_chart(b, chart_of(ChartKind::Combo), data_of({a, c, s1, s2}), {0, 0, 400, 200}, false);
  const auto bars = items_of<Rect>(b.items);
  // Four series with two categories each give 8 bars, appended series by series: a, c, s1, then
  // s2.
  ASSERT_EQ(bars.size(), 8u);
  // Three bar slots: each bar is band / 4.5 wide, the stacked pair shares the third.
  EXPECT_NEAR(bars[4].x, bars[6].x, 1e-4);
  const float band = bars[1].x - bars[0].x;  // the first series' two bars
  // With three bars per band at band / 4.5 each, one and a half bar widths of every band stay
  // empty.
  EXPECT_NEAR(bars[0].w, band / 4.5f, 1e-3);
  // The second clustered series starts one bar width to the right of the first, so neighbouring
  // bars touch.
  EXPECT_NEAR(bars[2].x - bars[0].x, bars[0].w, 1e-3);

  // With 200 points every point is labelled and with 201 not every point is. The 4000-wide plot
  // gives each point room, so the count limit is the only thing changing between the two runs.
  for (size_t n : {200u, 201u}) {
    SceneBuilder lb(testing::kHalfSize);
    std::vector<std::optional<double>> v(n, 1.0);
    layout_category_chart(lb, chart_of(ChartKind::ColumnClustered, true), data_of({series_of(v)}), {0, 0, 4000, 300}, false);
    const auto texts = texts_of(lb.items);
    // The check is >= because other texts, such as axis labels, may also read "1".
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "1") >= std::ptrdiff_t(n), n == 200) << n;
  }
}

TEST(CategoryChart, LinesAreasAndTrendSlots) {
  {
    SceneBuilder b(testing::kHalfSize);
    SeriesData s = series_of({1, std::nullopt, 3});
    layout_category_chart(b, chart_of(ChartKind::LineStacked), data_of({s}), {0, 0, 300, 200}, false);
    const auto lines = lines_of_color(b.items, s.color);
    ASSERT_EQ(lines.size(), 1u);
    // With values 1, missing, 3, the line keeps three points rather than breaking into two runs.
    EXPECT_EQ(lines[0].points.size(), 3u);  // the missing value stays at the running sum
  }
  {
    SceneBuilder b(testing::kHalfSize);
    layout_category_chart(b, chart_of(ChartKind::Area), data_of({series_of({5})}), {0, 0, 300, 200}, false);
    const auto polys = items_of<Polygon>(b.items);
    ASSERT_EQ(polys.size(), 1u);
    // A single value gives a four-corner polygon: two points on the baseline and two at the value.
    ASSERT_EQ(polys[0].points.size(), 4u);
    // One slot: the area is 0.6 of the band wide.
    const float band = (polys[0].points[1].x - polys[0].points[0].x) / 0.6f;
    EXPECT_GT(band, 100);
  }
  {
    SceneBuilder b(testing::kHalfSize);
    // Ten values with a trendline forecast 2.5 categories ahead. The category axis is widened to
    // make room for the forecast while the bars keep to their own ten slots.
    SeriesData s = series_of({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    Trendline t;
    t.forward = 2.5;
    s.trendlines.push_back({t, rgb(0xFF0000)});
    std::vector<std::string> cats;
    for (int i = 0; i < 10; ++i) cats.push_back("c" + std::to_string(i));
    layout_category_chart(b, chart_of(ChartKind::ColumnClustered), data_of({s}, cats), {0, 0, 1000, 200}, false);
    // The trendline is picked out by its own colour, 0xFF0000, and appears as exactly one
    // polyline.
    EXPECT_EQ(lines_of_color(b.items, rgb(0xFF0000)).size(), 1u);
    const auto bars = items_of<Rect>(b.items);
    ASSERT_EQ(bars.size(), 10u);
    // 13 slots: the bars use only the first ten.
    const float band = (bars[1].x - bars[0].x);
    EXPECT_GT(bars[0].x + 12.5f * band, bars[9].x + 2.5f * band);
  }
}

TEST(XyChart, BubbleRadii) {
  SceneBuilder b(testing::kHalfSize);
  SeriesData s = series_of({1, 2, 3, 4, 5});
  s.x_values = std::vector<std::optional<double>>{1, 2, 3, 4, 5};
  // Sizes 0 and missing are skipped. The other sizes are 1, 4 and 9.
  s.bubble_sizes = std::vector<std::optional<double>>{1, 4, 9, 0, std::nullopt};
  // A plot 122.9 high leaves an inner rectangle 100 high (6.3 above, 18.9 + 4 below).
  layout_xy_chart(b, chart_of(ChartKind::Bubble), {s}, {0, 0, 400, 122.9f});
  const auto circles = items_of<Circle>(b.items);
  ASSERT_EQ(circles.size(), 3u);  // sizes 0 and missing draw nothing
  // The radius grows with the square root of the size: sqrt 9, 4, 1 = 3, 2, 1 times 4 gives 12, 8
  // and 4 on the 100-high inner rectangle. Bubbles are drawn largest first, so small ones stay
  // visible on top.
  EXPECT_NEAR(circles[0].radius, 12, 1e-3);  // the largest first
  EXPECT_NEAR(circles[1].radius, 8, 1e-3);
  EXPECT_NEAR(circles[2].radius, 4, 1e-3);
  // Bubbles are drawn with fill alpha 192 and a 0xFFFFFF outline.
  EXPECT_EQ(circles[0].fill->a, 192);
  EXPECT_EQ(circles[0].stroke->color, rgb(0xFFFFFF));
}

TEST(XyChart, ShortXValuesAndLines) {
  SceneBuilder b(testing::kHalfSize);
  SeriesData s = series_of({1, 2, 3});
  s.x_values = std::vector<std::optional<double>>{1, 2};
  layout_xy_chart(b, chart_of(ChartKind::Scatter), {s}, {0, 0, 300, 200});
  // Three y values but only two x values: only the pairs that have both are drawn.
  EXPECT_EQ(items_of<Circle>(b.items).size(), 2u);
  std::vector<std::optional<double>> many;
  for (int i = 0; i < 600; ++i) many.push_back(double(i % 17));
  SceneBuilder lb(testing::kHalfSize);
  layout_xy_chart(lb, chart_of(ChartKind::ScatterLines), {series_of(many)}, {0, 0, 300, 200});
  // With 600 points, ScatterLines draws no markers and only one series polyline.
  EXPECT_TRUE(items_of<Circle>(lb.items).empty());
  EXPECT_EQ(lines_of_color(lb.items, rgb(0x156082)).size(), 1u);
}

TEST(Treemap, SquarifiedCells) {
  const ChartData d = data_of({series_of({6, 6, 4, 3, 2, 2, 1})});
  // The values sum to 24 on a 600 by 400 rectangle, so each unit is 10000 square points.
  const auto cells = treemap_cells(d, {0, 0, 600, 400});
  // Worked layout: the two 6s fill a column 300 wide (12 of 24 units) as two 300 by 200 cells.
  // Then 4 and 3 (7 units, 70000 square points) share a row 233.3 high across the remaining 300,
  // split 171.4 and 128.6. Last, 2, 2 and 1 fill the leftover 300 by 166.7 as 120, 120 and 60.
  struct Expect {
    size_t index;
    float x, y, w, h;
  } expect[] = {{0, 0, 0, 300, 200},         {1, 0, 200, 300, 200},         {2, 300, 0, 171.4f, 233.3f},
                {3, 471.4f, 0, 128.6f, 233.3f}, {4, 300, 233.3f, 120, 166.7f}, {5, 420, 233.3f, 120, 166.7f},
                {6, 540, 233.3f, 60, 166.7f}};
  ASSERT_EQ(cells.size(), 7u);
  for (size_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cells[i].index, expect[i].index);
    EXPECT_NEAR(cells[i].x, expect[i].x, 0.05);
    EXPECT_NEAR(cells[i].y, expect[i].y, 0.05);
    EXPECT_NEAR(cells[i].w, expect[i].w, 0.05);
    EXPECT_NEAR(cells[i].h, expect[i].h, 0.05);
  }
}

TEST(BoxWhisker, QuartilesAndOutliers) {
  SceneBuilder b(testing::kHalfSize);
  // Values 1, 2, 3, 4, 100 give Q1 = 2 and Q3 = 4, so the interquartile range is 2 and the upper
  // fence is 4 + 1.5 * 2 = 7.
  layout_box_whisker(b, false, {series_of({1, 2, 3, 4, 100}), series_of({5})}, {0, 0, 300, 300});
  const auto circles = items_of<Circle>(b.items);
  ASSERT_EQ(circles.size(), 1u);  // 100 lies beyond the upper fence 7
  const auto boxes = items_of<Rect>(b.items);
  ASSERT_EQ(boxes.size(), 2u);
  // A box whose quartiles coincide is still drawn 0.5 high so it stays visible.
  EXPECT_FLOAT_EQ(boxes[1].h, 0.5f);  // a single value: a flat box
  const auto white = lines_of_color(b.items, rgb(0xFFFFFF));
  ASSERT_EQ(white.size(), 6u);  // median and mean X per box
  // The upper whisker ends at 4, the top of the box (Q3 = 4): zero length.
  const auto whiskers = lines_of_color(b.items, rgb(0x156082));
  // whiskers[0] is the first polyline in the series colour.
  EXPECT_FLOAT_EQ(whiskers[0].points[0].y, whiskers[0].points[1].y);
  EXPECT_FLOAT_EQ(whiskers[0].points[0].y, boxes[0].y);
}

TEST(Histogram, BinsAndEdges) {
  struct Case {
    std::vector<std::optional<double>> values;
    size_t bins;
  } cases[] = {{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 4}, {{5, 5, 5}, 1}};
  for (const Case& c : cases) {
    SceneBuilder b(testing::kHalfSize);
    layout_histogram(b, true, false, {series_of(c.values)}, {0, 0, 600, 300});
    EXPECT_EQ(items_of<Rect>(b.items).size(), c.bins);
  }
  std::vector<std::optional<double>> big;
  for (int i = 0; i < 10001; ++i) big.push_back(double(i));
  SceneBuilder bb(testing::kHalfSize);
  layout_histogram(bb, false, false, {series_of(big)}, {0, 0, 2000, 300});
  // 10001 distinct values still produce only 100 bins.
  EXPECT_EQ(items_of<Rect>(bb.items).size(), 100u);

  const LabelFormat g = label_format("General");
  // The first bin label is closed on both ends and later ones are open on the left, so a value
  // equal to a boundary, such as 3, falls in the lower bin.
  EXPECT_EQ(histogram_bin_labels(0, 2, 0, 3, {3, 6}, g), (std::vector<std::string>{"[0, 3.0]", "(3.0, 6.0]"}));
  SceneBuilder eb(testing::kHalfSize);
  layout_histogram(eb, true, false, {series_of({0, 3, 5, 6})}, {0, 0, 600, 300});
  auto texts = texts_of(eb.items);
  // Values 0 and 3 land in [0, 3] and values 5 and 6 in (3, 6], so each bin's count label reads
  // "2".
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "2"), 2);  // both bins hold two values
  EXPECT_NE(std::find(texts.begin(), texts.end(), "[0, 3.0]"), texts.end());
  SceneBuilder same(testing::kHalfSize);
  layout_histogram(same, false, false, {series_of({5, 5})}, {0, 0, 600, 300});
  texts = texts_of(same.items);
  // When all values are equal, the single bin's label repeats that value on both ends.
  EXPECT_NE(std::find(texts.begin(), texts.end(), "[5.0, 5.0]"), texts.end());
  SceneBuilder empty(testing::kHalfSize);
  layout_histogram(empty, false, false, {series_of({}), series_of({1, 2})}, {0, 0, 600, 300});
  // An empty first series draws nothing at all, even though the second series holds values.
  EXPECT_TRUE(empty.items.empty());
}

TEST(Waterfall, TotalsAndBars) {
  struct Case {
    std::vector<std::string> cats;
    std::vector<std::optional<double>> values;
    std::vector<std::string> labels;
    size_t bars;
  } cases[] = {
      {{"Jan", "Feb", "Grand Total"}, {100, -30, 0}, {"100", "-30", "70"}, 3},
      {{"Jan", "Feb", "Subtotal"}, {100, -30, 250}, {"100", "-30", "250"}, 3},
      {{"Jan", "Feb"}, {100, 0}, {"100", "0", "100"}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cats.back());
    SceneBuilder b(testing::kHalfSize);
    layout_waterfall(b, true, false, data_of({series_of(c.values)}, c.cats), {0, 0, 400, 300});
    const auto bars = items_of<Rect>(b.items);
    ASSERT_EQ(bars.size(), c.bars);
    std::vector<std::string> labels;
    for (const Text& t : items_of<Text>(b.items))
      if (t.valign == VertAnchor::Bottom) labels.push_back(t.text);
    EXPECT_EQ(labels, c.labels);
    EXPECT_EQ(*bars[0].fill, rgb(0x3E9B5F));
    // One 0xBFBFBF axis line plus one connector between each pair of neighbouring bars: 1 + 2 = 3
    // lines for three bars.
    EXPECT_EQ(lines_of_color(b.items, rgb(0xBFBFBF)).size(), 1u + c.bars - 1);  // axis line + connectors
  }
  SceneBuilder b(testing::kHalfSize);
  layout_waterfall(b, false, false, data_of({series_of({0})}, {"A"}), {0, 0, 400, 300});
  // A zero total still gets a 0.5-high bar and the text "Total".
  EXPECT_FLOAT_EQ(items_of<Rect>(b.items)[0].h, 0.5f);
  const auto texts = texts_of(b.items);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Total"), texts.end());
}

TEST(Pie, WedgesAndColours) {
  SceneBuilder b(testing::kHalfSize);
  const ChartData d = data_of({series_of({1, 1, 2})});
  // Values 1, 1 and 2 total 4, so the wedges cover a quarter, a quarter and a half of the circle.
  layout_pie(b, false, d, {0, 0, 200, 200}, 0, false);
  const auto w = items_of<Wedge>(b.items);
  ASSERT_EQ(w.size(), 3u);
  const float pi = std::numbers::pi_v<float>;
  EXPECT_FLOAT_EQ(w[0].start, 0);
  EXPECT_FLOAT_EQ(w[0].end, pi / 2);
  EXPECT_FLOAT_EQ(w[1].end, pi);
  EXPECT_FLOAT_EQ(w[2].end, 2 * pi);
  // The first wedge takes the series colour and later wedges take palette entries by point index.
  EXPECT_EQ(w[0].fill, d.series[0].color);
  EXPECT_EQ(w[1].fill, d.palette[1]);
  // A 200 by 200 box gives a radius of 92.
  EXPECT_FLOAT_EQ(w[0].radius, 92);
  EXPECT_TRUE(texts_of(b.items).empty());
  SceneBuilder z(testing::kHalfSize);
  layout_pie(z, true, data_of({series_of({0, std::nullopt})}), {0, 0, 200, 200}, 0, false);
  // With only a zero and a missing value there is nothing to divide the circle by, so nothing is
  // drawn.
  EXPECT_TRUE(z.items.empty());
  SceneBuilder neg(testing::kHalfSize);
  layout_pie(neg, true, data_of({series_of({-3, 3})}), {0, 0, 200, 200}, 0.5f, false);
  // -3 and 3 each take half the circle, so a wedge's angle depends on the value's magnitude.
  EXPECT_FLOAT_EQ(items_of<Wedge>(neg.items)[0].end, pi);
  SceneBuilder sun(testing::kHalfSize);
  layout_pie(sun, false, data_of({series_of({1, 1})}, {"Ab", "Cd"}), {0, 0, 200, 200}, 0.2f, true);
  // With the last argument set, the texts drawn are the category names in order.
  EXPECT_EQ(texts_of(sun.items), (std::vector<std::string>{"Ab", "Cd"}));
}

TEST(Radar, RingsAndSpokes) {
  SceneBuilder b(testing::kHalfSize);
  layout_radar(b, true, data_of({series_of({1, 2})}, {"a", "b"}), {0, 0, 300, 300});
  const auto rings = lines_of_color(b.items, rgb(0xD9D9D9));
  ASSERT_FALSE(rings.empty());
  // Each ring is a closed polyline of 49 points, where the last point repeats the first.
  EXPECT_EQ(rings[0].points.size(), 49u);
  SceneBuilder many(testing::kHalfSize);
  std::vector<std::optional<double>> v(200, 1.0);
  layout_radar(many, false, data_of({series_of(v)}), {0, 0, 400, 400});
  // With 200 categories only every third spoke is drawn, which gives ceil(200 / 3) = 67 grid
  // lines.
  EXPECT_EQ(lines_of_color(many.items, rgb(0xD9D9D9)).size(), 67u);  // spokes 0, 3, ..., 198
  SceneBuilder none(testing::kHalfSize);
  layout_radar(none, true, data_of({series_of({std::nullopt, std::nullopt, std::nullopt})}), {0, 0, 300, 300});
  // All values missing still draws the default 0 to 1 axis: five rings and one spoke per category.
  EXPECT_EQ(lines_of_color(none.items, rgb(0xD9D9D9)).size(), 5u + 3u);  // rings 0.2 .. 1, three spokes
  const auto texts = texts_of(none.items);
  // The first axis label is 0, the scale's minimum.
  EXPECT_EQ(texts.front(), "0");
}

TEST(Funnel, LabelsNeedRoom) {
  SceneBuilder b(testing::kHalfSize);
  std::vector<std::optional<double>> v(40, 1.0);
  layout_funnel(b, true, data_of({series_of(v)}), {0, 0, 300, 200});
  EXPECT_EQ(items_of<Rect>(b.items).size(), 40u);
  // 40 stages in a 200-high plot leave 5-point rows, too small for labels, while every stage still
  // gets its bar.
  EXPECT_TRUE(texts_of(b.items).empty());  // 5-point slots
  SceneBuilder c(testing::kHalfSize);
  layout_funnel(c, true, data_of({series_of({4, 2})}, {"a", "b"}), {0, 0, 300, 200});
  // Each stage gets its value label followed by its category label.
  EXPECT_EQ(texts_of(c.items), (std::vector<std::string>{"4", "a", "2", "b"}));
}

TEST(Stock, RolesBySeriesCount) {
  SceneBuilder one(testing::kHalfSize);
  layout_stock(one, false, data_of({series_of({1, 2, std::nullopt})}), {0, 0, 300, 200});
  // A single series is drawn as markers, and the missing third value is skipped.
  EXPECT_EQ(items_of<Circle>(one.items).size(), 2u);
  SceneBuilder two(testing::kHalfSize);
  layout_stock(two, false, data_of({series_of({5, 6}), series_of({1, std::nullopt})}), {0, 0, 300, 200});
  // With two series, a 0x404040 line is drawn only for the category where both values exist.
  EXPECT_EQ(lines_of_color(two.items, rgb(0x404040)).size(), 1u);
  SceneBuilder four(testing::kHalfSize);
  layout_stock(four, false,
               data_of({series_of({10, std::nullopt, 12, 11}), series_of({13, 13, 13, 13}), series_of({9, 9, 9, 9}),
                        series_of({12, 12, 10, std::nullopt})}),
               {0, 0, 300, 200});
  const auto candles = items_of<Rect>(four.items);
  ASSERT_EQ(candles.size(), 2u);
  // Open 10 rising to close 12 gets a 0xFFFFFF body, and 12 falling to 10 gets a 0x404040 body.
  // Both bodies are 2 units high.
  EXPECT_EQ(*candles[0].fill, rgb(0xFFFFFF));
  EXPECT_EQ(*candles[1].fill, rgb(0x404040));
  EXPECT_NEAR(candles[0].h, candles[1].h, 1e-4);
  // Every category gets a high-low line. Category 1 has a close but no open, so it gets one close
  // tick instead of a candle.
  EXPECT_EQ(lines_of_color(four.items, rgb(0x404040)).size(), 4u + 1u);  // high-low lines and one close tick
}

}  // namespace
}  // namespace tabryn::chart
