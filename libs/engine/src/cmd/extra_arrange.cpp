// Arranging the floating objects of the active sheet: stacking order within each kind, the selection
// pane's list, aligning and grouping on a common edge, and quarter turns of shapes. A sheet keeps
// charts, pictures and shapes in three lists whose order is the stacking order (first at the bottom),
// so moving in the stack means moving within a list.
#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "cmd/extra.h"
#include "cmd/extra_arrange.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/format.h"
#include "tabryn/engine/ops/object_anchors.h"
#include "tabryn/engine/params.h"
#include "tabryn/model/geometry.h"

namespace tabryn {

namespace arrange {

namespace {

std::string_view shape_kind_name(ShapeKind k) {
  switch (k) {
    case ShapeKind::Rectangle: return "Rectangle";
    case ShapeKind::RoundedRectangle: return "RoundedRectangle";
    case ShapeKind::Ellipse: return "Ellipse";
    case ShapeKind::Triangle: return "Triangle";
    case ShapeKind::Line: return "Line";
    case ShapeKind::Arrow: return "Arrow";
    case ShapeKind::TextBox: return "TextBox";
    case ShapeKind::Icon: return "Icon";
    case ShapeKind::Ink: return "Ink";
  }
  return "Shape";
}

std::string_view anchor_mode_name(AnchorMode m) {
  switch (m) {
    case AnchorMode::MoveAndSize: return "moveAndSize";
    case AnchorMode::MoveOnly: return "moveOnly";
    case AnchorMode::Absolute: return "absolute";
  }
  return "moveAndSize";
}

}  // namespace

std::vector<ObjectRect> object_rects(std::span<const ObjectAnchor> anchors, std::span<const uint32_t> ids,
                                     const Sheet& sheet) {
  // Sorted once, so thousands of objects and ids cost n log n rather than n times n.
  std::vector<uint32_t> wanted(ids.begin(), ids.end());
  std::sort(wanted.begin(), wanted.end());
  std::vector<ObjectRect> out;
  for (const ObjectAnchor& o : anchors) {
    const uint32_t id = o.id;
    const Anchor* a = &o.anchor.get();
    if (!std::binary_search(wanted.begin(), wanted.end(), id)) continue;
    out.push_back({.x = sheet.col_offset(a->cell.col) + a->dx,
                   .y = sheet.row_offset(a->cell.row) + a->dy,
                   .id = id,
                   .width = a->width,
                   .height = a->height});
  }
  return out;
}

nlohmann::json selection_pane_entries(const Sheet& sheet) {
  nlohmann::json out = nlohmann::json::array();
  auto entry = [](std::string_view kind, uint32_t id, std::string name, const Anchor& a) {
    return nlohmann::json{{"kind", kind},
                          {"id", id},
                          {"name", std::move(name)},
                          {"at", a.cell.fmt_a1()},
                          {"anchorMode", anchor_mode_name(a.mode)}};
  };
  for (const Shape& s : sheet.shapes) {
    out.push_back(entry("shape", s.id, fmt_name(shape_kind_name(s.kind), s.id), s.anchor));
  }
  for (const Image& i : sheet.images) out.push_back(entry("image", i.id, fmt_name("Picture", i.id), i.anchor));
  for (const Chart& c : sheet.charts) {
    nlohmann::json e = entry("chart", c.id, fmt_name("Chart", c.id), c.anchor);
    e["title"] = c.title ? nlohmann::json(*c.title) : nlohmann::json(nullptr);
    out.push_back(std::move(e));
  }
  return out;
}

std::string fmt_name(std::string_view prefix, uint32_t id) { return std::string(prefix) + " " + std::to_string(id); }

}  // namespace arrange

namespace cmd::extra {

namespace {

// The kind selector: exactly "chart" or "image", anything else (also absent) the shapes.
std::string kind_param(const nlohmann::json& params) { return params::get_str(params, "kind").value_or("shape"); }

// The objects of one kind on the active sheet, for writing inside the commit.
template <class F>
RunResult edit_active_sheet(Engine& engine, F&& edit) {
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  const size_t index = doc->book->active_sheet;
  auto done = engine.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
    auto s = tx.sheet_mut(index);
    if (!s) return std::unexpected(std::move(s.error()));
    return edit(**s);
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return nlohmann::json(nullptr);
}

template <class T>
void restack(std::vector<T>& list, uint32_t id, bool forward, bool to_end) {
  auto it = std::find_if(list.begin(), list.end(), [&](const T& x) { return x.id == id; });
  if (it != list.end()) arrange::move_in_stack(list, size_t(it - list.begin()), forward, to_end);
}

}  // namespace

RunResult restack_object(Engine& engine, const nlohmann::json& params, bool forward) {
  const std::optional<uint32_t> id = params::get_u32(params, "id");
  if (!id) return std::unexpected(CmdError::invalid_params("arrange", "missing `id`"));
  const std::string kind = kind_param(params);
  bool to_end = false;
  if (auto front = params::get_bool(params, "toFront")) {
    to_end = *front;
  } else if (auto back = params::get_bool(params, "toBack")) {
    to_end = *back;
  }
  return edit_active_sheet(engine, [&](Sheet& s) -> std::expected<void, CmdError> {
    if (kind == "chart") {
      restack(s.charts, *id, forward, to_end);
    } else if (kind == "image") {
      restack(s.images, *id, forward, to_end);
    } else {
      restack(s.shapes, *id, forward, to_end);
    }
    return {};
  });
}

RunResult bring_forward(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  return restack_object(engine, params, true);
}

RunResult send_backward(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  return restack_object(engine, params, false);
}

RunResult selection_pane(Engine& engine, const CommandDef&, const nlohmann::json&) {
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  const Sheet* s = doc->book->sheet(doc->book->active_sheet);
  if (!s) return std::unexpected(CmdError::no_workbook());
  return arrange::selection_pane_entries(*s);
}

std::vector<uint32_t> collect_ids(const nlohmann::json& list) {
  std::vector<uint32_t> out;
  if (!list.is_array()) return out;
  for (const nlohmann::json& v : list) {
    if (v.is_number_unsigned() || (v.is_number_integer() && v.get<int64_t>() >= 0)) {
      out.push_back(static_cast<uint32_t>(v.get<uint64_t>()));  // the low 32 bits
    }
  }
  return out;
}

RunResult align_objects(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  const std::string kind = kind_param(params);
  const nlohmann::json* list = params::get(params, "ids");
  const std::vector<uint32_t> ids = list ? collect_ids(*list) : std::vector<uint32_t>{};
  const std::string align = params::get_str(params, "align").value_or("left");
  return edit_active_sheet(engine, [&](Sheet& s) -> std::expected<void, CmdError> {
    const auto anchors = arrange::object_anchors(s, kind);
    const std::vector<arrange::ObjectRect> rects = arrange::object_rects(anchors, ids, s);
    if (rects.size() < 2) return {};
    constexpr double kInf = std::numeric_limits<double>::infinity();
    double left = kInf, right = -kInf, top = kInf, bottom = -kInf;
    // fmin and fmax pass over a NaN operand, so one broken anchor does not spoil the box.
    for (const auto& r : rects) {
      left = std::fmin(left, r.x);
      right = std::fmax(right, r.x + r.width);
      top = std::fmin(top, r.y);
      bottom = std::fmax(bottom, r.y + r.height);
    }
    // The first rectangle of each id: objects sharing an id all take the first one's place.
    std::unordered_map<uint32_t, size_t> first_rect;
    for (size_t i = 0; i < rects.size(); ++i) first_rect.emplace(rects[i].id, i);
    for (const arrange::ObjectAnchor& o : anchors) {
      Anchor* anchor = &o.anchor.get();
      auto found = first_rect.find(o.id);
      if (found == first_rect.end()) continue;
      const arrange::ObjectRect* r = &rects[found->second];
      double x = r->x, y = r->y;
      if (align == "left") {
        x = left;
      } else if (align == "right") {
        x = right - r->width;
      } else if (align == "center") {
        x = (left + right) / 2 - r->width / 2.0;
      } else if (align == "top") {
        y = top;
      } else if (align == "bottom") {
        y = bottom - r->height;
      } else {
        y = (top + bottom) / 2 - r->height / 2.0;
      }
      const uint32_t row = lines::index_at_offset(y, s.default_row_height, s.rows, kMaxRows);
      const uint32_t col = lines::index_at_offset(x, s.default_col_width, s.cols, kMaxCols);
      anchor->cell = CellRef{row, col};
      anchor->dx = static_cast<float>(x - s.col_offset(col));
      anchor->dy = static_cast<float>(y - s.row_offset(row));
    }
    return {};
  });
}

RunResult group_objects(Engine& engine, const CommandDef& def, const nlohmann::json& params) {
  const nlohmann::json patch{{"align", "left"}};
  const nlohmann::json merged = params.is_object() ? format::merge_style_json(params, patch) : patch;
  return align_objects(engine, def, merged);
}

RunResult rotate_shape(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  const std::optional<uint32_t> id = params::get_u32(params, "id");
  return edit_active_sheet(engine, [&](Sheet& s) -> std::expected<void, CmdError> {
    auto& shapes = s.shapes;
    auto it = id ? std::find_if(shapes.begin(), shapes.end(), [&](const Shape& sh) { return sh.id == *id; })
                 : (shapes.empty() ? shapes.end() : shapes.end() - 1);
    if (it == shapes.end()) return std::unexpected(CmdError::invalid_params("shape", "no such shape"));
    std::swap(it->anchor.width, it->anchor.height);
    return {};
  });
}

}  // namespace cmd::extra

}  // namespace tabryn
