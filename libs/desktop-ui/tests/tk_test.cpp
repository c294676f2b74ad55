// The toolkit adapter's own pieces: concave fills, colour hand-over, clip rectangles and memory.
#include <gtest/gtest.h>

#include <cmath>

#include "tabryn/desktop_ui/tk_ui.h"
#include "tk_imgui.h"

namespace tabryn::ui::tk {
namespace {

// Adds up the unsigned area of each index triple, using half the absolute cross product. Winding
// does not matter here.
float area(const std::vector<Vec2>& p, const std::vector<uint32_t>& tri) {
  float a = 0;
  for (size_t i = 0; i + 2 < tri.size() + 0; i += 3) {
    Vec2 x = p[tri[i]], y = p[tri[i + 1]], z = p[tri[i + 2]];
    a += std::fabs((y.x - x.x) * (z.y - x.y) - (y.y - x.y) * (z.x - x.x)) / 2;
  }
  return a;
}

TEST(Triangulate, ConcaveOutlinesKeepTheirArea) {
  struct Case {
    const char* what;
    std::vector<Vec2> poly;
    float area;
  } cases[] = {
      {"square", {{0, 0}, {4, 0}, {4, 4}, {0, 4}}, 16},
      {"L shape", {{0, 0}, {4, 0}, {4, 1}, {1, 1}, {1, 4}, {0, 4}}, 7},
      {"L shape, other winding", {{0, 4}, {1, 4}, {1, 1}, {4, 1}, {4, 0}, {0, 0}}, 7},
      {"arrow", {{0, 2}, {3, 0}, {3, 1}, {6, 1}, {6, 3}, {3, 3}, {3, 4}}, 12},
      {"too few points", {{0, 0}, {1, 1}}, 0},
  };
  // With fewer than three points, the expected result is no triangles and an area of 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto tri = triangulate(c.poly);
    EXPECT_EQ(tri.size() % 3, 0u);
    // A simple polygon with n points must split into exactly n − 2 triangles. The area check
    // catches triangles that lie outside a concave outline.
    if (c.poly.size() >= 3) EXPECT_EQ(tri.size(), (c.poly.size() - 2) * 3);
    EXPECT_NEAR(area(c.poly, tri), c.area, 1e-4);
  }
}

// Opaque and fully transparent colours pass through as they are. A translucent colour is divided
// by its alpha: 2, 14 and 7 at alpha 28 become 2 × 255 / 28 ≈ 18, 14 × 255 / 28 = 127.5 → 128, and
// 7 × 255 / 28 ≈ 64.
TEST(ToImgui, OpaqueColoursPassTranslucentOnesUnmultiply) {
  EXPECT_EQ(to_imgui(Color::rgb(243, 243, 243)), IM_COL32(243, 243, 243, 255));
  EXPECT_EQ(to_imgui(Color{0, 0, 0, 0}), IM_COL32(0, 0, 0, 0));
  // The light selection fill: green at alpha 28.
  EXPECT_EQ(to_imgui(Color{2, 14, 7, 28}), IM_COL32(18, 128, 64, 28));
}

TEST(Painter, ClipRectanglesNestAndMemoryKeepsTypes) {
  Painter p;
  // push_clip returns the clip it replaces. Restoring that value with pop_clip undoes one level.
  Rect old = p.push_clip({{0, 0}, {100, 100}});
  Rect mid = p.push_clip({{50, -10}, {200, 60}});
  p.line({0, 0}, {1, 1}, 1, Color::rgb(1, 2, 3));
  p.pop_clip(mid);
  p.rect({{1, 1}, {2, 2}}, 0, Color::rgb(1, 1, 1));
  p.pop_clip(old);
  ASSERT_EQ(p.shapes.size(), 2u);
  // A nested clip is the intersection with the enclosing one: {50,−10}–{200,60} inside
  // {0,0}–{100,100} gives {50,0}–{100,60}.
  EXPECT_EQ(p.shapes[0].first, (Rect{{50, 0}, {100, 60}}));
  EXPECT_EQ(p.shapes[1].first, (Rect{{0, 0}, {100, 100}}));

  Memory m;
  m.get<int>(1) = 5;
  EXPECT_EQ(m.get<int>(1), 5);
  // Entries are keyed by both id and type. Asking for a string under id 1 gives a new empty value
  // and leaves the int untouched.
  EXPECT_EQ(m.get<std::string>(1), "") << "another type under the same id starts afresh";
  EXPECT_NE(make_id(1, "a"), make_id(1, "b"));
  EXPECT_NE(make_id(1, "a"), make_id(2, "a"));
}

// Only the text after the last '|' is used. A key without a bar is returned whole, and a trailing
// bar gives an empty string.
TEST(Translate, KeyAfterTheLastBar) {
  EXPECT_EQ(i18n::tr("menu|File|Open"), "Open");
  EXPECT_EQ(i18n::tr("Open"), "Open");
  EXPECT_EQ(i18n::tr("ends|"), "");
}

}  // namespace
}  // namespace tabryn::ui::tk
