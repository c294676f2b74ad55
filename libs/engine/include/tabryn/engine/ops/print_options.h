// Small shared pieces of printing and of the analysis reports: the common parameters of the print
// and PDF commands, the box a range takes on a printed page, and writing into a report's cells.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tabryn/core/cell_ref.h"
#include "tabryn/core/value.h"
#include "tabryn/engine/cmd_error.h"

namespace tabryn {

struct Sheet;

namespace print {

// "sheets", "range" and "fitToPage" of "file.exportPdf", "file.print" and "file.printPreview".
struct PrintOptions {
  std::optional<RangeRef> range;  // the part of each sheet to print
  bool all_sheets = false;        // every sheet, else the active one
  std::optional<bool> fit_to_page;
};

// Reads the options; `command_id` names the command in errors. "sheets" is checked before "range".
std::expected<PrintOptions, CmdError> parse_print_options(const nlohmann::json& params, std::string_view command_id);

// The column and row positions of one printed page, as the renderer laid it out.
struct PageGrid {
  std::vector<float> col_x;  // left edges of first_col..last_col, then the right edge of last_col
  std::vector<float> row_y;  // top edges of first_row..last_row, then the bottom edge of last_row
  const Sheet* sheet = nullptr;
  uint32_t first_row = 0;
  uint32_t last_row = 0;
  uint32_t first_col = 0;
  uint32_t last_col = 0;
  float scale = 1.0f;  // page units per sheet unit
};

struct PageRect {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  bool operator==(const PageRect&) const = default;
};

// The box of `range` on the page; parts off the page are placed from the sheet's column widths and
// row heights, so a merged area or picture cut by a page break keeps its size.
PageRect range_rect(const PageGrid& grid, const RangeRef& range);

}  // namespace print

namespace analysis {

// The cells of an analysis tool's report while it is built, by (row, column).
struct ReportGrid {
  std::map<std::pair<uint32_t, uint32_t>, Value> cells;
};

// A finite number (-0 as 0), else #NUM!.
void report_put_number(ReportGrid& grid, uint32_t row, uint32_t col, double x);
// Any value but Empty, which leaves the position as it was.
void report_put_value(ReportGrid& grid, uint32_t row, uint32_t col, Value v);
// The labels along the row from (row, col); an empty label writes nothing but takes its column.
void report_put_labels(ReportGrid& grid, uint32_t row, uint32_t col, std::span<const std::string> labels);
// The header of the standardised residuals column of a regression report.
void add_standard_residuals_header(std::vector<std::string>& headers);

}  // namespace analysis
}  // namespace tabryn
