// Test helper shared by the chart, PDF and desktop tests: a chart scene as reviewable JSON text, one item
// per line. Numbers are the shortest text of their 32-bit value, colours "#RRGGBBAA", absent strokes and
// fills null.
#pragma once

#include <charconv>
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "tabryn/chart/scene.h"

namespace tabryn::chart::testing {

inline void json_number(std::string& out, float v) {
  char buf[32];
  // std::to_chars on a float with no format gives the shortest text that reads back as the same
  // float, so 0.1f prints as "0.1".
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

inline void json_string(std::string& out, std::string_view s) {
  out += '"';
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      out += buf;
    } else {
      out += c;
    }
  }
  out += '"';
}

inline void json_color(std::string& out, Rgba c) {
  char buf[16];
  // Upper-case hex with alpha last; the quotes are part of the output.
  std::snprintf(buf, sizeof buf, "\"#%02X%02X%02X%02X\"", c.r, c.g, c.b, c.a);
  out += buf;
}

inline void json_stroke(std::string& out, const std::optional<SceneStroke>& s) {
  if (!s) {
    out += "null";
    return;
  }
  out += "{\"color\": ";
  json_color(out, s->color);
  out += ", \"width\": ";
  json_number(out, s->width);
  out += '}';
}

inline void json_points(std::string& out, const std::vector<PointF>& pts) {
  out += '[';
  for (size_t i = 0; i < pts.size(); ++i) {
    if (i) out += ", ";
    out += '[';
    json_number(out, pts[i].x);
    out += ", ";
    json_number(out, pts[i].y);
    out += ']';
  }
  out += ']';
}

inline std::string scene_item_json(const SceneItem& item) {
  std::string o;
  // num writes a leading comma, so it may only follow a field already written.
  auto num = [&](const char* key, float v) {
    o += ", \"";
    o += key;
    o += "\": ";
    json_number(o, v);
  };
  // The final else takes every type not tested above, so a new SceneItem alternative would be
  // written as Text and compiles only if it has the Text members.
  std::visit(
      [&](const auto& it) {
        using T = std::decay_t<decltype(it)>;
        if constexpr (std::is_same_v<T, Rect>) {
          o += "{\"kind\": \"Rect\", \"stroke\": ";
          json_stroke(o, it.stroke);
          num("x", it.x), num("y", it.y), num("w", it.w), num("h", it.h), num("radius", it.radius);
          o += ", \"fill\": ";
          // Rect and Circle fills are optional and print null when absent, while Polygon and Wedge
          // always write a colour.
          if (it.fill) json_color(o, *it.fill); else o += "null";
        } else if constexpr (std::is_same_v<T, Polyline>) {
          o += "{\"kind\": \"Polyline\", \"points\": ";
          json_points(o, it.points);
          o += ", \"color\": ";
          json_color(o, it.color);
          num("width", it.width);
          o += it.dashed ? ", \"dashed\": true" : ", \"dashed\": false";
        } else if constexpr (std::is_same_v<T, Polygon>) {
          o += "{\"kind\": \"Polygon\", \"points\": ";
          json_points(o, it.points);
          o += ", \"stroke\": ";
          json_stroke(o, it.stroke);
          o += ", \"fill\": ";
          json_color(o, it.fill);
        } else if constexpr (std::is_same_v<T, Wedge>) {
          o += "{\"kind\": \"Wedge\", \"stroke\": ";
          json_stroke(o, it.stroke);
          num("cx", it.cx), num("cy", it.cy), num("radius", it.radius), num("inner_radius", it.inner_radius);
          num("start", it.start), num("end", it.end);
          o += ", \"fill\": ";
          json_color(o, it.fill);
        } else if constexpr (std::is_same_v<T, Circle>) {
          o += "{\"kind\": \"Circle\", \"stroke\": ";
          json_stroke(o, it.stroke);
          num("cx", it.cx), num("cy", it.cy), num("radius", it.radius);
          o += ", \"fill\": ";
          if (it.fill) json_color(o, *it.fill); else o += "null";
        } else {
          // The arrays are indexed by the enum's integer value, so their order must follow the
          // declaration order of the alignment enums.
          static constexpr const char* kH[] = {"Left", "Center", "Right"};
          static constexpr const char* kV[] = {"Top", "Middle", "Bottom"};
          o += "{\"kind\": \"Text\", \"text\": ";
          json_string(o, it.text);
          num("x", it.x), num("y", it.y), num("size", it.size);
          o += ", \"color\": ";
          json_color(o, it.color);
          num("angle", it.angle);
          o += it.bold ? ", \"bold\": true" : ", \"bold\": false";
          o += ", \"halign\": \"";
          o += kH[int(it.halign)];
          o += "\", \"valign\": \"";
          o += kV[int(it.valign)];
          o += '"';
        }
      },
      item);
  // Closes the object that each branch opens.
  o += '}';
  return o;
}

// {"width": W, "height": H, "items": [...]} with one item per line.
inline std::string scene_json(float width, float height, const std::vector<SceneItem>& items) {
  std::string out = "{\"width\": ";
  json_number(out, width);
  out += ", \"height\": ";
  json_number(out, height);
  out += ", \"items\": [";
  for (size_t i = 0; i < items.size(); ++i) {
    // Each item goes on its own line, indented by two spaces, with a comma before every item but
    // the first.
    out += i ? ",\n  " : "\n  ";
    out += scene_item_json(items[i]);
  }
  // An empty list gives "[]" with no inner line break; the output always ends with a newline.
  out += items.empty() ? "]}\n" : "\n]}\n";
  return out;
}

}  // namespace tabryn::chart::testing
