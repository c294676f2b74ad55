// The drawing commands (pen, eraser, strokes, ink to shape): their rows of the command table, the
// run functions and the stroke texts they store.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cmd/draw_ink.h"
#include "cmd/families.h"
#include "cmd/insert_commands.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/params.h"
#include "tabryn/model/geometry.h"

namespace tabryn {

namespace ink {

namespace {

// One number of a point list: an optional sign, digits with an optional point and exponent.
std::optional<float> read_float(std::string_view s) {
  // A leading '+' is removed because std::from_chars does not accept one. Requiring the body after
  // an optional '-' to start with a digit or '.' rejects texts such as "inf", "nan" or leading
  // spaces, which the general format would otherwise handle differently.
  if (s.starts_with('+')) s.remove_prefix(1);
  const std::string_view body = s.starts_with('-') ? s.substr(1) : s;
  if (body.empty() || !(std::isdigit(static_cast<unsigned char>(body[0])) || body[0] == '.')) return std::nullopt;
  float v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  // The whole piece must be used, so "1.5x" is rejected.
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

float distance(std::pair<float, float> a, std::pair<float, float> b) {
  return std::hypot(a.first - b.first, a.second - b.second);
}

}  // namespace

// Keeps at most kMaxStrokePoints points. Entries that are not arrays of at least two numbers are
// skipped, any elements after the second are ignored, and points with a non-finite coordinate are
// dropped. A non-array input gives no points.
std::vector<std::pair<double, double>> points_from_json(const nlohmann::json& array) {
  std::vector<std::pair<double, double>> out;
  if (!array.is_array()) return out;
  for (const auto& e : array) {
    if (out.size() >= kMaxStrokePoints) break;
    if (!e.is_array() || e.size() < 2 || !e[0].is_number() || !e[1].is_number()) continue;
    const double x = e[0].get<double>();
    const double y = e[1].get<double>();
    if (std::isfinite(x) && std::isfinite(y)) out.emplace_back(x, y);
  }
  return out;
}

std::string format_points(const std::vector<std::pair<double, double>>& points, std::pair<double, double> origin) {
  std::string out;
  for (const auto& [x, y] : points) {
    if (!out.empty()) out += ';';
    // Coordinates are stored relative to the origin with one decimal and joined as "x,y;x,y".
    // Example: (10, 20) and (15.3, 22) with origin (10, 20) give "0.0,0.0;5.3,2.0".
    out += fmt::format("{:.1f},{:.1f}", x - origin.first, y - origin.second);
  }
  return out;
}

// This reads the text written by format_points. Empty pieces, pieces with no comma and pieces with
// an unreadable number are skipped without failing the rest.
std::vector<std::pair<float, float>> parse_points(std::string_view text) {
  std::vector<std::pair<float, float>> out;
  while (!text.empty()) {
    const size_t semi = text.find(';');
    const std::string_view piece = text.substr(0, semi);
    text = semi == std::string_view::npos ? std::string_view() : text.substr(semi + 1);
    const size_t comma = piece.find(',');
    if (comma == std::string_view::npos) continue;
    const auto x = read_float(piece.substr(0, comma));
    const auto y = read_float(piece.substr(comma + 1));
    if (x && y) out.emplace_back(*x, *y);
  }
  return out;
}

// Points are in the shape's own box of w by h. A stroke whose ends lie at least a quarter of the
// longer side apart stays a Line. Writing the test as not-less-than also sends a NaN distance to
// Line. Otherwise three or more touched box corners give a Rectangle, the top middle plus both
// bottom corners give a Triangle, and anything else gives an Ellipse.
ShapeKind classify_stroke(const std::vector<std::pair<float, float>>& points, float w, float h) {
  if (points.empty()) return ShapeKind::Line;
  if (!(distance(points.front(), points.back()) < 0.25f * std::max(w, h))) return ShapeKind::Line;
  // The touch tolerance is 15% of the shorter side, which is never taken as less than 8. Example:
  // w 100 and h 40 give t = 6, and w = h = 4 gives t = 1.2.
  const float t = 0.15f * std::max(std::min(w, h), 8.0f);
  auto touched = [&](std::pair<float, float> target) {
    return std::any_of(points.begin(), points.end(), [&](auto p) { return distance(p, target) < t; });
  };
  const bool bottom_left = touched({0, h});
  const bool bottom_right = touched({w, h});
  const int corners = int(touched({0, 0})) + int(touched({w, 0})) + int(bottom_left) + int(bottom_right);
  if (corners >= 3) return ShapeKind::Rectangle;
  if (touched({w / 2, 0}) && bottom_left && bottom_right) return ShapeKind::Triangle;
  return ShapeKind::Ellipse;
}

}  // namespace ink

namespace cmd::draw {

namespace {

using K = ParamKind;
using Reply = std::expected<nlohmann::json, CmdError>;

// These defaults apply when neither the parameters nor the engine supply a pen colour or width.
constexpr std::string_view kDefaultPenColor = "#1F5FC9";
constexpr double kDefaultPenWidth = 2.0;
constexpr double kMinPenWidth = 0.5;
constexpr double kMaxPenWidth = 40.0;

constexpr MenuPath kToolsMenu{"Draw", "Tools"};
constexpr MenuPath kConvertMenu{"Draw", "Convert"};

// The toggle of a tool: `on` decides when it is a boolean, else the tool switches.
std::string toggled(const Engine& engine, const nlohmann::json& p, std::string_view tool) {
  // Example: with draw_tool "pen" and no "on", "draw.pen" switches the tool off, which is the
  // empty string, while "draw.eraser" switches to "eraser".
  const auto on = params::get_bool(p, "on");
  const bool active = on ? *on : engine.draw_tool != tool;
  return active ? std::string(tool) : std::string();
}

// The stroke width carried in the red channel of an Ink shape's fill, 1 to 40 points.
Color width_code(double width) {
  // The width is clamped to 0.5 to 40 before rounding, and std::lround rounds 0.5 up, so the
  // stored value is 1 to 40. Example: 2.4 becomes 2, stored as 2 << 16.
  const auto n = static_cast<uint32_t>(std::lround(std::clamp(width, kMinPenWidth, kMaxPenWidth)));
  return Color::from_rgb(n << 16);
}

std::string_view kind_name(ShapeKind k) {
  switch (k) {
    case ShapeKind::Rectangle:
      return "Rectangle";
    case ShapeKind::Ellipse:
      return "Ellipse";
    case ShapeKind::Triangle:
      return "Triangle";
    default:
      return "Line";
  }
}

Reply pen(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  // The tool is set first. The colour is then stored as given, without parsing, and the width is
  // clamped.
  engine.draw_tool = toggled(engine, params, "pen");
  if (auto color = params::get_str(params, "color")) engine.pen_color = *color;
  if (auto width = params::get_number(params, "width")) {
    engine.pen_width = static_cast<float>(std::clamp(*width, kMinPenWidth, kMaxPenWidth));
  }
  // A non-finite pen width is reported as null.
  nlohmann::json width = std::isfinite(engine.pen_width) ? nlohmann::json(engine.pen_width) : nlohmann::json();
  return nlohmann::json{{"tool", engine.draw_tool}, {"color", engine.pen_color}, {"width", width}};
}

Reply eraser(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  engine.draw_tool = toggled(engine, params, "eraser");
  return nlohmann::json{{"tool", engine.draw_tool}};
}

Reply lasso(Engine& engine, const CommandDef&, const nlohmann::json&) {
  // Clearing the tool leaves no drawing tool active.
  engine.draw_tool.clear();
  return nullptr;
}

Reply stroke(Engine& engine, const CommandDef& def, const nlohmann::json& params) {
  const nlohmann::json* raw = params::get(params, "points");
  const auto points = raw ? ink::points_from_json(*raw) : std::vector<std::pair<double, double>>{};
  // Fewer than two usable points is an error, so the bounding box always has a first point to
  // start from.
  if (points.size() < 2) return std::unexpected(CmdError::invalid_params(def.id, "a stroke needs at least two points"));
  double min_x = points[0].first, min_y = points[0].second, max_x = min_x, max_y = min_y;
  for (const auto& [x, y] : points) {
    min_x = std::min(min_x, x);
    min_y = std::min(min_y, y);
    max_x = std::max(max_x, x);
    max_y = std::max(max_y, y);
  }
  // The box's minimum is clamped at 0, so the anchor never lies before the sheet's origin.
  min_x = std::max(min_x, 0.0);
  min_y = std::max(min_y, 0.0);
  std::string color = params::get_str(params, "color").value_or(
      engine.pen_color.empty() ? std::string(kDefaultPenColor) : engine.pen_color);
  // A pen width of zero or less falls back to the default width.
  const double width =
      params::get_number(params, "width").value_or(engine.pen_width > 0 ? engine.pen_width : kDefaultPenWidth);
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  const size_t sheet = doc->book->active_sheet;
  const Sheet* s = doc->book->sheet(sheet);
  if (!s) return std::unexpected(CmdError::message("no such sheet"));
  Shape shape{.id = doc->book->next_object_id(), .kind = ShapeKind::Ink};
  // The anchor cell is the row and column that hold the box's top-left corner. dx and dy are the
  // corner's offsets within that cell.
  const uint32_t row = lines::index_at_offset(min_y, s->default_row_height, s->rows, kMaxRows);
  const uint32_t col = lines::index_at_offset(min_x, s->default_col_width, s->cols, kMaxCols);
  shape.anchor = {.cell = {row, col},
                  .dx = static_cast<float>(min_x - s->col_offset(col)),
                  .dy = static_cast<float>(min_y - s->row_offset(row)),
                  .width = static_cast<float>(std::max(max_x - min_x, 1.0)),
                  .height = static_cast<float>(std::max(max_y - min_y, 1.0)),
                  .mode = AnchorMode::Absolute};
  // The points are stored relative to the clamped minimum, so parse_points later reads them in the
  // shape's own box.
  shape.text = ink::format_points(points, {min_x, min_y});
  shape.fill = width_code(width);
  // A colour that does not parse is replaced by the default pen colour.
  shape.line = parse_hex_color(color).value_or(*parse_hex_color(kDefaultPenColor));
  return engine.commit([&](EditTx& tx) { return insert::add_shape(tx, sheet, std::move(shape)); });
}

// Looks up the ink shape with the given id, or otherwise the last ink shape in the sheet's list.
// It classifies the stored points and turns the shape into that kind, all within one commit.
Reply ink_to_shape(Engine& engine, const CommandDef& def, const nlohmann::json& params) {
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  const size_t sheet = doc->book->active_sheet;
  const auto id = params::get_u32(params, "id");
  return engine.commit([&](EditTx& tx) -> Reply {
    auto s = tx.sheet_mut(sheet);
    if (!s) return std::unexpected(std::move(s.error()));
    auto& shapes = (*s)->shapes;
    auto is_ink = [](const Shape& sh) { return sh.kind == ShapeKind::Ink; };
    Shape* found = nullptr;
    if (id) {
      auto it = std::find_if(shapes.begin(), shapes.end(), [&](const Shape& sh) { return is_ink(sh) && sh.id == *id; });
      if (it != shapes.end()) found = &*it;
    } else {
      auto it = std::find_if(shapes.rbegin(), shapes.rend(), is_ink);
      if (it != shapes.rend()) found = &*it;
    }
    // A given id that names a missing or non-ink shape is an error. It does not fall back to the
    // last stroke.
    if (!found) return std::unexpected(CmdError::invalid_params(def.id, "no ink stroke to convert"));
    // At least 1, matching the smallest box a stroke is stored with.
    const float w = std::max(found->anchor.width, 1.0f);
    const float h = std::max(found->anchor.height, 1.0f);
    const ShapeKind kind = ink::classify_stroke(ink::parse_points(found->text), w, h);
    found->kind = kind;
    // The fill no longer carries the width code. A Line takes its stroke colour as fill, and every
    // other kind gets the automatic fill.
    found->fill = kind == ShapeKind::Line ? found->line : Color::automatic();
    // Clearing the points, together with the kind no longer being Ink, means the shape cannot be
    // converted again.
    found->text.clear();
    return nlohmann::json{{"kind", kind_name(kind)}};
  });
}

// These parameter specs describe the pen parameters for the command list. Their default texts are
// descriptions only.
constexpr ParamSpec kPen[] = {
    {.name = "on", .kind = K::Bool, .default_text = "toggle"},
    {.name = "color", .kind = K::Text, .default_text = "#1F5FC9"},
    {.name = "width", .kind = K::Number, .default_text = "2", .note = "0.5 to 40"},
};
constexpr ParamSpec kEraser[] = {
    {.name = "on", .kind = K::Bool, .default_text = "toggle"},
};
constexpr ParamSpec kStroke[] = {
    {.name = "points", .kind = K::Array, .note = "[[x, y], ...] in sheet points"},
    {.name = "color", .kind = K::Text, .default_text = "the pen colour"},
    {.name = "width", .kind = K::Number, .default_text = "the pen width"},
};
constexpr ParamSpec kInkToShape[] = {
    {.name = "id", .kind = K::Integer, .default_text = "the last stroke"},
};

// The tool rows change only the engine's tool state: journalled so a replay restores the tool,
// never an undo step.
constexpr CommandDef tool_row(std::string_view id, std::string_view label, std::string_view synopsis,
                              std::span<const ParamSpec> parameters, RunFn run) {
  // Tool rows sit under Draw > Tools and need a workbook.
  return {.id = id,
          .label = label,
          .menu = kToolsMenu,
          .params = synopsis,
          .parameters = parameters,
          .enabled = command::enabled_needs_workbook,
          .run = run,
          .journal = true};
}

// "draw.stroke" has no menu, while "draw.inkToShape" sits under Draw > Convert.
constexpr std::array<CommandDef, 5> kCommands{{
    tool_row("draw.pen", "Pen", "{on?: bool, color?: hex, width?: 2}", kPen, pen),
    tool_row("draw.eraser", "Eraser", "{on?: bool}", kEraser, eraser),
    tool_row("draw.lasso", "Lasso Select", "{} (selects ink by dragging; same as Select Objects)", {}, lasso),
    workbook_row(std::nullopt, "draw.stroke", "Ink Stroke", {},
                 "{points: [[x,y],\xE2\x80\xA6] in sheet points, color?: hex, width?: 2}", kStroke, stroke),
    workbook_row(std::nullopt, "draw.inkToShape", "Ink to Shape", kConvertMenu,
                 "{id?} converts an ink stroke (default: the last) into a rectangle, ellipse, triangle or line",
                 kInkToShape, ink_to_shape),
}};

}  // namespace

// The view refers to the static table, so it stays valid for the whole program.
std::span<const CommandDef> commands() { return kCommands; }

}  // namespace cmd::draw
}  // namespace tabryn
