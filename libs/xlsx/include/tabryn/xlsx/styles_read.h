// Reading the styles part: one Style per cell format and per differential format, the named cell
// styles, the indexed palette and the custom number formats; and the colour reader that every
// SpreadsheetML reader uses. Nothing here fails: what cannot be read falls back to a default.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tabryn/model/color.h"
#include "tabryn/model/style.h"
#include "tabryn/xlsx/xml_tree.h"

namespace tabryn::xlsx {

using NumFmtMap = std::unordered_map<uint32_t, std::string>;

struct ReadStyles {
  std::vector<Style> cell_xfs;
  std::vector<Style> dxfs;
  std::vector<uint32_t> palette;
  std::vector<std::pair<std::string, Style>> cell_styles;
  NumFmtMap num_fmts;
};

// The 64 colours of the default indexed palette (0x00RRGGBB).
std::vector<uint32_t> default_indexed_palette();

// `checkbox_flags[i]` marks `xfComplement` index i as a checkbox cell format.
ReadStyles read_styles(const XmlElement& style_sheet, const std::vector<bool>& checkbox_flags);

// auto, rgb (AARRGGBB or RRGGBB after any "#"), theme 0-11 with tint, indexed from the palette;
// anything else is Auto.
Color read_color(const XmlElement& element, std::span<const uint32_t> palette);
// The custom code for the id, else the built-in code, else "General".
std::string resolve_num_fmt(uint32_t id, const NumFmtMap& num_fmts);

Font read_font(const XmlElement& element, std::span<const uint32_t> palette);
// `differential`: the fill of a differential format, where a solid fill keeps its colour in bgColor.
Fill read_fill(const XmlElement& element, std::span<const uint32_t> palette, bool differential);
Borders read_border(const XmlElement& element, std::span<const uint32_t> palette);
BorderLine read_border_line(const XmlElement* element, std::span<const uint32_t> palette);
Alignment read_alignment(const XmlElement& element);
Style read_xf(const XmlElement& element, std::span<const Font> fonts, std::span<const Fill> fills,
              std::span<const Borders> borders, const NumFmtMap& num_fmts, const std::vector<bool>& checkbox_flags);
// One differential format: the default style with what the element gives (font name and size stay).
Style read_dxf(const XmlElement& element, std::span<const uint32_t> palette, const NumFmtMap& num_fmts);

}  // namespace tabryn::xlsx
