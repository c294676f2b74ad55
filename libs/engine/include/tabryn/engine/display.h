// What a stored cell looks like: its effective style, the text its value shows through its number
// format, the text shown with formulas displayed, the editor's text, the tab-separated text of a
// range, and the statistics of a selection. All read-only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tabryn/core/cell_ref.h"
#include "tabryn/model/workbook.h"
#include "tabryn/numfmt/number_format.h"

namespace tabryn {

// Entries the process-wide format cache holds before it is emptied in one step.
inline constexpr size_t kFormatCacheLimit = 4096;
// Cells above which the tab-separated text keeps only its first rows and columns.
inline constexpr uint64_t kTsvMaxCells = 2000000;
inline constexpr uint32_t kTsvMaxRows = 2000;
inline constexpr uint32_t kTsvMaxCols = 1000;

struct SelectionStats {
  std::optional<double> average;  // present when numeric > 0
  uint64_t count = 0;             // non-empty cells
  uint64_t numeric = 0;           // number cells
  double sum = 0;
  double min = 0;
  double max = 0;

  // {"average", "count", "max", "min", "numeric", "sum"}; non-finite numbers and no average are null.
  nlohmann::json to_json_value() const;
};

namespace display {

// The compiled format of a code from the process-wide cache (thread-safe).
numfmt::NumberFormatPtr format_cache_get(std::string_view code);
// The style that applies at the position (own, row's, column's, style 0) from the workbook's table.
const Style& effective_style(const Workbook& book, const Sheet& sheet, uint32_t row, uint32_t col);
// The value through its number format; a fill element becomes one space.
std::string cell_display_text(const Workbook& book, const Sheet& sheet, uint32_t row, uint32_t col);
// The formula at the position (or of the spill anchor covering it) is hidden by protection.
bool formula_hidden(const Workbook& book, const Sheet& sheet, uint32_t row, uint32_t col);
// "=" and the formula when the sheet shows formulas and it is not hidden, else the display text.
std::string cell_shown_text(const Workbook& book, const Sheet& sheet, uint32_t row, uint32_t col);
// The text the cell editor starts with (dates and times as readable text that reads back; a text
// that typing would read as something else behind an apostrophe).
std::string cell_edit_text(const Workbook& book, const Sheet& sheet, uint32_t row, uint32_t col);
// Tab-separated shown texts of a rectangle (hidden rows left out, fields quoted when needed).
std::string range_as_tsv(const Workbook& book, size_t sheet, const RangeRef& rect);
// Whether the page renderer lays out the cell.
bool cell_has_content(const Sheet& sheet, uint32_t row, uint32_t col);
// Count, numbers, sum, minimum, maximum and average of the selected cells, each position once.
SelectionStats selection_stats(const Sheet& sheet, std::span<const RangeRef> ranges);

}  // namespace display

// Width in pixels of one line of text in the given font size (points), from per-character widths.
double estimate_text_width(std::string_view text, float size, bool bold);

}  // namespace tabryn
