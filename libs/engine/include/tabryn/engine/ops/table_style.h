// The style a cell inside a table shows: its stored style with the table style's header, totals,
// band and emphasis overlay, and the palettes of the table style names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "tabryn/model/color.h"
#include "tabryn/model/style.h"

namespace tabryn {

struct Table;
struct Workbook;

namespace table_style {

enum class Family : uint8_t { Light, Medium, Dark };

struct StyleName {
  Family family = Family::Medium;
  uint32_t number = 2;
  bool operator==(const StyleName&) const = default;
};

// "TableStyleMedium9" (or "Medium9") to (Medium, 9); no family word gives (Medium, 2); a number
// that does not read gives 2, and 0 gives 1.
StyleName parse_name(std::string_view name);

// The colours of one table style; an absent slot does not apply.
struct TableStylePalette {
  std::optional<Color> header_font;
  std::optional<Color> header_fill;
  std::optional<Color> stripe_fill;
  std::optional<Color> body_fill;
  std::optional<Color> header_rule;
  std::optional<Color> totals_rule;
  bool header_bold = true;
  bool operator==(const TableStylePalette&) const = default;
};

TableStylePalette palette(std::string_view name);

// The style the cell at (row, col) of `table` shows: the stored style (cell, row, column, else 0;
// the default style past the sheet list) with the table's overlay. Fills and font colours of the
// cell's own are kept; nothing is turned off.
Style cell_display_style(const Workbook& book, size_t sheet, const Table& table, uint32_t row, uint32_t col);

struct CellStyleAt {
  uint32_t row = 0;
  uint32_t col = 0;
  Style style;
};
// cell_display_style for every cell of the table's range, row by row.
std::vector<CellStyleAt> collect_range_styles(const Workbook& book, size_t sheet, const Table& table);

}  // namespace table_style
}  // namespace tabryn
