/*
 * Turns a frame's recorded shapes into Dear ImGui draw-list geometry. flush walks each layer's
 * (clip, shape) pairs, pushes the clip rectangle and hands the shape variant to Emit, whose
 * overloads draw strokes, fills, rectangles, circles, meshes and text. Fills go through
 * triangulate and are written as raw triangles that use the font atlas's white-pixel UV, so they
 * need no texture of their own. Every colour passes through to_imgui on the way in, which
 * unmultiplies translucent ones.
 */
#include "tk_imgui.h"

#include <algorithm>
#include <cmath>

#include "font_atlas.h"

namespace tabryn::ui::tk {
namespace {

ImVec2 iv(Vec2 v) { return {v.x, v.y}; }

// Gives twice the signed area of triangle o, a, b. It is positive when b lies on one side of o→a,
// negative on the other side, and zero when the three points are collinear.
float cross(Vec2 o, Vec2 a, Vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// A point on an edge or a corner counts as inside, since a zero cross product sets neither neg nor
// pos.
bool inside_triangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
  float d1 = cross(a, b, p), d2 = cross(b, c, p), d3 = cross(c, a, p);
  bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
  return !(neg && pos);
}

// Walks the polyline spending the dash pattern's lengths in turn, drawing while on and skipping
// while off. The remaining length carries across segment joins, so a dash can bend round a corner.
void dashed(ImDrawList* dl, const Stroke& s, ImU32 col) {
  std::vector<Vec2> pts = s.points;
  // Closing the outline repeats the first point, so the last edge is dashed too.
  if (s.closed && !pts.empty()) pts.push_back(pts.front());
  size_t dash_i = 0;
  float left = s.dash[0];
  bool on = true;
  for (size_t i = 1; i < pts.size(); ++i) {
    Vec2 a = pts[i - 1], b = pts[i];
    float len = std::hypot(b.x - a.x, b.y - a.y), at = 0;
    while (len > 0 && at < len) {
      float step = std::min(left, len - at);
      if (on) {
        float t0 = at / len, t1 = (at + step) / len;
        dl->AddLine({a.x + (b.x - a.x) * t0, a.y + (b.y - a.y) * t0}, {a.x + (b.x - a.x) * t1, a.y + (b.y - a.y) * t1},
                    col, s.width);
      }
      at += step;
      left -= step;
      if (left <= 0) {
        dash_i = (dash_i + 1) % s.dash.size();
        // Each later dash or gap is held to at least 0.5, so every pattern step advances the walk.
        left = std::max(0.5f, s.dash[dash_i]);
        on = !on;
      }
    }
  }
}

struct Emit {
  ImDrawList* dl;
  detail::FontAtlas* fonts;
  void operator()(const Stroke& s) const {
    if (s.points.size() < 2) return;
    const ImU32 col = to_imgui(s.color);
    if (!s.dash.empty()) return dashed(dl, s, col);
    std::vector<ImVec2> pts;
    for (Vec2 p : s.points) pts.push_back(iv(p));
    dl->AddPolyline(pts.data(), static_cast<int>(pts.size()), col, s.closed ? ImDrawFlags_Closed : 0, s.width);
  }
  void operator()(const Fill& f) const {
    if (f.points.size() < 3) return;
    const ImU32 col = to_imgui(f.color);
    // Every index gets its own vertex, so the vertex and index counts reserved are both the
    // triangle index count. For example, a square yields 6 indices and 6 vertices.
    auto tri = triangulate(f.points);
    dl->PrimReserve(static_cast<int>(tri.size()), static_cast<int>(tri.size()));
    const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
    for (uint32_t i : tri) {
      // _VtxCurrentIdx advances with each PrimWriteVtx, so each index points at the vertex written
      // right after it.
      dl->PrimWriteIdx(static_cast<ImDrawIdx>(dl->_VtxCurrentIdx));
      dl->PrimWriteVtx(iv(f.points[i]), uv, col);
    }
  }
  void operator()(const RectShape& r) const {
    if (r.fill.a) dl->AddRectFilled(iv(r.rect.min), iv(r.rect.max), to_imgui(r.fill), r.rounding);
    if (r.stroke.a && r.stroke_width > 0) {
      // Outlines lie inside the rectangle.
      const float h = r.stroke_width / 2;
      dl->AddRect({r.rect.min.x + h, r.rect.min.y + h}, {r.rect.max.x - h, r.rect.max.y - h}, to_imgui(r.stroke),
                  r.rounding, 0, r.stroke_width);
    }
  }
  void operator()(const Circle& c) const {
    if (c.fill.a) dl->AddCircleFilled(iv(c.center), c.radius, to_imgui(c.fill));
    if (c.stroke.a && c.stroke_width > 0) dl->AddCircle(iv(c.center), c.radius, to_imgui(c.stroke), 0, c.stroke_width);
  }
  void operator()(const Mesh& m) const {
    if (m.positions.empty() || m.indices.empty()) return;
    // The texture id is pushed only for textured meshes and popped afterwards, so untextured
    // meshes draw with the font atlas and its white pixel.
    if (m.texture) dl->PushTextureID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(m.texture)));
    dl->PrimReserve(static_cast<int>(m.indices.size()), static_cast<int>(m.indices.size()));
    const ImVec2 white = ImGui::GetFontTexUvWhitePixel();
    for (uint32_t i : m.indices) {
      if (i >= m.positions.size()) i = 0;  // a bad index draws a degenerate triangle, never reads past the end
      dl->PrimWriteIdx(static_cast<ImDrawIdx>(dl->_VtxCurrentIdx));
      // UVs are used only when the mesh has a texture and a UV entry for this index; otherwise the
      // white pixel gives a flat colour. A missing colour entry draws white.
      ImVec2 uv = i < m.uvs.size() && m.texture ? iv(m.uvs[i]) : white;
      dl->PrimWriteVtx(iv(m.positions[i]), uv, to_imgui(i < m.colors.size() ? m.colors[i] : Color::rgb(255, 255, 255)));
    }
    if (m.texture) dl->PopTextureID();
  }
  void operator()(const Text& t) const {
    if (t.text.empty()) return;
    if (fonts) fonts->note_text(t.text);
    // The atlas is asked for the size times FontGlobalScale, so the font it returns matches the
    // scaled size, while drawing below still passes the unscaled t.size.
    ImFont* font = fonts ? fonts->font(t.family, t.size * ImGui::GetIO().FontGlobalScale) : ImGui::GetFont();
    if (font == nullptr) return;
    const char* b = t.text.data();
    const char* e = b + t.text.size();
    ImVec2 pos = iv(t.pos);
    if (t.centred) {
      // Centring shifts the origin by half the measured size. 1e9 is the maximum width, so the
      // measurement is not cut short.
      ImVec2 size = font->CalcTextSizeA(t.size, 1e9f, 0, b, e);
      pos = {pos.x - size.x / 2, pos.y - size.y / 2};
    }
    if (t.angle == 0) {
      dl->AddText(font, t.size, pos, to_imgui(t.color), b, e);
      return;
    }
    // Rotated text: lay it out straight, then turn its new vertices around the anchor.
    const int first = dl->VtxBuffer.Size;
    dl->AddText(font, t.size, pos, to_imgui(t.color), b, e);
    const float cs = std::cos(t.angle), sn = std::sin(t.angle);
    // Rotation is about t.pos rather than the shifted origin, so centred text turns around its
    // centre and other text turns around its top-left.
    for (int i = first; i < dl->VtxBuffer.Size; ++i) {
      ImVec2& p = dl->VtxBuffer[i].pos;
      const float dx = p.x - t.pos.x, dy = p.y - t.pos.y;
      p = {t.pos.x + dx * cs - dy * sn, t.pos.y + dx * sn + dy * cs};
    }
  }
};

}  // namespace

