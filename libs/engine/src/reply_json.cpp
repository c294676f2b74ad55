// JSON values of styles, comments and hyperlinks for replies.
#include "reply_json.h"

#include <array>
#include <string_view>

namespace tabryn::reply {

namespace {

template <size_t N, class E>
std::string name_of(const std::array<std::string_view, N>& names, E e) {
  const size_t i = static_cast<size_t>(e);
  return std::string(i < N ? names[i] : names[0]);
}

constexpr std::array<std::string_view, 5> kUnderline{"None", "Single", "Double", "SingleAccounting",
                                                     "DoubleAccounting"};
constexpr std::array<std::string_view, 3> kVert{"Baseline", "Superscript", "Subscript"};
constexpr std::array<std::string_view, 19> kPattern{
    "None",          "Solid",          "Gray50",         "Gray75",          "Gray25",
    "Gray125",       "Gray0625",       "DarkHorizontal", "DarkVertical",    "DarkDown",
    "DarkUp",        "DarkGrid",       "DarkTrellis",    "LightHorizontal", "LightVertical",
    "LightDown",     "LightUp",        "LightGrid",      "LightTrellis"};
constexpr std::array<std::string_view, 14> kBorder{"None",         "Thin",          "Medium",     "Thick",
                                                   "Dashed",       "Dotted",        "Double",     "Hair",
                                                   "MediumDashed", "DashDot",       "MediumDashDot",
                                                   "DashDotDot",   "MediumDashDotDot", "SlantDashDot"};
constexpr std::array<std::string_view, 8> kHAlign{"General", "Left",         "Center",      "Right",
                                                  "Fill",    "Justify",      "CenterAcross", "Distributed"};
constexpr std::array<std::string_view, 5> kVAlign{"Top", "Center", "Bottom", "Justify", "Distributed"};

nlohmann::json border_json(const BorderLine& b) {
  return {{"style", name_of(kBorder, b.style)}, {"color", color_json(b.color)}};
}

}  // namespace

nlohmann::json color_json(const Color& c) {
  switch (c.kind) {
    case Color::Kind::Auto: return "Auto";
    case Color::Kind::Rgb: return {{"Rgb", c.rgb}};
    case Color::Kind::Theme: return {{"Theme", nlohmann::json::array({c.theme_index, c.tint})}};
  }
  return "Auto";
}

nlohmann::json style_json(const Style& s) {
  nlohmann::json font = {{"name", s.font.name},
                         {"size", static_cast<double>(s.font.size)},
                         {"bold", s.font.bold},
                         {"italic", s.font.italic},
                         {"underline", name_of(kUnderline, s.font.underline)},
                         {"strike", s.font.strike},
                         {"color", color_json(s.font.color)},
                         {"vert", name_of(kVert, s.font.vert)}};
  nlohmann::json fill = {
      {"pattern", name_of(kPattern, s.fill.pattern)}, {"fg", color_json(s.fill.fg)}, {"bg", color_json(s.fill.bg)}};
  nlohmann::json borders = {{"left", border_json(s.borders.left)},         {"right", border_json(s.borders.right)},
                            {"top", border_json(s.borders.top)},           {"bottom", border_json(s.borders.bottom)},
                            {"diag_down", border_json(s.borders.diag_down)}, {"diag_up", border_json(s.borders.diag_up)}};
  nlohmann::json align = {{"h", name_of(kHAlign, s.align.h)}, {"v", name_of(kVAlign, s.align.v)},
                          {"wrap", s.align.wrap},              {"shrink", s.align.shrink},
                          {"indent", s.align.indent},          {"rotation", s.align.rotation}};
  return {{"font", std::move(font)},
          {"fill", std::move(fill)},
          {"borders", std::move(borders)},
          {"align", std::move(align)},
          {"num_fmt", s.num_fmt_text()},
          {"protection", {{"locked", s.protection.locked}, {"hidden", s.protection.hidden}}}};
}

nlohmann::json comment_json(const Comment& c) {
  nlohmann::json replies = nlohmann::json::array();
  for (const auto& [author, text] : c.replies) replies.push_back({{"author", author}, {"text", text}});
  nlohmann::json j = {{"author", c.author},   {"text", c.text},         {"replies", std::move(replies)},
                      {"threaded", c.threaded}, {"resolved", c.resolved}, {"visible", c.visible}};
  if (!c.dates.empty()) j["dates"] = c.dates;
  return j;
}

nlohmann::json hyperlink_json(const Hyperlink& h) {
  return {{"target", h.target},
          {"tooltip", h.tooltip ? nlohmann::json(*h.tooltip) : nlohmann::json(nullptr)},
          {"external", h.external}};
}

}  // namespace tabryn::reply
