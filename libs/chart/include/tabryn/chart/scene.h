// The chart scene: a flat, ordered list of positioned items that a painter draws in list order. Charts and
// sparklines share it. Coordinates are points from the canvas's top-left corner, y downwards.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tabryn::chart {

// Red, green, blue and alpha bytes; alpha is not premultiplied, 255 is opaque.
struct Rgba {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  uint8_t a = 255;
  bool operator==(const Rgba&) const = default;
};

inline constexpr Rgba rgb(uint32_t v, uint8_t alpha = 255) noexcept {
  return {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v), alpha};
}

struct SceneStroke {
  Rgba color;
  float width = 1;
  bool operator==(const SceneStroke&) const = default;
};

struct PointF {
  float x = 0;
  float y = 0;
  bool operator==(const PointF&) const = default;
};

enum class HorizAnchor : uint8_t { Left, Center, Right };
enum class VertAnchor : uint8_t { Top, Middle, Bottom };

// Axis-aligned rectangle; filled when `fill` is present, outlined when `stroke` is.
struct Rect {
  std::optional<SceneStroke> stroke;
  float x = 0, y = 0, w = 0, h = 0;
  float radius = 0;
  std::optional<Rgba> fill;
  bool operator==(const Rect&) const = default;
};

// Open line through the points; the dash pattern of a dashed line is the painter's.
struct Polyline {
  std::vector<PointF> points;
  Rgba color;
  float width = 1;
  bool dashed = false;
  bool operator==(const Polyline&) const = default;
};

// Closed, always filled outline.
struct Polygon {
  std::vector<PointF> points;
  std::optional<SceneStroke> stroke;
  Rgba fill;
  bool operator==(const Polygon&) const = default;
};

// Pie slice (inner_radius 0) or ring segment. Angles in radians run clockwise from 12 o'clock: the point
// at angle a and radius r is (cx + r sin a, cy - r cos a).
struct Wedge {
  std::optional<SceneStroke> stroke;
  float cx = 0, cy = 0;
  float radius = 0;
  float inner_radius = 0;
  float start = 0, end = 0;
  Rgba fill;
  bool operator==(const Wedge&) const = default;
};

struct Circle {
  std::optional<SceneStroke> stroke;
  float cx = 0, cy = 0;
  float radius = 0;
  std::optional<Rgba> fill;
  bool operator==(const Circle&) const = default;
};

// One line of text anchored at (x, y), rotated by `angle` radians about the anchor (positive turns
// clockwise on screen, -pi/2 reads upwards); the anchoring offsets apply along the rotated line.
struct Text {
  std::string text;
  float x = 0, y = 0;
  float size = 9;
  Rgba color;
  float angle = 0;
  bool bold = false;
  HorizAnchor halign = HorizAnchor::Left;
  VertAnchor valign = VertAnchor::Top;
  bool operator==(const Text&) const = default;
};

using SceneItem = std::variant<Rect, Polyline, Polygon, Wedge, Circle, Text>;

// Items in paint order: a later item is drawn over an earlier one.
struct ChartScene {
  std::vector<SceneItem> items;
  bool empty() const noexcept { return items.empty(); }
};

// The caller's measure of a text's width in points at a font size and weight. Widths that are not finite
// or negative count as 0 wherever they are used.
using TextMeasurer = std::function<float(std::string_view text, float size, bool bold)>;

// A rectangle of the canvas: the plot area handed to each chart kind.
struct PlotRect {
  float left = 0, top = 0, width = 0, height = 0;
  float right() const noexcept { return left + width; }
  float bottom() const noexcept { return top + height; }
};

}  // namespace tabryn::chart
