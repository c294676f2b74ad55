// Sparkline layout inside a cell's box.
#include <limits>

#include "chart_test_support.h"
#include "tabryn/chart/layout.h"

namespace tabryn::chart {
namespace {

using testing::items_of;
using Values = std::vector<std::optional<double>>;
// Tests layout_sparkline, which draws values as a line, columns or win/loss bars inside a box the
// size of one cell. Out-of-range boxes and sets with no drawable values give an empty item list.
// Lines break at missing values and draw markers when asked. Columns are measured from a 2-point
// padding on a 16-point drawing height for a 20-high box, and extreme inputs must stay inside the
// box.
constexpr Rgba kBlue = rgb(0x156082);

TEST(Sparkline, BoxChecks) {
  // A width of 0.5 or a height of 2e6 is rejected, while a 1 by 1 box still draws.
  EXPECT_TRUE(layout_sparkline(SparklineKind::Line, {1, 2}, kBlue, false, 0.5f, 10).empty());
  EXPECT_TRUE(layout_sparkline(SparklineKind::Line, {1, 2}, kBlue, false, 10, 2000000).empty());
  EXPECT_FALSE(layout_sparkline(SparklineKind::Column, {1, 2}, kBlue, false, 1, 1).empty());
  // Only missing values, or none at all, draw nothing even with markers on.
  EXPECT_TRUE(layout_sparkline(SparklineKind::Line, {std::nullopt}, kBlue, true, 10, 10).empty());
  EXPECT_TRUE(layout_sparkline(SparklineKind::Line, {}, kBlue, true, 10, 10).empty());
}

TEST(Sparkline, LineRunsAndMarkers) {
  // A single value is drawn as one 1.6-radius marker at the centre of the 100 by 20 box.
  const auto one = layout_sparkline(SparklineKind::Line, {7}, kBlue, false, 100, 20);
  ASSERT_EQ(one.size(), 1u);
  const auto& c = std::get<Circle>(one[0]);
  EXPECT_FLOAT_EQ(c.cx, 50);
  EXPECT_FLOAT_EQ(c.cy, 10);
  EXPECT_FLOAT_EQ(c.radius, 1.6f);

  // With 1, missing, 2, 3 the line covers only the run 2, 3, while the isolated 1 still gets one
  // of the three markers.
  const auto gap = layout_sparkline(SparklineKind::Line, {1, std::nullopt, 2, 3}, kBlue, true, 100, 20);
  const auto lines = items_of<Polyline>(gap);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].points.size(), 2u);
  EXPECT_EQ(items_of<Circle>(gap).size(), 3u);

  // When all values are equal they are drawn at mid-height, 10.
  const auto flat = layout_sparkline(SparklineKind::Line, {4, 4, 4}, kBlue, false, 100, 20);
  const auto flat_lines = items_of<Polyline>(flat);
  ASSERT_EQ(flat_lines.size(), 1u);
  for (const PointF& p : flat_lines[0].points) EXPECT_FLOAT_EQ(p.y, 10);

  Values many(10000);
  for (size_t i = 0; i < many.size(); ++i) many[i] = double(i % 13);
  const auto big = layout_sparkline(SparklineKind::Line, many, kBlue, true, 300, 20);
  const auto circles = items_of<Circle>(big);
  // With 10000 values in 300 points, only 500 markers are kept.
  ASSERT_EQ(circles.size(), 500u);
  const auto bl = items_of<Polyline>(big);
  ASSERT_EQ(bl.size(), 1u);
  // Every sixth point makes ceil(10000 / 6) = 1667 points.
  EXPECT_EQ(bl[0].points.size(), 1667u);  // every sixth point
}

TEST(Sparkline, ColumnsAndWinLoss) {
  const float pad = 2, N = 16;  // height 20
  const auto zeros = layout_sparkline(SparklineKind::Column, {0, 0}, kBlue, false, 100, 20);
  for (const Rect& r : items_of<Rect>(zeros)) {
    // Zero values still get 0.5-high columns sitting on the baseline at 2 + 16.
    EXPECT_FLOAT_EQ(r.h, 0.5f);
    EXPECT_FLOAT_EQ(r.y, pad + N);
  }
  const auto fives = layout_sparkline(SparklineKind::Column, {5, 5}, kBlue, false, 100, 20);
  EXPECT_FLOAT_EQ(items_of<Rect>(fives)[0].h, N);
  const auto mixed = items_of<Rect>(layout_sparkline(SparklineKind::Column, {-2, 3}, kBlue, false, 100, 20));
  ASSERT_EQ(mixed.size(), 2u);
  // Values -2 and 3 span 5 units, so the zero line sits 3/5 of the way down the 16-point height.
  EXPECT_FLOAT_EQ(mixed[0].y, pad + N * 3 / 5);
  // Negative columns are filled 0xD64F45 and positive ones use the given colour.
  EXPECT_EQ(*mixed[0].fill, rgb(0xD64F45));
  EXPECT_EQ(*mixed[1].fill, kBlue);
  // A win/loss bar is drawn for 5 and -0.1 but not for 0. Each takes half the height, above or
  // below the middle.
  const auto wl = items_of<Rect>(layout_sparkline(SparklineKind::WinLoss, {5, 0, -0.1}, kBlue, false, 90, 20));
  ASSERT_EQ(wl.size(), 2u);
  EXPECT_FLOAT_EQ(wl[0].h, N / 2);
  EXPECT_FLOAT_EQ(wl[1].y, pad + N / 2);
  EXPECT_EQ(*wl[1].fill, rgb(0xD64F45));
}

TEST(Sparkline, HostileValues) {
  const double inf = std::numeric_limits<double>::infinity();
  const auto items = layout_sparkline(SparklineKind::Line, {1e308, inf, -1e308, std::nan("")}, kBlue, true, 50, 10);
  testing::expect_clamped(items, 50, 10);
  // Only the two finite values, 1e308 and -1e308, get markers. Infinity and NaN are dropped.
  EXPECT_EQ(items_of<Circle>(items).size(), 2u);
}

}  // namespace
}  // namespace tabryn::chart
