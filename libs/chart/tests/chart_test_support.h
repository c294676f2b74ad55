// Shared pieces of the chart tests: a fixed text measurer, small workbooks and scene inspection.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "tabryn/chart/scene.h"
#include "tabryn/chart/scene_builder.h"
#include "tabryn/core/text.h"
#include "tabryn/model/workbook.h"

namespace tabryn::chart::testing {

// 0.5 x size per character: predictable widths for the tables and the golden scenes.
inline float half_size_width(std::string_view text, float size, bool) {
  // Counts Unicode scalars, not bytes, so multibyte characters measure one width each; the bold
  // flag is ignored.
  return 0.5f * size * float(core::utf8_scalar_count(text));
}
// The measurer passed to layout, so text widths in tables and golden scenes do not depend on
// fonts.
inline const TextMeasurer kHalfSize = half_size_width;

// A bad A1 string fails the test and returns without writing; otherwise the value goes into the
// given sheet with the given style index.
inline void put(Workbook& wb, size_t sheet, const std::string& a1, Value v, uint32_t style = 0) {
  const auto c = CellRef::parse(a1);
  ASSERT_TRUE(c.has_value()) << a1;
  wb.sheet_mut(sheet)->set_cell(c->row, c->col, Cell(std::move(v), style));
}
// Shorthand for a number on sheet 0.
inline void put(Workbook& wb, const std::string& a1, double v, uint32_t style = 0) {
  put(wb, 0, a1, Value::number(v), style);
}
// Shorthand for text on sheet 0 with the default style.
inline void put(Workbook& wb, const std::string& a1, const char* t) { put(wb, 0, a1, Value::text(t)); }

// Returns the style index that layout and resolution will see for the given number format code.
inline uint32_t format_style(Workbook& wb, const char* code) {
  Style s;
  s.num_fmt = std::make_shared<const std::string>(code);
  return wb.styles.intern(s);
}

// Copies of every scene item holding alternative T, in scene order.
template <class T>
std::vector<T> items_of(const std::vector<SceneItem>& items) {
  std::vector<T> out;
  for (const SceneItem& it : items)
    if (const T* p = std::get_if<T>(&it)) out.push_back(*p);
  return out;
}

// The strings of all Text items, in scene order.
inline std::vector<std::string> texts_of(const std::vector<SceneItem>& items) {
  std::vector<std::string> out;
  for (const Text& t : items_of<Text>(items)) out.push_back(t.text);
  return out;
}

// Every number finite and every item on the canvas.
inline void expect_clamped(const std::vector<SceneItem>& items, float w, float h) {
  // True only for a finite coordinate within 0..lim inclusive.
  auto in = [&](float x, float lim) { return std::isfinite(x) && x >= 0 && x <= lim; };
  for (const SceneItem& item : items) {
    std::visit(
        [&](const auto& it) {
          using T = std::decay_t<decltype(it)>;
          if constexpr (std::is_same_v<T, Rect>) {
            // Far edges get a 0.01% slack so float rounding at the canvas edge does not fail.
            EXPECT_TRUE(in(it.x, w) && in(it.y, h) && it.w > 0 && it.h > 0 && it.x + it.w <= w * 1.0001f &&
                        it.y + it.h <= h * 1.0001f);
          } else if constexpr (std::is_same_v<T, Polyline> || std::is_same_v<T, Polygon>) {
            for (const PointF& p : it.points) EXPECT_TRUE(in(p.x, w) && in(p.y, h));
          } else if constexpr (std::is_same_v<T, Wedge> || std::is_same_v<T, Circle>) {
            EXPECT_TRUE(in(it.cx, w) && in(it.cy, h) && it.radius > 0 && std::isfinite(it.radius));
            // The whole circle or wedge must lie on the canvas: its radius may not exceed the
            // distance to the nearest edge.
            EXPECT_LE(it.radius, std::min({it.cx, w - it.cx, it.cy, h - it.cy}) + 1e-3f);
          } else {
            // Any other item is checked as Text: finite position, size and angle, and non-empty
            // text.
            EXPECT_TRUE(in(it.x, w) && in(it.y, h) && std::isfinite(it.size) && std::isfinite(it.angle));
            EXPECT_FALSE(it.text.empty());
          }
        },
        item);
  }
}

}  // namespace tabryn::chart::testing
