// "data.analysisToolPak": picks one of the thirteen statistical tools, lets it build its report,
// places the report on a new sheet or at an output cell and writes it in one edit.
#include <array>

#include <fmt/format.h>

#include "analysis/analysis.h"
#include "cmd/families.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/ops/analysis_output.h"
#include "tabryn/engine/ops/whatif.h"
#include "tabryn/engine/params.h"
#include "tabryn/model/sheet.h"

namespace tabryn::cmd::analysis {

namespace an = ::tabryn::analysis::toolpak;

namespace {

constexpr std::string_view kRequest = "analysisToolPak";

// One statistical tool: its stable id, the title shown to users, and the function that builds its
// report.
struct Tool {
  std::string_view id;
  std::string_view label;
  an::ToolRun run;
};

constexpr std::array<Tool, 13> kTools{{
    {"anovaSingle", "Anova: Single Factor", an::anova_single},
    {"correlation", "Correlation", an::correlation},
    {"covariance", "Covariance", an::covariance},
    {"descriptive", "Descriptive Statistics", an::descriptive},
    {"exponentialSmoothing", "Exponential Smoothing", an::exponential_smoothing},
    {"fTest", "F-Test Two-Sample for Variances", an::f_test},
    {"histogram", "Histogram", an::histogram},
    {"movingAverage", "Moving Average", an::moving_average},
    {"rankPercentile", "Rank and Percentile", an::rank_percentile},
    {"regression", "Regression", an::regression},
    {"tTestPaired", "t-Test: Paired Two Sample for Means", an::t_test_paired},
    {"tTestEqual", "t-Test: Two-Sample Assuming Equal Variances", an::t_test_equal},
    {"tTestUnequal", "t-Test: Two-Sample Assuming Unequal Variances", an::t_test_unequal},
}};

// Both sides go through tool_key, so a tool can be named by its id or by its label. The first
// match in kTools wins.
const Tool* find_tool(std::string_view text) {
  const std::string key = an::tool_key(text);
  for (const Tool& t : kTools) {
    if (an::tool_key(t.id) == key || an::tool_key(t.label) == key) return &t;
  }
  return nullptr;
}

nlohmann::json tool_list() {
  nlohmann::json list = nlohmann::json::array();
  for (const Tool& t : kTools) list.push_back({{"id", t.id}, {"label", t.label}});
  return list;
}

// The first of `output`, `outputRange` holding a string, trimmed (blank is a new sheet).
std::optional<std::string> output_text(const nlohmann::json& p) {
  for (std::string_view key : {"output", "outputRange"}) {
    const nlohmann::json* v = params::get(p, key);
    if (!v || !v->is_string()) continue;
    std::string_view t = core::trim_white_space(v->get_ref<const std::string&>());
    if (t.empty()) return std::nullopt;
    return std::string(t);
  }
  return std::nullopt;
}

}  // namespace

std::expected<nlohmann::json, CmdError> run_tool(Engine& engine, const nlohmann::json& p) {
  // 1. The tool.
  std::optional<std::string_view> text;
  if (const nlohmann::json* t = params::get(p, "tool"); t && t->is_string()) {
    std::string_view s = core::trim_white_space(t->get_ref<const std::string&>());
    if (!s.empty()) text = s;
  }
  // With no tool named, the command returns no report. It asks the UI to show the tool picker and
  // lists the tools instead.
  if (!text) {
    engine.ui_requests.push_back(UiRequest{std::string(kRequest), nlohmann::json::object()});
    return nlohmann::json{{"tools", tool_list()}};
  }
  const Tool* tool = find_tool(*text);
  if (!tool) return std::unexpected(CmdError::invalid_params_with(an::kCommandId, fmt::format("unknown tool `{}`", *text)));

  // 2-3. The report and its size.
  auto grid = tool->run(engine, p);
  if (!grid) return std::unexpected(std::move(grid.error()));
  // The product is taken in 64 bits, so large grids are compared against the limit without
  // wrapping.
  const uint64_t rows = grid->rows(), cols = grid->cols();
  if (rows * cols > an::kMaxReportCells) {
    return std::unexpected(CmdError::invalid_params(an::kCommandId, "the report is too large"));
  }

  // 4-5. The destination.
  Document* doc = engine.active_document();
  if (!doc || !doc->book) return std::unexpected(CmdError::no_workbook());
  const Workbook& book = *doc->book;
  std::optional<std::string> range_text;
  const std::string to = core::ascii_lower(params::get_str(p, "outputTo").value_or(""));
  // "range" requires an output range, and "newsheet" always creates a sheet. Any other value uses
  // "output" or "outputRange" when one is set, and otherwise a new sheet.
  if (to == "range") {
    range_text = an::output_param(p);
    if (!range_text) {
      return std::unexpected(CmdError::invalid_params(an::kCommandId, "missing `output` (the output range)"));
    }
  } else if (to != "newsheet") {
    range_text = output_text(p);
  }
  tabryn::analysis::Report report;
  std::string sheet_name;
  if (range_text) {
    auto dest = ::tabryn::whatif::resolve_sheet_range(book, *range_text, an::kCommandId);
    if (!dest) return std::unexpected(std::move(dest.error()));
    report.sheet = dest->first;
    report.top_left = dest->second.start;
    sheet_name = book.sheets[report.sheet]->name;
  } else {
    if (book.protected_structure) {
      return std::unexpected(CmdError::message("The workbook is protected and cannot be changed."));
    }
    std::string name;
    if (const nlohmann::json* n = params::get(p, "newSheet"); n && n->is_string()) {
      name = std::string(core::trim_white_space(n->get_ref<const std::string&>()));
    }
    if (name.empty()) name = book.next_sheet_name();
    if (auto ok = book.validate_sheet_name(name, std::nullopt); !ok) return std::unexpected(CmdError::message(ok.error()));
    report.new_sheet = name;
    // The new sheet's index is the current sheet count.
    report.sheet = book.sheets.size();
    report.top_left = CellRef{0, 0};
    sheet_name = name;
  }

  // 6. Fit.
  const uint64_t last_row = uint64_t(report.top_left.row) + rows - 1;
  const uint64_t last_col = uint64_t(report.top_left.col) + cols - 1;
  if (last_row > kLastRow || last_col > kLastCol) {
    return std::unexpected(CmdError::message("The report doesn't fit on the sheet below and right of the output cell."));
  }
  const RangeRef rect{report.top_left, CellRef{uint32_t(last_row), uint32_t(last_col)}};

  // 7. Overwrite check: stored cells with a value or formula, else a spilled value inside.
  if (!report.new_sheet) {
    const Sheet& sheet = *book.sheets[report.sheet];
    for (const CellEntry& e : sheet.cells.iter_range(rect)) {
      if (e.cell.is_occupied()) report.clear.push_back(CellRef{e.row, e.col});
    }
    // When no stored cell is occupied but a spilled value lies inside the rectangle, the top-left
    // cell is listed. This makes the overwrite requirement apply to the spill as well.
    if (report.clear.empty()) {
      for (const auto& [at, v] : sheet.spill_values) {
        if (rect.contains(at)) {
          report.clear.push_back(rect.start);
          break;
        }
      }
    }
    if (!report.clear.empty() && !an::flag(p, "overwrite")) {
      return std::unexpected(CmdError::message(
          fmt::format("The output range {} already holds data; pass overwrite: true to replace it.", rect.fmt_a1())));
    }
  }

  // 8. The edit.
  const auto& grid_rows = grid->row_values();
  for (uint32_t r = 0; r < grid_rows.size(); ++r) {
    for (uint32_t c = 0; c < grid_rows[r].size(); ++c) {
      // Rows and columns are visited in ascending order, so each new key is hinted at the end.
      // Empty report cells are not written.
      if (!grid_rows[r][c].is_empty()) report.cells.emplace_hint(report.cells.end(), std::pair{r, c}, grid_rows[r][c]);
    }
  }
  report.percent_cells = grid->percent_cells();
  auto committed = engine.commit([&](EditTx& tx) -> std::expected<tabryn::analysis::ReportOutcome, CmdError> {
    return tabryn::analysis::write_report_edit(tx, report);
  });
  if (!committed) return std::unexpected(std::move(committed.error()));

  // 9. A new sheet becomes the active one.
  if (committed->sheet_added) {
    // The document is looked up again after the commit, which may have changed it.
    doc = engine.active_document();
    if (doc) {
      while (doc->sheet_selections.size() < doc->book->sheets.size()) doc->sheet_selections.push_back(Selection::at(CellRef{}));
      doc->activate_sheet(committed->sheet);
    }
  }
  return nlohmann::json{{"tool", tool->id}, {"sheet", sheet_name}, {"range", rect.fmt_a1()}, {"rows", rows}, {"cols", cols}};
}

}  // namespace tabryn::cmd::analysis
