// Icons recorded into a shape list: every icon stays in its square at every size, line widths
// follow the capped scale, and sheet icon names match ignoring case.
#include <gtest/gtest.h>

#include <cmath>

#include "tabryn/desktop_ui/icons.h"

namespace tabryn::ui::icons {
namespace {

using tk::Color;
using tk::Rect;
using tk::Vec2;

// The dark ink passed to every icon. It is the same value as the light palette's text slot.
const Color kInk = Color::rgb(36, 36, 36);

// The points a shape covers, ignoring stroke widths.
std::vector<Vec2> extent(const tk::Shape& s) {
  // The visitor reduces each shape kind to the points that bound it. Rectangles and circles give
  // two corners, and text gives only its anchor.
  struct V {
    std::vector<Vec2> operator()(const tk::Stroke& x) const { return x.points; }
    std::vector<Vec2> operator()(const tk::Fill& x) const { return x.points; }
    std::vector<Vec2> operator()(const tk::RectShape& x) const { return {x.rect.min, x.rect.max}; }
    std::vector<Vec2> operator()(const tk::Circle& x) const {
      return {{x.center.x - x.radius, x.center.y - x.radius}, {x.center.x + x.radius, x.center.y + x.radius}};
    }
    std::vector<Vec2> operator()(const tk::Mesh& x) const { return x.positions; }
    std::vector<Vec2> operator()(const tk::Text& x) const { return {x.pos}; }
  };
  return std::visit(V{}, s);
}

TEST(Icons, EveryIconStaysInsideItsSquareAtEverySize) {
  for (float side : {10.0f, 16.0f, 30.0f, 48.0f}) {
    // A rectangle wider than high: the square is centred in it.
    const Rect r{{100, 50}, {100 + side * 3, 50 + side}};
    const float x0 = 100 + side, x1 = x0 + side;
    for (int id = 0; id < kIconCount; ++id) {
      SCOPED_TRACE(::testing::Message() << "icon " << id << " at " << side);
      tk::Painter p;
      // Every id below kIconCount must paint, and each must record at least one shape.
      ASSERT_TRUE(paint_icon(p, r, static_cast<uint8_t>(id), kInk));
      ASSERT_FALSE(p.shapes.empty());
      for (const auto& [clip, shape] : p.shapes)
        for (Vec2 q : extent(shape)) {
          // The 1e-3 tolerance allows for float rounding at the square's edges.
          EXPECT_GE(q.x, x0 - 1e-3f);
          EXPECT_LE(q.x, x1 + 1e-3f);
          EXPECT_GE(q.y, 50 - 1e-3f);
          EXPECT_LE(q.y, 50 + side + 1e-3f);
        }
    }
  }
}

// The line scale is side / 16, clamped to 1 to 2. At 10 and 16 the thin line stays 1.15. At 32 and
// 48 it is 1.15 × 2 = 2.3, since 48 / 16 = 3 is capped at 2.
TEST(Icons, LineWidthsScaleUpToTwiceAndOutlinesStayOnePixel) {
  struct Case {
    float side;
    float thin;
  } cases[] = {{10, 1.15f}, {16, 1.15f}, {32, 2.3f}, {48, 2.3f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.side);
    tk::Painter p;
    // Icon 55 records five shapes here: the rectangle outline first, then thin strokes.
    paint_icon(p, {{0, 0}, {c.side, c.side}}, 55, kInk);  // sheet: an outline and thin lines
    ASSERT_EQ(p.shapes.size(), 5u);
    EXPECT_EQ(std::get<tk::RectShape>(p.shapes[0].second).stroke_width, 1);
    EXPECT_NEAR(std::get<tk::Stroke>(p.shapes[1].second).width, c.thin, 1e-5);
    tk::Painter search;
    paint_icon(search, {{0, 0}, {c.side, c.side}}, kSearch, kInk);
    EXPECT_EQ(std::get<tk::Circle>(search.shapes[0].second).stroke_width, 1);
    // The search circle's radius follows the unclamped side / 16. At side 10 that is 2.5, even
    // though its stroke width stays at the 1.6 floor.
    EXPECT_NEAR(std::get<tk::Circle>(search.shapes[0].second).radius, 4 * c.side / 16, 1e-4);
    EXPECT_NEAR(std::get<tk::Stroke>(search.shapes[1].second).width, 1.6f * std::clamp(c.side / 16, 1.0f, 2.0f), 1e-5);
  }
}

TEST(Icons, AccentsStayFixedAndSecondaryStrokesFade) {
  // Colours are premultiplied, so faded ink of 238 at alpha 115 stores 238 × 115 / 255 ≈ 107 in
  // each channel.
  EXPECT_EQ(faded(Color::rgb(238, 238, 238)), (Color{107, 107, 107, 115}));
  for (Color ink : {kInk, Color::rgb(238, 238, 238)}) {
    tk::Painter p;
    paint_icon(p, {{0, 0}, {16, 16}}, kTable, ink);
    ASSERT_EQ(p.shapes.size(), 4u);
    // The table icon's white body and blue accent stay the same for both inks. Only the outline
    // follows the ink, and the third shape takes the faded ink.
    EXPECT_EQ(std::get<tk::RectShape>(p.shapes[0].second).fill, Color::rgb(255, 255, 255));
    EXPECT_EQ(std::get<tk::RectShape>(p.shapes[0].second).stroke, ink);
    EXPECT_EQ(std::get<tk::RectShape>(p.shapes[1].second).fill, Color::rgb(43, 124, 211));
    EXPECT_EQ(std::get<tk::Stroke>(p.shapes[2].second).color, faded(ink));
  }
  tk::Painter bold;
  paint_icon(bold, {{0, 0}, {16, 16}}, kBold, kInk);
  // The bold icon is a single text shape, centred near the middle of the 16-point square.
  const auto& t = std::get<tk::Text>(bold.shapes[0].second);
  EXPECT_EQ(t.family, "cell-bold");
  EXPECT_EQ(t.size, 12);
  EXPECT_EQ(t.pos, (Vec2{8, 8.5f}));
}

TEST(Icons, UnknownIdsAndNames) {
  tk::Painter p;
  // An id equal to kIconCount is out of range. The call returns false and records nothing.
  EXPECT_FALSE(paint_icon(p, {{0, 0}, {16, 16}}, kIconCount, kInk));
  EXPECT_TRUE(p.shapes.empty());
  // Name lookup ignores case, as "PIE CHART" shows. Unknown names and the empty string give no
  // icon.
  EXPECT_EQ(icon_for_shape_name("Calculator"), 78);
  EXPECT_EQ(icon_for_shape_name("PIE CHART"), 64);
  EXPECT_EQ(icon_for_shape_name("paste"), std::nullopt);
  EXPECT_EQ(icon_for_shape_name(""), std::nullopt);
}

}  // namespace
}  // namespace tabryn::ui::icons