// Translucent channels are divided by alpha with rounding and capped at 255. For example, (64, 0,
// 0, 128) gives (64*255+64)/128 = 128, so the result is (128, 0, 0, 128). Alpha 0 and 255 pass
// unchanged, which also keeps the division away from zero.
ImU32 to_imgui(Color c) {
  if (c.a == 255 || c.a == 0) return IM_COL32(c.r, c.g, c.b, c.a);
  auto un = [&](uint8_t v) { return static_cast<uint8_t>(std::min(255, (v * 255 + c.a / 2) / c.a)); };
  return IM_COL32(un(c.r), un(c.g), un(c.b), c.a);
}

std::vector<uint32_t> triangulate(const std::vector<Vec2>& poly) {
  std::vector<uint32_t> out;
  const size_t n = poly.size();
  if (n < 3) return out;
  std::vector<uint32_t> idx(n);
  for (uint32_t i = 0; i < n; ++i) idx[i] = i;
  float area = 0;
  // This is the shoelace sum; its sign gives the winding, so the corner test below works for
  // either orientation.
  for (size_t i = 0; i < n; ++i) area += poly[i].x * poly[(i + 1) % n].y - poly[(i + 1) % n].x * poly[i].y;
  const float sign = area < 0 ? -1.0f : 1.0f;
  size_t guard = 0;
  // Each pass clips at most one ear, and the n*n guard bounds the number of passes.
  while (idx.size() > 3 && guard++ < n * n) {
    bool cut = false;
    for (size_t i = 0; i < idx.size(); ++i) {
      uint32_t a = idx[(i + idx.size() - 1) % idx.size()], b = idx[i], c = idx[(i + 1) % idx.size()];
      // Reflex and collinear corners are not ears.
      if (cross(poly[a], poly[b], poly[c]) * sign <= 0) continue;
      bool ear = true;
      for (uint32_t j : idx)
        if (j != a && j != b && j != c && inside_triangle(poly[j], poly[a], poly[b], poly[c])) {
          ear = false;
          break;
        }
      if (!ear) continue;
      // For the square (0,0),(1,0),(1,1),(0,1), vertex 0 is clipped as {3, 0, 1}. That leaves {1,
      // 2, 3} for the fan below, 6 indices in all.
      out.insert(out.end(), {a, b, c});
      idx.erase(idx.begin() + static_cast<std::ptrdiff_t>(i));
      cut = true;
      break;
    }
    if (!cut) break;  // a self-crossing outline: fan out what is left
  }
  // This also emits the last triangle after normal clipping, since the three indices left make one
  // fan triangle.
  for (size_t i = 1; i + 1 < idx.size(); ++i) out.insert(out.end(), {idx[0], idx[i], idx[i + 1]});
  return out;
}

void flush(const Painter& painter, ImDrawList* dl, detail::FontAtlas* fonts) {
  for (const auto& [clip, shape] : painter.shapes) {
    // Passing true intersects the shape's clip with the list's current clip rectangle.
    dl->PushClipRect(iv(clip.min), iv(clip.max), true);
    std::visit(Emit{dl, fonts}, shape);
    dl->PopClipRect();
  }
}

void flush(const ShapeList& shapes, ImDrawList* back, ImDrawList* front, detail::FontAtlas* fonts) {
  for (int i = 0; i < kLayerCount; ++i) flush(shapes.layers[i], i < 2 ? back : front, fonts);
}

}  // namespace tabryn::ui::tk
