/*
 * Reads the print parameters of a command from JSON and maps a sheet range onto page coordinates
 * using the column and row edges of a laid-out page. It also holds small writers that put numbers,
 * values and labels into an analysis report grid at given row and column positions.
 */
#include "tabryn/engine/ops/print_options.h"

#include <cmath>

#include "tabryn/core/text.h"
#include "tabryn/engine/params.h"
#include "tabryn/model/sheet.h"

namespace tabryn {
namespace print {

std::expected<PrintOptions, CmdError> parse_print_options(const nlohmann::json& params, std::string_view command_id) {
  PrintOptions out;
  // The match is case-sensitive. An absent key leaves the default of the active sheet, "active"
  // leaves it explicitly, and any other word is an error.
  if (auto sheets = params::get_str(params, "sheets")) {
    if (*sheets == "all" || *sheets == "workbook") {
      out.all_sheets = true;
    } else if (*sheets != "active") {
      return std::unexpected(
          CmdError::invalid_params_with(command_id, "`sheets` must be active or all, not `" + *sheets + "`"));
    }
  }
  if (auto range = params::get_str(params, "range")) {
    // A blank range is ignored and leaves `out.range` unset.
    const std::string_view text = core::trim_white_space(*range);
    if (!text.empty()) {
      // The prefix only says where the range came from: the same part of every printed sheet is meant.
      auto [prefix, rest] = refs::split_sheet_prefix(text);
      (void)prefix;
      auto parsed = RangeRef::parse(rest);
      if (!parsed) {
        return std::unexpected(CmdError::invalid_params_with(command_id, "not a range: `" + std::string(text) + "`"));
      }
      out.range = *parsed;
    }
  }
  // A non-boolean `fitToPage` is ignored and the default stays in place.
  if (const nlohmann::json* fit = params::get(params, "fitToPage"); fit && fit->is_boolean()) {
    out.fit_to_page = fit->get<bool>();
  }
  return out;
}

namespace {

// The position of line `i` (a column's left edge or a row's top edge) on the page.
template <class Offset>
float edge(std::span<const float> edges, uint32_t first, uint32_t last, uint32_t i, float scale, Offset offset) {
  // Lines first through last+1 use the laid-out edges; last+1 is the far edge of the last line,
  // and the widening to 64 bits keeps that +1 from wrapping. An index missing from `edges` gives
  // 0.
  if (i >= first && uint64_t(i) <= uint64_t(last) + 1) {
    const size_t at = i - first;
    return at < edges.size() ? edges[at] : 0.0f;
  }
  const float origin = edges.empty() ? 0.0f : edges[0];
  const float span = static_cast<float>(offset(i)) - static_cast<float>(offset(first));
  return origin + span * scale;
}

}  // namespace

PageRect range_rect(const PageGrid& g, const RangeRef& r) {
  // Without a sheet every offset is 0, so lines off the span collapse onto the first edge.
  auto col_offset = [&](uint32_t c) { return g.sheet ? g.sheet->col_offset(c) : 0.0; };
  auto row_offset = [&](uint32_t row) { return g.sheet ? g.sheet->row_offset(row) : 0.0; };
  const float x1 = edge(g.col_x, g.first_col, g.last_col, r.start.col, g.scale, col_offset);
  // end+1 gives the far edge of the last column, so the width covers the whole range.
  const float x2 = edge(g.col_x, g.first_col, g.last_col, r.end.col + 1, g.scale, col_offset);
  const float y1 = edge(g.row_y, g.first_row, g.last_row, r.start.row, g.scale, row_offset);
  const float y2 = edge(g.row_y, g.first_row, g.last_row, r.end.row + 1, g.scale, row_offset);
  // The result is origin then size: x, y, width, height.
  return {x1, y1, x2 - x1, y2 - y1};
}

}  // namespace print

namespace analysis {

void report_put_number(ReportGrid& grid, uint32_t row, uint32_t col, double x) {
  // Non-finite results become #NUM!, and x == 0.0 also holds for -0.0, so negative zero is stored
  // as 0.
  grid.cells[{row, col}] = std::isfinite(x) ? Value::number(x == 0.0 ? 0.0 : x) : Value::error(CellError::Num);
}

void report_put_value(ReportGrid& grid, uint32_t row, uint32_t col, Value v) {
  // Empty values write nothing, leaving any cell already at that position.
  if (v.is_empty()) return;
  grid.cells[{row, col}] = std::move(v);
}

// Labels run rightwards from `col`; empty ones are skipped, which leaves gaps rather than shifting
// later labels.
void report_put_labels(ReportGrid& grid, uint32_t row, uint32_t col, std::span<const std::string> labels) {
  for (size_t i = 0; i < labels.size(); ++i) {
    if (labels[i].empty()) continue;
    grid.cells[{row, col + static_cast<uint32_t>(i)}] = Value::text(labels[i]);
  }
}

void add_standard_residuals_header(std::vector<std::string>& headers) { headers.emplace_back("Standard Residuals"); }

}  // namespace analysis
}  // namespace tabryn
