// Polyline thinning, series lines with smoothing and marker de-duplication.
#include "chart_test_support.h"
#include "tabryn/chart/series_lines.h"

namespace tabryn::chart {
namespace {

using testing::items_of;

// Tests thin_polyline, which cuts a polyline down to fit a point budget while keeping its
// endpoints. It also tests series_line, which draws runs of present screen points (smoothed and
// clipped to a rectangle), and series_markers, which draws at most one marker per small cell. The
// screen points carry a present flag, so gaps in the data split lines and skip markers.
TEST(ThinPolyline, BudgetsAndColumns) {
  std::vector<PointF> own_columns;
  for (int i = 0; i < 100000; ++i) own_columns.push_back({float(i), float(i % 7)});
  EXPECT_EQ(thin_polyline(own_columns, 2000).size(), 3848u);

  std::vector<PointF> packed;
  for (int i = 0; i < 10000; ++i) packed.push_back({float(i) * 300.0f / 10000.0f, float((i * 37) % 101)});
  const auto thin = thin_polyline(packed, 2000);
  EXPECT_LE(thin.size(), 1200u);
  EXPECT_EQ(thin.front(), packed.front());
  EXPECT_EQ(thin.back(), packed.back());

  const std::vector<PointF> small{{0, 0}, {1, 1}, {2, 0}};
  EXPECT_EQ(thin_polyline(small, 3), small);
}

TEST(SeriesLine, RunsAndSmoothing) {
  const TextMeasurer none;
  {
    SceneBuilder b(none);
    std::vector<ScreenPoint> alternate;
    // Every other point is missing, so no two present points are next to each other.
    for (int i = 0; i < 10; ++i) alternate.push_back({i % 2 == 0, float(i), 5});
    series_line(b, alternate, rgb(0), 2, {});
    // No run has two points, so no line is drawn.
    EXPECT_TRUE(b.items.empty());
    series_markers(b, alternate, rgb(0));
    // The five present points still get markers.
    EXPECT_EQ(b.items.size(), 5u);
  }
  struct Case {
    size_t n;
    size_t points;
  } cases[] = {{3, 201}, {2000, 3999}, {2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    SceneBuilder b(none);
    std::vector<ScreenPoint> pts;
    for (size_t i = 0; i < c.n; ++i) pts.push_back({true, float(i) * 0.1f + 10, float(i % 2) * 50 + 10});
    series_line(b, pts, rgb(0), 2, LineClip{true, PlotRect{10, 10, 300, 50}});
    const auto lines = items_of<Polyline>(b.items);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].points.size(), c.points);
    // Smoothing may overshoot, but the clip keeps every point between the plot's top, 10, and its
    // bottom, 60.
    for (const PointF& p : lines[0].points) {
      EXPECT_GE(p.y, 10);
      EXPECT_LE(p.y, 60);
    }
  }
}

TEST(SeriesMarkers, OnePerCell) {
  const TextMeasurer none;
  SceneBuilder b(none);
  series_markers(b, {{true, 10, 10}, {true, 11.5f, 10}, {true, 12.5f, 10}, {false, 40, 40}}, rgb(0x123456));
  const auto circles = items_of<Circle>(b.items);
  // Three present markers within 2.5 points of each other collapse to two, and the missing point
  // draws none.
  ASSERT_EQ(circles.size(), 2u);
  EXPECT_FLOAT_EQ(circles[0].radius, 3.5f);
  EXPECT_EQ(circles[0].stroke->color, rgb(0xFFFFFF));
}

}  // namespace
}  // namespace tabryn::chart
