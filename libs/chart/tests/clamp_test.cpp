// Scene clamping: every item kind repaired onto the canvas or dropped, order kept.
#include <cmath>
#include <limits>

#include "chart_test_support.h"
#include "tabryn/chart/layout.h"

namespace tabryn::chart {
namespace {

// Checks that clamp_item repairs or drops each scene item kind against a width x height canvas,
// and that clamp_scene keeps the survivors in input order. Cases feed NaN, infinities, negative
// and zero sizes, and items off the canvas.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Clamps on a 100 x 100 canvas by default; returns nullopt when the item is dropped.
std::optional<Rect> clamp_rect(Rect r, float w = 100, float h = 100) {
  auto out = clamp_item(r, w, h);
  if (!out) return std::nullopt;
  return std::get<Rect>(*out);
}

// Rows: x -10 w 30 is cut to 0..20, x 120 lies off the canvas and is dropped, and a negative width
// is flipped (x 50 w -30 becomes x 20 w 30). A zero width or a NaN x drops the rect.
TEST(ClampScene, RectExtents) {
  struct Case {
    float x, w;
    bool kept;
    float ex, ew;
  } cases[] = {
      {-10, 30, true, 0, 20},
      {120, 30, false, 0, 0},
      {50, -30, true, 20, 30},
      {10, 0, false, 0, 0},
      {kNaN, 10, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << " " << c.w);
    const auto r = clamp_rect(Rect{std::nullopt, c.x, 10, c.w, 10, 0, rgb(0)});
    ASSERT_EQ(r.has_value(), c.kept);
    if (!r) continue;
    EXPECT_FLOAT_EQ(r->x, c.ex);
    EXPECT_FLOAT_EQ(r->w, c.ew);
  }
}

// A corner radius of 40 on a 20 x 60 rect shrinks to 10, half the shorter side, and a NaN radius
// becomes 0. Zero, negative, infinite or NaN stroke widths remove the stroke, while 80 is cut to
// 50.
TEST(ClampScene, RectRadiusAndStroke) {
  auto r = clamp_rect(Rect{std::nullopt, 0, 0, 20, 60, 40, std::nullopt});
  ASSERT_TRUE(r);
  EXPECT_FLOAT_EQ(r->radius, 10);
  r = clamp_rect(Rect{std::nullopt, 0, 0, 20, 60, kNaN, std::nullopt});
  EXPECT_FLOAT_EQ(r->radius, 0);
  for (float sw : {0.0f, -1.0f, kInf, kNaN}) {
    r = clamp_rect(Rect{SceneStroke{rgb(0), sw}, 0, 0, 20, 20, 0, std::nullopt});
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->stroke.has_value()) << sw;
  }
  r = clamp_rect(Rect{SceneStroke{rgb(0), 80}, 0, 0, 20, 20, 0, std::nullopt});
  EXPECT_FLOAT_EQ(r->stroke->width, 50);
}

TEST(ClampScene, LinesAndPolygons) {
  // One NaN point drops the whole polyline, as do a single-point polyline and a two-point polygon.
  // Surviving points are clamped onto the canvas, and a zero width is raised to 0.1.
  EXPECT_FALSE(clamp_item(Polyline{{{0, 0}, {kNaN, 5}, {3, 3}}, rgb(0), 1, false}, 100, 100));
  EXPECT_FALSE(clamp_item(Polyline{{{0, 0}}, rgb(0), 1, false}, 100, 100));
  auto p = clamp_item(Polyline{{{-5, 0}, {300, 50}}, rgb(0), 0, false}, 100, 100);
  ASSERT_TRUE(p);
  EXPECT_FLOAT_EQ(std::get<Polyline>(*p).width, 0.1f);
  EXPECT_EQ(std::get<Polyline>(*p).points[0], (PointF{0, 0}));
  EXPECT_EQ(std::get<Polyline>(*p).points[1], (PointF{100, 50}));
  EXPECT_FALSE(clamp_item(Polygon{{{0, 0}, {1, 1}}, std::nullopt, rgb(0)}, 100, 100));
}

TEST(ClampScene, WedgesCirclesTexts) {
  // A wedge centred at (50, 40) with radius 60 is cut to 40, the distance to the top edge, and its
  // inner radius of 80 comes down to match. A wedge at x 0 and a circle on the right edge are
  // dropped.
  auto w = clamp_item(Wedge{std::nullopt, 50, 40, 60, 80, 0, 1, rgb(0)}, 100, 100);
  ASSERT_TRUE(w);
  EXPECT_FLOAT_EQ(std::get<Wedge>(*w).radius, 40);
  EXPECT_FLOAT_EQ(std::get<Wedge>(*w).inner_radius, 40);
  EXPECT_FALSE(clamp_item(Wedge{std::nullopt, 0, 40, 60, 0, 0, 1, rgb(0)}, 100, 100));
  EXPECT_FALSE(clamp_item(Circle{std::nullopt, 100, 50, 5, std::nullopt}, 100, 100));
  struct Case {
    float size, expect;
  } sizes[] = {{500, 200}, {0, 1}, {9, 9}};
  // Text sizes are held within 1..200 and positions clamped onto the canvas, so (-5, 300) lands at
  // (0, 100).
  for (const Case& c : sizes) {
    auto t = clamp_item(Text{"a", -5, 300, c.size, rgb(0), 0, false, HorizAnchor::Left, VertAnchor::Top}, 100, 100);
    ASSERT_TRUE(t);
    EXPECT_FLOAT_EQ(std::get<Text>(*t).size, c.expect);
    EXPECT_FLOAT_EQ(std::get<Text>(*t).x, 0);
    EXPECT_FLOAT_EQ(std::get<Text>(*t).y, 100);
  }
  EXPECT_FALSE(clamp_item(Text{"", 5, 5, 9, rgb(0), 0, false, HorizAnchor::Left, VertAnchor::Top}, 100, 100));
}

// The off-canvas rect is dropped while the circle and text keep their order.
TEST(ClampScene, KeepsOrderAndDropsBadItems) {
  std::vector<SceneItem> items{Circle{std::nullopt, 10, 10, 5, std::nullopt},
                               Rect{std::nullopt, 120, 0, 5, 5, 0, std::nullopt},
                               Text{"b", 1, 1, 9, rgb(0), 0, false, HorizAnchor::Left, VertAnchor::Top}};
  const auto out = clamp_scene(std::move(items), 100, 100);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<Circle>(out[0]));
  EXPECT_TRUE(std::holds_alternative<Text>(out[1]));
}

}  // namespace
}  // namespace tabryn::chart
