// Scene clamping: the last step of every layout, so painters receive only finite numbers on the canvas.
// Items that cannot be repaired are dropped; the rest keep their order.
#include <algorithm>
#include <cmath>

#include "tabryn/chart/layout.h"

namespace tabryn::chart {

namespace {

// Stroke widths above 50 are cut to 50; line widths are also kept at least 0.1, and text sizes
// within 1 to 200.
constexpr float kMaxStrokeWidth = 50.0f;
constexpr float kMinLineWidth = 0.1f;
constexpr float kMinTextSize = 1.0f;
constexpr float kMaxTextSize = 200.0f;

bool finite(float v) { return std::isfinite(v); }
float clamp_into(float v, float hi) { return std::min(hi, std::max(0.0f, v)); }

// Removes a stroke whose width is zero, negative, NaN or infinite; the item itself is kept.
void stroke_rule(std::optional<SceneStroke>& s) {
  if (!s) return;
  if (!(s->width > 0) || !finite(s->width)) {
    s.reset();
    return;
  }
  s->width = std::min(s->width, kMaxStrokeWidth);
}

bool points_finite(const std::vector<PointF>& pts) {
  return std::all_of(pts.begin(), pts.end(), [](const PointF& p) { return finite(p.x) && finite(p.y); });
}

// Centre clamped onto the canvas and radius cut so the whole circle fits; false when nothing is left.
bool fit_circle(float& cx, float& cy, float& radius, float w, float h) {
  // Example: on a 100 by 80 canvas, centre (95, 40) with radius 20 keeps radius min(20, 95, 5, 40,
  // 40) = 5.
  cx = clamp_into(cx, w);
  cy = clamp_into(cy, h);
  radius = std::min({radius, cx, w - cx, cy, h - cy});
  return radius > 0;
}

// A visitor over scene item kinds: each overload repairs the item in place and returns false when
// the item should be dropped.
struct Clamp {
  float w, h;

  bool operator()(Rect& r) const {
    if (!finite(r.x) || !finite(r.y) || !finite(r.w) || !finite(r.h)) return false;
    float l = r.x, rt = r.x + r.w;
    // A negative width is normalised by swapping edges: x = 50, w = -20 becomes left 30, right 50.
    if (r.w < 0) std::swap(l, rt);
    l = clamp_into(l, w);
    rt = clamp_into(rt, w);
    float t = r.y, bt = r.y + r.h;
    if (r.h < 0) std::swap(t, bt);
    t = clamp_into(t, h);
    bt = clamp_into(bt, h);
    const float nw = rt - l, nh = bt - t;
    // A rectangle lying wholly off the canvas clamps to zero size and is dropped.
    if (!(nw > 0) || !(nh > 0)) return false;
    r.x = l;
    r.y = t;
    r.w = nw;
    r.h = nh;
    // Corner radius is kept between 0 and half the shorter side, and becomes 0 when not finite.
    r.radius = finite(r.radius) ? std::min(std::max(r.radius, 0.0f), std::min(nw, nh) / 2) : 0.0f;
    stroke_rule(r.stroke);
    return true;
  }
  bool operator()(Polyline& p) const {
    // A line needs at least two points and a polygon (below) three; points are clamped one by one,
    // so shapes may flatten along the canvas edges.
    if (p.points.size() < 2 || !finite(p.width) || !points_finite(p.points)) return false;
    clamp_points(p.points, w, h);
    p.width = std::clamp(p.width, kMinLineWidth, kMaxStrokeWidth);
    return true;
  }
  bool operator()(Polygon& p) const {
    if (p.points.size() < 3 || !points_finite(p.points)) return false;
    clamp_points(p.points, w, h);
    stroke_rule(p.stroke);
    return true;
  }
  bool operator()(Wedge& g) const {
    if (!finite(g.cx) || !finite(g.cy) || !finite(g.radius) || !finite(g.inner_radius) || !finite(g.start) ||
        !finite(g.end))
      return false;
    if (!fit_circle(g.cx, g.cy, g.radius, w, h)) return false;
    // The inner radius is limited to the already reduced outer radius.
    g.inner_radius = std::min(g.radius, std::max(0.0f, g.inner_radius));
    stroke_rule(g.stroke);
    return true;
  }
  bool operator()(Circle& c) const {
    if (!finite(c.cx) || !finite(c.cy) || !finite(c.radius)) return false;
    if (!fit_circle(c.cx, c.cy, c.radius, w, h)) return false;
    stroke_rule(c.stroke);
    return true;
  }
  bool operator()(Text& t) const {
    if (t.text.empty() || !finite(t.x) || !finite(t.y) || !finite(t.size) || !finite(t.angle)) return false;
    t.size = std::clamp(t.size, kMinTextSize, kMaxTextSize);
    // Only the anchor point is clamped onto the canvas.
    t.x = clamp_into(t.x, w);
    t.y = clamp_into(t.y, h);
    return true;
  }
};

}  // namespace

void clamp_points(std::vector<PointF>& points, float width, float height) {
  for (PointF& p : points) {
    p.x = clamp_into(p.x, width);
    p.y = clamp_into(p.y, height);
  }
}

std::optional<SceneItem> clamp_item(SceneItem item, float width, float height) {
  if (!std::visit(Clamp{width, height}, item)) return std::nullopt;
  return item;
}

std::vector<SceneItem> clamp_scene(std::vector<SceneItem> items, float width, float height) {
  // One pass in place: kept items slide down over dropped ones.
  size_t out = 0;
  const Clamp rule{width, height};
  for (size_t i = 0; i < items.size(); ++i) {
    if (!std::visit(rule, items[i])) continue;
    if (out != i) items[out] = std::move(items[i]);
    ++out;
  }
  // Drops the tail of moved-from items left behind by the compaction.
  items.erase(items.begin() + ptrdiff_t(out), items.end());
  return items;
}

}  // namespace tabryn::chart
