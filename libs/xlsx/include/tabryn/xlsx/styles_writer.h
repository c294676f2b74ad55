// The styles part of a save: cell formats, named cell styles and differential formats, with the
// element writers the worksheet writer shares for colours.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tabryn/model/style.h"
#include "tabryn/xlsx/package_write.h"

namespace tabryn {
struct Workbook;
}

namespace tabryn::xlsx {

// The custom number formats of one styles part, ids from 164 in order of first use.
struct NumFmtTable {
  std::vector<std::pair<uint32_t, std::string>> entries;
  std::unordered_map<std::string, uint32_t, TextHash, std::equal_to<>> ids;
};

struct StylesPart {
  std::string xml;
  std::unordered_map<std::string, uint32_t> num_fmt_ids;  // custom codes only
};

// The whole text of xl/styles.xml: one cell format per entry of the workbook's style table, the
// named cell styles, `dxfs` as the differential formats, and `extra_formats` (codes other parts
// refer to by id) added to the number formats. Never fails.
StylesPart write_styles(const Workbook& workbook, std::span<const Style> dxfs,
                        std::span<const std::string> extra_formats);

// The position of an equal style in the save's differential formats, appending it when new.
uint32_t intern_dxf(std::vector<Style>& dxfs, const Style& style);
// The built-in id of a code (the four dollar formats excepted), else its custom id, added when new.
uint32_t intern_num_fmt(NumFmtTable& table, std::string_view code);

// `auto="1"`, `rgb="FFRRGGBB"`, `theme="4"` or `theme="4" tint="-0.25"`, without blanks around.
std::string color_attrs(const Color& color);
// The "font" element; a differential font carries only what differs from the plain font.
std::string write_font(const Font& font, bool differential, bool scheme_minor);
std::string write_fill(const Fill& fill, bool differential);
std::string write_border(const Borders& borders);
std::string write_border_line(std::string_view name, const BorderLine& line);
// Nothing for the default alignment.
std::optional<std::string> write_alignment(const Alignment& alignment);

}  // namespace tabryn::xlsx
