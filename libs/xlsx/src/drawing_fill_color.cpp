// DrawingML fill colours. Modifiers (luminance, shade, alpha) are ignored: the model keeps a plain
// colour or a theme slot.
#include "tabryn/xlsx/drawing_fill_color.h"

#include <string_view>
#include <utility>

namespace tabryn::drawing {

namespace {

// Finds the theme slot for a scheme colour name by a linear search. The bg/lt and tx/dk names pair
// up on slots 0 to 3, so "bg1" and "lt1" both give 0. Matching is case-sensitive, and an unknown
// name gives nullopt.
std::optional<uint8_t> scheme_slot(std::string_view name) {
  static constexpr std::pair<std::string_view, uint8_t> kSlots[] = {
      {"bg1", 0},     {"lt1", 0},     {"tx1", 1},     {"dk1", 1},     {"bg2", 2},     {"lt2", 2},
      {"tx2", 3},     {"dk2", 3},     {"accent1", 4}, {"accent2", 5}, {"accent3", 6}, {"accent4", 7},
      {"accent5", 8}, {"accent6", 9}, {"hlink", 10},  {"folHlink", 11},
  };
  for (const auto& [n, slot] : kSlots) {
    if (n == name) return slot;
  }
  return std::nullopt;
}

}  // namespace

// Tries srgbClr, then sysClr's lastClr, then schemeClr. A child whose value does not parse falls
// through to the next kind instead of ending the search. A scheme colour becomes a theme-slot
// colour.
std::optional<Color> read_fill_color(const XmlElement& fill) {
  if (const XmlElement* c = fill.child("srgbClr")) {
    const auto rgb = parse_hex_color(c->attr("val").value_or(""));
    if (rgb) return rgb;
  }
  if (const XmlElement* c = fill.child("sysClr")) {
    const auto rgb = parse_hex_color(c->attr("lastClr").value_or(""));
    if (rgb) return rgb;
  }
  if (const XmlElement* c = fill.child("schemeClr")) {
    if (const auto slot = scheme_slot(c->attr("val").value_or(""))) return Color::from_theme(*slot, 0);
  }
  return std::nullopt;
}

}  // namespace tabryn::drawing
