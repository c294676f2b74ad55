// The painting toolkit every painter of the window uses. Painters record shapes into a retained
// list per layer with a clip rectangle; at the end of the frame the lists are flushed into the GUI
// toolkit's draw lists. Recording keeps the painters free of the GUI toolkit's headers and lets the
// tests read exactly what a painter drew without a GPU.
#pragma once

#include <algorithm>
#include <any>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace tabryn::ui::tk {

// Four 8-bit channels with red, green and blue premultiplied by alpha, as the GPU blends them
// (one, one minus source alpha): a palette value reaches the screen exactly.
struct Color {
  uint8_t r = 0, g = 0, b = 0, a = 0;
  static constexpr Color rgb(uint8_t r, uint8_t g, uint8_t b) { return {r, g, b, 255}; }
  // Premultiplies an unmultiplied colour, rounding each channel to the nearest value.
  static constexpr Color unmultiplied(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    auto m = [a](uint8_t c) { return static_cast<uint8_t>((c * a + 127) / 255); };
    return {m(r), m(g), m(b), a};
  }
  friend constexpr bool operator==(Color, Color) = default;
};

struct Vec2 {
  float x = 0, y = 0;
  friend constexpr bool operator==(Vec2, Vec2) = default;
};

struct Rect {
  Vec2 min, max;
  float width() const { return max.x - min.x; }
  float height() const { return max.y - min.y; }
  bool contains(Vec2 p) const { return p.x >= min.x && p.y >= min.y && p.x < max.x && p.y < max.y; }
  Rect intersect(const Rect& o) const {
    return {{std::max(min.x, o.min.x), std::max(min.y, o.min.y)}, {std::min(max.x, o.max.x), std::min(max.y, o.max.y)}};
  }
  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// An open or closed stroked line through two or more points; a dash pattern of on and off lengths
// when `dash` is not empty.
struct Stroke {
  std::vector<Vec2> points;
  float width = 1;
  Color color;
  bool closed = false;
  std::vector<float> dash;
};
// A filled polygon, convex or not: the flush triangulates concave outlines itself.
struct Fill {
  std::vector<Vec2> points;
  Color color;
};
struct RectShape {
  Rect rect;
  float rounding = 0;
  Color fill;  // alpha 0: no fill
  float stroke_width = 0;
  Color stroke;
};
struct Circle {
  Vec2 center;
  float radius = 0;
  Color fill;
  float stroke_width = 0;
  Color stroke;
};
// Triangles with one colour per vertex; `texture` 0 for none.
struct Mesh {
  std::vector<Vec2> positions;
  std::vector<Vec2> uvs;
  std::vector<Color> colors;
  std::vector<uint32_t> indices;
  uint64_t texture = 0;
};
struct Text {
  Vec2 pos;  // centre of the text when `centred`, else its top-left corner
  std::string text;
  std::string family;
  float size = 13;
  Color color;
  bool centred = false;
  float angle = 0;  // radians, clockwise around `pos`
};
using Shape = std::variant<Stroke, Fill, RectShape, Circle, Mesh, Text>;

// Layers are flushed in this order, so a popup's shapes cover the chrome's whatever the painting
// order.
enum class Layer : uint8_t { Background, Middle, Foreground, Popup, Tooltip };
inline constexpr int kLayerCount = 5;

// One layer's recorded shapes, each with the clip rectangle in force when it was added.
struct Painter {
  Layer layer = Layer::Middle;
  Rect clip{{-1e9f, -1e9f}, {1e9f, 1e9f}};
  std::vector<std::pair<Rect, Shape>> shapes;

  void add(Shape s) { shapes.emplace_back(clip, std::move(s)); }
  void line(Vec2 a, Vec2 b, float width, Color c) { add(Stroke{{a, b}, width, c, false, {}}); }
  void polyline(std::vector<Vec2> pts, float width, Color c, bool closed = false) {
    add(Stroke{std::move(pts), width, c, closed, {}});
  }
  void fill(std::vector<Vec2> pts, Color c) { add(Fill{std::move(pts), c}); }
  void rect(Rect r, float rounding, Color fill, float stroke_width = 0, Color stroke = {}) {
    add(RectShape{r, rounding, fill, stroke_width, stroke});
  }
  void circle(Vec2 c, float radius, Color fill, float stroke_width = 0, Color stroke = {}) {
    add(Circle{c, radius, fill, stroke_width, stroke});
  }
  void text(Vec2 pos, std::string s, std::string family, float size, Color c, bool centred = false) {
    add(Text{pos, std::move(s), std::move(family), size, c, centred});
  }
  // A copy that records into the same list with a narrower clip rectangle.
  Rect push_clip(Rect r) {
    Rect old = clip;
    clip = clip.intersect(r);
    return old;
  }
  void pop_clip(Rect old) { clip = old; }
};

// The frame's painters, one per layer.
struct ShapeList {
  ShapeList() {
    for (int i = 0; i < kLayerCount; ++i) layers[i].layer = static_cast<Layer>(i);
  }
  Painter layers[kLayerCount];
  Painter& layer(Layer l) { return layers[static_cast<int>(l)]; }
  void clear() {
    for (auto& p : layers) p.shapes.clear();
  }
  size_t size() const {
    size_t n = 0;
    for (const auto& p : layers) n += p.shapes.size();
    return n;
  }
};

// What the pointer and the keyboard did to one widget this frame.
struct Response {
  Rect rect;
  bool hovered = false;
  bool clicked = false;
  bool double_clicked = false;
  bool secondary_clicked = false;
  bool dragged = false;
  Vec2 drag_delta;
  bool has_focus = false;
  bool changed = false;
};

// Per-widget memory of any type, kept between frames under the widget's id.
class Memory {
 public:
  template <class T>
  T& get(uint64_t id, T initial = T{}) {
    auto [it, fresh] = data_.try_emplace(id, std::move(initial));
    if (!fresh && it->second.type() != typeid(T)) it->second = T{};
    return std::any_cast<T&>(it->second);
  }
  void forget(uint64_t id) { data_.erase(id); }
  size_t size() const { return data_.size(); }

 private:
  std::unordered_map<uint64_t, std::any> data_;
};

// The mouse cursor a widget asks for this frame.
enum class Cursor : uint8_t { Default, Text, PointingHand, ResizeHorizontal, ResizeVertical, Move, NotAllowed };

}  // namespace tabryn::ui::tk
