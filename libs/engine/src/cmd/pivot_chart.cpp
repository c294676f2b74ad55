// "insert.pivotChart": a chart bound to a PivotTable's report, whose series follow the report.
#include <algorithm>

#include <fmt/format.h>

#include "cmd/pivot_commands.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/ops/chart_series.h"
#include "tabryn/engine/params.h"

namespace tabryn::cmd::pivot {

namespace {

namespace pv = ::tabryn::pivot;

// Command id that `pivot_at_cell_text` puts into its error, so the message names
// "insert.pivotChart".
constexpr std::string_view kId = "insert.pivotChart";
// Chart width used when `width` is absent. Both default sizes and any given size are clamped into
// [kMinSide, kMaxSide].
constexpr double kDefaultWidth = 480;
constexpr double kDefaultHeight = 288;
constexpr double kMinSide = 10;
constexpr double kMaxSide = 10000;

// The PivotTable a cell text such as "B5" or "Sheet2!$B$5" names: nothing when the text is no cell
// on an existing sheet, an error when it is one outside every report.
std::expected<std::optional<PivotLocation>, CmdError> pivot_at_cell_text(const Workbook& book, const std::string& text) {
  // The cell is looked up on the active sheet unless the text has a sheet prefix. A prefix
  // replaces the active sheet.
  std::optional<size_t> sheet = book.active_sheet;
  std::string_view cell_part = text;
  // rfind takes the last '!', so a quoted sheet name that contains '!' stays whole in the sheet
  // part.
  if (const size_t bang = text.rfind('!'); bang != std::string::npos) {
    std::string_view sheet_part = core::trim_white_space(std::string_view(text).substr(0, bang));
    std::string name;
    // A name wrapped in single quotes loses the outer pair and goes through unescape_quotes. An
    // unquoted name is used as written, after trimming.
    if (sheet_part.size() >= 2 && sheet_part.front() == '\'' && sheet_part.back() == '\'') {
      name = unescape_quotes(sheet_part.substr(1, sheet_part.size() - 2));
    } else {
      name = std::string(sheet_part);
    }
    // Reset before the search, so an unknown sheet name gives "nothing" instead of quietly falling
    // back to the active sheet.
    sheet.reset();
    for (size_t i = 0; i < book.sheets.size(); ++i) {
      if (core::ascii_iequals(book.sheets[i]->name, name)) {
        sheet = i;
        break;
      }
    }
    // An unknown sheet is not an error here: the caller then tries find_pivot with the same
    // `pivot` text.
    if (!sheet) return std::nullopt;
    cell_part = std::string_view(text).substr(bang + 1);
  }
  std::string bare(core::trim_white_space(cell_part));
  // Dropping every '$' lets absolute references such as "$B$5" parse as "B5".
  std::erase(bare, '$');
  auto cell = core::parse_cell_prefix(bare);
  // Text left after the cell, as in "B5:C9", means the text is not a single cell. The result is
  // then "nothing" rather than an error.
  if (!cell || !cell->rest.empty()) return std::nullopt;
  const CellRef at{cell->row, cell->col};
  const Sheet* s = book.sheet(*sheet);
  if (!s) return std::nullopt;
  // The first PivotTable whose placed report covers the cell wins, or the first whose anchor
  // equals it. The anchor test also finds one that was never placed.
  for (size_t i = 0; i < s->pivots.size(); ++i) {
    const PivotTable& p = s->pivots[i];
    if ((p.last_range && p.last_range->contains(at)) || p.anchor == at) return PivotLocation{*sheet, i};
  }
  // The text named a real cell, but no report covers it. This is reported as an error, so the
  // name-based lookup is never tried.
  return std::unexpected(CmdError::invalid_params_with(kId, fmt::format("{} is not in a PivotTable", text)));
}

// Chart kinds that are created without gridlines.
bool no_gridlines(ChartKind k) {
  return k == ChartKind::Pie || k == ChartKind::Doughnut || k == ChartKind::Funnel || k == ChartKind::Treemap ||
         k == ChartKind::Sunburst;
}

}  // namespace

Reply insert_pivot_chart(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  std::optional<PivotLocation> at;
  // `pivot` is tried as cell text first. If it is no cell on an existing sheet, `at` stays empty
  // and find_pivot reads the same params. A cell outside every report fails at once.
  if (auto text = params::get_str(params, "pivot")) {
    const Document* doc = engine.active_document();
    if (!doc) return std::unexpected(CmdError::no_workbook());
    auto by_cell = pivot_at_cell_text(*doc->book, *text);
    if (!by_cell) return std::unexpected(std::move(by_cell.error()));
    at = *by_cell;
  }
  if (!at) {
    auto found = find_pivot(engine, params);
    if (!found) return std::unexpected(std::move(found.error()));
    at = *found;
  }
  // The document is fetched again because the one above exists only when `pivot` was given.
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  const Workbook& book = *doc->book;
  const Sheet* sheet = book.sheet(at->sheet);
  if (!sheet || at->position >= sheet->pivots.size()) {
    return std::unexpected(CmdError::message("There's no such PivotTable."));
  }
  const PivotTable& p = sheet->pivots[at->position];
  // The series point at cells of the placed report, so a PivotTable with no last_range cannot be
  // charted.
  if (!p.last_range) return std::unexpected(CmdError::message("Refresh the PivotTable before adding a PivotChart."));
  auto report = pv::build_report(book, p, at->sheet);
  if (!report) return std::unexpected(CmdError::message(std::move(report.error())));
  if (report->value_rows.empty() || report->series.empty()) {
    return std::unexpected(CmdError::message(
        "Add a field to the Values area and one to Rows or Columns before creating a PivotChart."));
  }
  Chart c;
  // The series are built from the report's top-left cell on this sheet.
  c.series = pv::chart_series(sheet->name, p.last_range->start.row, p.last_range->start.col, *report);
  c.kind = chart::kind_from_type(params::get_str(params, "type").value_or("column"),
                                 params::get_str(params, "subtype").value_or(""));
  auto cell = params::resolve_cell_on_active_sheet(engine, params, "at");
  if (!cell) return std::unexpected(std::move(cell.error()));
  // The default anchor is the report's first row, two columns right of its last column, capped at
  // kLastCol. Example: a report with start row 2 and end column 4 anchors at row 2, column 6.
  c.anchor.cell = cell->value_or(CellRef{p.last_range->start.row, std::min(p.last_range->end.col + 2, kLastCol)});
  const nlohmann::json* title = params::get(params, "title");
  // A JSON null removes the title and a string sets it. A missing or other-typed `title` gives
  // "Total" for one series and "Chart Title" otherwise.
  if (title && title->is_null()) {
    c.title.reset();
  } else if (title && title->is_string()) {
    c.title = title->get<std::string>();
  } else {
    c.title = c.series.size() == 1 ? "Total" : "Chart Title";
  }
  // The id is taken from the workbook as it is before the edit.
  c.id = book.next_object_id();
  c.pivot = pv::chart_link_text(sheet->name, p.name);
  // Examples: a width of 5 becomes 10, and 20000 becomes 10000.
  c.anchor.width = static_cast<float>(std::clamp(params::get_number(params, "width").value_or(kDefaultWidth), kMinSide, kMaxSide));
  c.anchor.height = static_cast<float>(std::clamp(params::get_number(params, "height").value_or(kDefaultHeight), kMinSide, kMaxSide));
  c.anchor.mode = params::parse_anchor_mode(params).value_or(AnchorMode::MoveAndSize);
  c.legend = c.kind == ChartKind::Pie || c.kind == ChartKind::Doughnut ? LegendPosition::Right : LegendPosition::Bottom;
  c.gridlines = !no_gridlines(c.kind);
  c.style = 1;
  // These values are copied out because `c` is moved into the sheet inside the commit.
  const uint32_t id = c.id;
  const size_t series = c.series.size();
  const std::string name = p.name;
  const size_t sheet_index = at->sheet;
  return engine.commit([&](EditTx& tx) -> Reply {
    auto sm = tx.sheet_mut(sheet_index);
    if (!sm) return std::unexpected(CmdError::message("no such sheet"));
    (*sm)->charts.push_back(std::move(c));
    return nlohmann::json{{"chart", id}, {"pivot", name}, {"series", series}};
  });
}

}  // namespace tabryn::cmd::pivot
