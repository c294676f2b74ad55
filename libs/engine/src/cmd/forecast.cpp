// "data.forecastSheet": a new sheet continuing a time series with exponential-smoothing forecasts.
// The command reads and checks the history and the options and settles the horizon; the build
// writes the history, FORECAST.ETS formulas (with confidence bounds and statistics when asked), a
// table over the data and a chart. The forecasts themselves are worksheet formulas.
#include <algorithm>
#include <bit>
#include <cmath>

#include <fmt/format.h>

#include "cmd/edit_input.h"
#include "cmd/whatif_commands.h"
#include "ops/style_ops.h"
#include "tabryn/core/input.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/display.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/ops/data_ops.h"
#include "tabryn/engine/ops/sheet_region.h"
#include "tabryn/engine/ops/table_ops.h"
#include "tabryn/engine/ops/whatif.h"
#include "tabryn/engine/params.h"
#include "tabryn/formula/printer.h"
#include "tabryn/functions/forecast.h"
#include "tabryn/model/formula_cell.h"

namespace tabryn::cmd::forecast {

namespace {

namespace fc = ::tabryn::forecast;

// The command's id, tagged onto every parameter error that bad builds and passed to
// resolve_sheet_range.
constexpr std::string_view kId = "data.forecastSheet";
// 10,000 rows of history plus a header cell.
constexpr uint64_t kMaxHistoryRows = 10'000;
// read_series_cells rejects any range with more cells than this, so a 10,001-cell column passes
// and a 10,002-cell one fails.
constexpr uint64_t kMaxSeriesCells = kMaxHistoryRows + 1;
// Cap on forecast steps however short the history is.
constexpr uint32_t kMaxPeriods = 10'000;
// Budget on history rows times forecast periods: max_periods is min(10,000, 500,000 / n), so 100
// history rows allow 5,000 steps and 40 rows hit the 10,000 cap.
constexpr uint64_t kMaxFormulaRows = 500'000;
// Largest seasonality read_options accepts.
constexpr uint32_t kMaxSeason = 8'760;
// Used when `confidence` is absent, null or empty text.
constexpr double kDefaultConfidence = 0.95;
// Relative tolerance shared by same_point and by the check that `end` lies past the last point.
constexpr double kPointTolerance = 1e-9;
// Column sizes for the new sheet's table columns; the two bound columns share kBoundWidth.
constexpr float kTimelineWidth = 90.0f;
constexpr float kValuesWidth = 90.0f;
constexpr float kForecastWidth = 130.0f;
constexpr float kBoundWidth = 230.0f;
// Size passed to the chart's anchor.
constexpr float kChartWidth = 480.0f;
constexpr float kChartHeight = 288.0f;
constexpr std::string_view kStatNames[] = {"Alpha", "Beta", "Gamma", "MASE", "SMAPE", "MAE", "RMSE"};

struct Options {
  // Stays 1 when seasonality is absent, null, empty or "auto"; otherwise an integer from 0 to
  // kMaxSeason.
  uint32_t seasonality = 1;
  // 1 for interpolate, 0 for zeros; becomes the second argument of the formula suffix.
  uint8_t fill_missing = 1;
  // Empty for average, so the suffix then carries no aggregate argument; otherwise a code from
  // kAggregates.
  std::optional<uint8_t> aggregate;
  // False only when `confidenceInterval` is the boolean false; decides whether the sheet has 3 or
  // 5 columns.
  bool bounds = true;
  // A fraction strictly between 0 and 1.
  double confidence = kDefaultConfidence;
  bool column_chart = false;
  bool statistics = false;
};

// One history row after header removal; y is empty when the value cell holds no number, and
// build_sheet leaves that cell blank.
struct Point {
  double x = 0;
  std::optional<double> y;
};

// Everything the build needs, worked out before the commit so build_sheet reads nothing from the
// document.
struct Plan {
  // Index of the sheet that was active; the new sheet goes in front of it.
  size_t insert_at = 0;
  std::string timeline_format;
  std::string values_format;
  std::string sheet_name;
  std::string table_name;
  uint32_t chart_id = 0;
  uint32_t table_id = 0;
  std::vector<std::string> headers;
  std::vector<Point> points;
  // fitted + 1, since row 1 holds headers: fitted = 10 gives 11 and fit ranges $A$2:$A$11.
  uint32_t fitted_row = 0;  // 1-based
  Options options;
  // Trailing FORECAST.ETS arguments "seasonality,fill[,aggregate]", e.g. "12,1" or "0,0,7".
  std::string suffix;
  // Timeline points for forecast steps 1 to periods, in order.
  std::vector<double> future;
};

CmdError bad(std::string message) { return CmdError::invalid_params_with(kId, std::move(message)); }

// j must be a string; every caller checks is_string first, since get_ref throws on any other type.
std::string lower_text(const nlohmann::json& j) { return core::ascii_lower(j.get_ref<const std::string&>()); }

// A numeric parameter: a number, or a text read as a decimal after dropping trailing "%" signs
// (which do not scale it).
std::expected<std::optional<double>, CmdError> number_param(const nlohmann::json& p, std::string_view key) {
  const nlohmann::json* v = params::get(p, key);
  // Absent or null gives an empty optional so the caller applies its own default.
  if (!v || v->is_null()) return std::optional<double>();
  if (v->is_number()) return std::optional(v->get<double>());
  if (v->is_string()) {
    std::string_view t = v->get_ref<const std::string&>();
    // Empty text counts as absent.
    if (t.empty()) return std::optional<double>();
    while (t.ends_with('%')) t.remove_suffix(1);
    if (auto x = core::read_decimal(t)) return std::optional(*x);
  }
  // Booleans, arrays, objects and unreadable text all end here.
  return std::unexpected(bad(fmt::format("`{}` is not a number", key)));
}

// A timeline point: a number, or a text read as typed input in the workbook's date system.
std::expected<std::optional<double>, CmdError> point_param(const nlohmann::json& p, std::string_view key,
                                                           DateSystem ds) {
  const nlohmann::json* v = params::get(p, key);
  // Absent or null leaves the point unset, which the caller reads as "not given".
  if (!v || v->is_null()) return std::optional<double>();
  if (v->is_number()) return std::optional(v->get<double>());
  if (v->is_string()) {
    const std::string& t = v->get_ref<const std::string&>();
    if (t.empty()) return std::optional<double>();
    // Only a numeric parse result is accepted, so a date typed as text becomes its serial number
    // while plain words are rejected.
    const Value parsed = core::parse_input(t, ds).value;
    if (parsed.is_number()) return std::optional(parsed.as_number());
    return std::unexpected(bad(fmt::format("`{}` is not a number or a date: `{}`", key, t)));
  }
  return std::unexpected(bad(fmt::format("`{}` is not a number or a date", key)));
}

std::expected<Options, CmdError> read_options(const nlohmann::json& p) {
  Options o;
  const nlohmann::json* season = params::get(p, "seasonality");
  // Absent, null, empty text or "auto" in any case keeps the default seasonality.
  const bool auto_season = !season || season->is_null() ||
                           (season->is_string() && (season->get_ref<const std::string&>().empty() ||
                                                    core::ascii_iequals(season->get_ref<const std::string&>(), "auto")));
  if (!auto_season) {
    auto x = number_param(p, "seasonality");
    if (!x) return std::unexpected(std::move(x.error()));
    const double s = x->value_or(1);
    // NaN fails every comparison and is rejected; 12.5 is rejected as non-integral, 24 passes.
    if (!(s >= 0 && s <= kMaxSeason && s == std::floor(s))) {
      return std::unexpected(bad("`seasonality` is \"auto\", 0 (none) or a season length from 2 to 8,760"));
    }
    o.seasonality = static_cast<uint32_t>(s);
  }
  // Only a non-empty string is read; any other type leaves interpolation in place.
  if (const nlohmann::json* f = params::get(p, "fillMissing"); f && f->is_string() && !f->get_ref<const std::string&>().empty()) {
    const std::string w = lower_text(*f);
    if (w == "zero" || w == "zeros") {
      o.fill_missing = 0;
    } else if (w == "interpolate" || w == "interpolation") {
      o.fill_missing = 1;
    } else {
      return std::unexpected(bad(fmt::format("`fillMissing` is interpolate or zeros, not `{}`", w)));
    }
  }
  if (const nlohmann::json* a = params::get(p, "aggregate"); a && a->is_string() && !a->get_ref<const std::string&>().empty()) {
    const std::string w = lower_text(*a);
    // Codes for the aggregate argument; "average" is matched first and leaves aggregate empty.
    static constexpr std::pair<std::string_view, uint8_t> kAggregates[] = {
        {"count", 2}, {"counta", 3}, {"max", 4}, {"median", 5}, {"min", 6}, {"sum", 7}};
    if (w != "average") {
      const auto* it = std::find_if(std::begin(kAggregates), std::end(kAggregates), [&](auto& e) { return e.first == w; });
      if (it == std::end(kAggregates)) return std::unexpected(bad(fmt::format("unknown `aggregate`: `{}`", w)));
      o.aggregate = it->second;
    }
  }
  // When bounds are switched off, `confidence` is never read, so a bad value there is not
  // reported.
  if (const nlohmann::json* ci = params::get(p, "confidenceInterval"); ci && ci->is_boolean() && !ci->get<bool>()) {
    o.bounds = false;
  } else {
    auto x = number_param(p, "confidence");
    if (!x) return std::unexpected(std::move(x.error()));
    double c = x->value_or(kDefaultConfidence);
    // Values of 1 or more are taken as percents: 95 and "95%" both become 0.95, and 1 becomes
    // 0.01, while 100 becomes 1 and is rejected.
    if (c >= 1) c /= 100;
    if (!(c > 0 && c < 1)) return std::unexpected(bad("`confidence` is between 0 and 1 (or 0 and 100%)"));
    o.confidence = c;
  }
  if (const nlohmann::json* c = params::get(p, "chart"); c && c->is_string() && !c->get_ref<const std::string&>().empty()) {
    const std::string w = lower_text(*c);
    if (w == "column") {
      o.column_chart = true;
    } else if (w != "line") {
      return std::unexpected(bad(fmt::format("`chart` is line or column, not `{}`", w)));
    }
  }
  // A non-boolean or absent `statistics` gives false.
  o.statistics = params::get_bool(p, "statistics").value_or(false);
  return o;
}

// Returns the range's sheet index and the range.
std::expected<std::pair<size_t, RangeRef>, CmdError> range_param(const Engine& engine, std::string_view text) {
  const Document* doc = engine.active_document();
  if (!doc || !doc->book) return std::unexpected(CmdError::no_workbook());
  return ::tabryn::whatif::resolve_sheet_range(*doc->book, text, kId);
}

std::expected<std::vector<CellRef>, CmdError> read_series_cells(const RangeRef& r) {
  // The size check runs before the shape check, so an oversized block reports the row limit rather
  // than the shape error.
  if (r.rows() * r.cols() > kMaxSeriesCells) {
    return std::unexpected(bad(fmt::format("at most {} rows of history", kMaxHistoryRows)));
  }
  std::vector<CellRef> out;
  // A single cell takes this branch and yields one cell; column ranges run top to bottom and row
  // ranges left to right.
  if (r.cols() == 1) {
    for (uint32_t row = r.start.row; row <= r.end.row; ++row) out.push_back({row, r.start.col});
  } else if (r.rows() == 1) {
    for (uint32_t col = r.start.col; col <= r.end.col; ++col) out.push_back({r.start.row, col});
  } else {
    return std::unexpected(bad("the timeline and the values are each one row or one column"));
  }
  return out;
}

std::string header_text(const Sheet& sheet, bool has_header, std::optional<CellRef> cell, std::string_view fallback) {
  // The cell is used only when a header row was detected and it is non-empty: an error value gives
  // its error text, a failed to_text gives an empty string, and anything else falls back, e.g. to
  // "Timeline".
  if (has_header && cell) {
    const Value v = sheet.cell_value(cell->row, cell->col);
    if (!v.is_empty()) {
      if (v.is_error()) return std::string(cell_error_text(v.as_error()));
      auto t = v.to_text();
      return t ? *t : std::string();
    }
  }
  return std::string(fallback);
}

// Doubles by IEEE total order, for the stable sort of the history.
int64_t total_order_key(double x) {
  const auto bits = std::bit_cast<int64_t>(x);
  // Flipping the 63 low bits of a negative double reverses the order of negatives, so -2.0 sorts
  // before -1.0 and -0.0 before +0.0.
  return bits < 0 ? bits ^ INT64_MAX : bits;
}

bool same_point(double a, double b) {
  // The tolerance scales with magnitude but never drops below 1e-9 absolute; for a serial date
  // near 45,000 it is about 4.5e-5.
  return std::abs(a - b) <= std::max({std::abs(a), std::abs(b), 1.0}) * kPointTolerance;
}

void unique_headers(std::vector<std::string>& headers) {
  // The first header is kept as is; each later one is compared without case against those before
  // it.
  for (size_t i = 1; i < headers.size(); ++i) {
    const std::string base = headers[i];
    // Appends 2, 3 and so on to the original text until nothing earlier matches, so "Timeline",
    // "timeline" ends as "Timeline", "timeline2".
    for (uint64_t counter = 2;; ++counter) {
      const bool taken = std::any_of(headers.begin(), headers.begin() + static_cast<std::ptrdiff_t>(i),
                                     [&](const std::string& h) { return core::ascii_iequals(h, headers[i]); });
      if (!taken) break;
      headers[i] = base + std::to_string(counter);
    }
  }
}

// Letters between dollar signs, so appending a row number gives an absolute cell reference such as
// $B$2.
std::string absolute_column(uint32_t col) { return "$" + core::column_letters(col) + "$"; }

// The edit: the forecast sheet inserted before the sheet that was active. Returns its index.
std::expected<size_t, CmdError> build_sheet(EditTx& tx, const Plan& plan) {
  const Options& o = plan.options;
  StyleTable& styles = tx.book.styles;
  const uint32_t bold = style_ops::derive(styles, 0, [](Style& s) { s.font.bold = true; });
  // Each series keeps the number format of its first data cell on the source sheet.
  const uint32_t timeline_style = edit::derive_num_fmt(styles, 0, plan.timeline_format);
  const uint32_t values_style = edit::derive_num_fmt(styles, 0, plan.values_format);
  Sheet sheet = Sheet::make(plan.sheet_name);
  // n history points, p forecast periods, m the 1-based row of the last fitted point.
  const uint32_t n = static_cast<uint32_t>(plan.points.size());
  const uint32_t p = static_cast<uint32_t>(plan.future.size());
  const uint32_t m = plan.fitted_row;
  const uint32_t columns = o.bounds ? 5 : 3;
  // 1-based last row: header plus history plus forecast, e.g. n = 24 and p = 8 give 33.
  const uint32_t last = n + p + 1;
  // row0 is 0-based here, while the formula texts and RowFormulas::row are 1-based.
  const auto formula = [&](uint32_t row0, uint32_t col, const std::string& text, uint32_t style) {
    sheet.set_cell(row0, col, Cell(Value(), FormulaRef(Formula::parse(text)), style));
  };

  for (uint32_t c = 0; c < plan.headers.size(); ++c) sheet.set_cell(0, c, Cell(Value::text(plan.headers[c]), 0));
  for (uint32_t i = 0; i < n; ++i) {
    sheet.set_cell(i + 1, 0, Cell(Value::number(plan.points[i].x), timeline_style));
    if (plan.points[i].y) sheet.set_cell(i + 1, 1, Cell(Value::number(*plan.points[i].y), values_style));
  }
  // At the last fitted point the forecast column, and both bounds below, repeat the value, so the
  // forecast line starts on the history; with m = 11 this writes "=B11" into C11.
  formula(m - 1, 2, fmt::format("=B{}", m), values_style);
  if (o.bounds) {
    formula(m - 1, 3, fmt::format("=C{}", m), values_style);
    formula(m - 1, 4, fmt::format("=C{}", m), values_style);
  }
  ::tabryn::forecast::RowFormulas row;
  // Fit ranges cover only the fitted history, rows 2 to m.
  row.timeline_range = fmt::format("{}2:{}{}", absolute_column(0), absolute_column(0), m);
  row.values_range = fmt::format("{}2:{}{}", absolute_column(1), absolute_column(1), m);
  row.options = plan.suffix;
  if (o.bounds) row.confidence = o.confidence;
  row.style = values_style;
  // Rows after the fit that still hold history also get forecasts; when all history is fitted, m
  // is n + 1 and this loop does nothing.
  for (uint32_t r = m + 1; r <= n + 1; ++r) {
    row.row = r;
    ::tabryn::forecast::write_row_formulas(sheet, row);
  }
  for (uint32_t k = 0; k < p; ++k) {
    // The timeline cell at 0-based row n+1+k and the formulas at 1-based row n+2+k are the same
    // sheet row.
    sheet.set_cell(n + 1 + k, 0, Cell(Value::number(plan.future[k]), timeline_style));
    row.row = n + 2 + k;
    ::tabryn::forecast::write_row_formulas(sheet, row);
  }
  if (o.statistics) {
    // One blank column after the table; with bounds the block sits in columns G and H.
    const uint32_t s = columns + 1;
    sheet.set_cell(0, s, Cell(Value::text("Statistic"), bold));
    sheet.set_cell(0, s + 1, Cell(Value::text("Value"), bold));
    for (uint32_t k = 0; k < std::size(kStatNames); ++k) {
      sheet.set_cell(k + 1, s, Cell(Value::text(kStatNames[k]), 0));
      formula(k + 1, s + 1,
              fmt::format("=FORECAST.ETS.STAT({},{},{},{})", row.values_range, row.timeline_range, k + 1, plan.suffix), 0);
    }
  }
  const float widths[] = {kTimelineWidth, kValuesWidth, kForecastWidth, kBoundWidth, kBoundWidth};
  // Only the first `columns` widths are used, so without bounds the bound widths are left out.
  for (uint32_t c = 0; c < columns; ++c) sheet.cols[c].size = widths[c];

  // The table spans the header row and every history and forecast row across all written columns.
  sheet.tables.push_back(table::make_table(plan.table_id, plan.table_name, RangeRef{{0, 0}, {last - 1, columns - 1}},
                                          plan.headers, std::string(table::kDefaultStyle)));

  Chart chart;
  chart.id = plan.chart_id;
  chart.kind = o.column_chart ? ChartKind::ColumnClustered : ChartKind::Line;
  // One blank column after the table, or, with statistics, after the statistic block at columns+1
  // and columns+2.
  const uint32_t chart_col = columns + (o.statistics ? 4 : 1);
  chart.anchor = Anchor{CellRef{1, chart_col}, 0, 0, kChartWidth, kChartHeight, AnchorMode::MoveAndSize};
  const std::string ref = formula::quote_sheet_name(plan.sheet_name);
  // One series per column after the timeline, each over rows 2 to last including blank cells, with
  // the timeline as categories.
  for (uint32_t c = 1; c < columns; ++c) {
    const std::string col = absolute_column(c);
    Series series;
    series.name = fmt::format("{}!{}1", ref, col);
    series.categories = fmt::format("{}!{}2:{}{}", ref, absolute_column(0), absolute_column(0), last);
    series.values = fmt::format("{}!{}2:{}{}", ref, col, col, last);
    // On a column chart the two bound series (columns 3 and 4) are drawn as lines.
    if (o.column_chart && c >= 3) series.kind = ChartKind::Line;
    chart.series.push_back(std::move(series));
  }
  chart.legend = LegendPosition::Bottom;
  chart.data_labels = false;
  chart.gridlines = true;
  chart.style = 1;
  chart.by_rows = false;
  sheet.charts.push_back(std::move(chart));

  // Clamped in case insert_at is past the end of the sheet list.
  const size_t at = std::min(plan.insert_at, tx.book.sheets.size());
  tx.book.sheets.insert(tx.book.sheets.begin() + static_cast<std::ptrdiff_t>(at),
                        std::make_shared<const Sheet>(std::move(sheet)));
  // Names scoped to sheets at or after the insertion point shift by one so they keep pointing at
  // the same sheet.
  for (DefinedName& name : tx.book.names) {
    if (name.scope && *name.scope >= at) *name.scope += 1;
  }
  tx.book.active_sheet = at;
  tx.selection = Selection::single_cell(0, 0);
  tx.structural = true;
  return at;
}

}  // namespace

RunResult forecast_sheet(Engine& engine, const CommandDef&, const nlohmann::json& given) {
  // Parameters that are not an object are treated as an empty object.
  const nlohmann::json p = given.is_object() ? given : nlohmann::json::object();
  auto options = read_options(p);
  if (!options) return std::unexpected(std::move(options.error()));

  // The history's cells.
  const auto timeline_text = params::get_str(p, "timeline");
  const auto values_text = params::get_str(p, "values");
  const bool has_timeline = timeline_text && !timeline_text->empty();
  const bool has_values = values_text && !values_text->empty();
  size_t sheet_index = 0;
  std::vector<CellRef> tcells, vcells;
  // Either both series are given or neither; one alone is rejected.
  if (has_timeline != has_values) return std::unexpected(bad("give both `timeline` and `values`, or neither"));
  if (has_timeline) {
    auto t = range_param(engine, *timeline_text);
    if (!t) return std::unexpected(std::move(t.error()));
    auto v = range_param(engine, *values_text);
    if (!v) return std::unexpected(std::move(v.error()));
    if (t->first != v->first) return std::unexpected(bad("the timeline and the values must be on one sheet"));
    sheet_index = t->first;
    auto tc = read_series_cells(t->second);
    if (!tc) return std::unexpected(std::move(tc.error()));
    auto vc = read_series_cells(v->second);
    if (!vc) return std::unexpected(std::move(vc.error()));
    tcells = std::move(*tc);
    vcells = std::move(*vc);
  } else {
    // Without explicit series the first column of a range holds the timeline and the second the
    // values; the range comes from `range`, the last selection range, or the active cell's current
    // region.
    RangeRef range;
    if (auto r = params::get_str(p, "range"); r && !r->empty()) {
      auto resolved = range_param(engine, *r);
      if (!resolved) return std::unexpected(std::move(resolved.error()));
      sheet_index = resolved->first;
      range = resolved->second;
    } else {
      const Document* doc = engine.active_document();
      if (!doc || !doc->book) return std::unexpected(CmdError::no_workbook());
      sheet_index = doc->book->active_sheet;
      const Sheet* sheet = doc->book->sheet(sheet_index);
      if (!sheet) return std::unexpected(CmdError::no_workbook());
      const auto& ranges = doc->selection.ranges;
      // A multi-cell last selection is used as is; a single cell expands to its current region.
      if (!ranges.empty() && ranges.back().start != ranges.back().end) {
        range = ranges.back();
      } else {
        range = current_region(*sheet, doc->selection.active.row, doc->selection.active.col);
      }
    }
    // Columns past the second are ignored.
    if (range.cols() < 2) return std::unexpected(CmdError::message("Select a timeline column and a values column for the forecast."));
    auto tc = read_series_cells(RangeRef{range.start, {range.end.row, range.start.col}});
    if (!tc) return std::unexpected(std::move(tc.error()));
    auto vc = read_series_cells(RangeRef{{range.start.row, range.start.col + 1}, {range.end.row, range.start.col + 1}});
    if (!vc) return std::unexpected(std::move(vc.error()));
    tcells = std::move(*tc);
    vcells = std::move(*vc);
  }
  if (tcells.size() != vcells.size()) return std::unexpected(bad("the timeline and the values need the same number of cells"));
  // The document is fetched again here because the earlier branches may not have touched it.
  const Document* doc = engine.active_document();
  if (!doc || !doc->book) return std::unexpected(CmdError::no_workbook());
  const Workbook& book = *doc->book;
  if (book.protected_structure) return std::unexpected(CmdError::message("The workbook is protected and cannot be changed."));
  const Sheet* sheet = book.sheet(sheet_index);
  if (!sheet) return std::unexpected(CmdError::no_workbook());

  // Header and history.
  const auto is_text = [&](CellRef c) { return sheet->cell_value(c.row, c.col).is_text(); };
  // A text cell at the top of either series marks a header row, which is then skipped as history.
  const bool header = !tcells.empty() && (is_text(tcells[0]) || is_text(vcells[0]));
  const std::string th = header_text(*sheet, header, tcells.empty() ? std::nullopt : std::optional(tcells[0]), "Timeline");
  const std::string vh = header_text(*sheet, header, vcells.empty() ? std::nullopt : std::optional(vcells[0]), "Values");
  std::vector<Point> points;
  for (size_t i = header ? 1 : 0; i < tcells.size(); ++i) {
    const Value tv = sheet->cell_value(tcells[i].row, tcells[i].col);
    const Value vv = sheet->cell_value(vcells[i].row, vcells[i].col);
    // Rows empty in both series are skipped; any other row needs a numeric timeline, and a
    // non-numeric value becomes a missing y.
    if (tv.is_empty() && vv.is_empty()) continue;
    if (!tv.is_number()) {
      return std::unexpected(CmdError::message(
          fmt::format("The timeline must hold numbers or dates ({} isn't one).", tcells[i].fmt_a1())));
    }
    points.push_back({tv.as_number(), vv.is_number() ? std::optional(vv.as_number()) : std::nullopt});
  }
  // Stable, so points with equal x keep their sheet order.
  std::stable_sort(points.begin(), points.end(),
                   [](const Point& a, const Point& b) { return total_order_key(a.x) < total_order_key(b.x); });
  std::vector<double> xs;
  for (const Point& pt : points) xs.push_back(pt.x);
  const bool uses_1904 = book.date_system == DateSystem::D1904;
  const std::optional<fc::Timeline> timeline = fc::detect_timeline(xs, uses_1904);
  if (!timeline) return std::unexpected(CmdError::message("The timeline needs at least two points a constant step apart."));
  // At least one numeric value is needed.
  if (std::none_of(points.begin(), points.end(), [](const Point& pt) { return pt.y.has_value(); })) {
    return std::unexpected(CmdError::message("There are no values to forecast."));
  }

  // Where the fit ends and how far the forecast runs.
  auto end = point_param(p, "end", book.date_system);
  if (!end) return std::unexpected(std::move(end.error()));
  auto start = point_param(p, "forecastStart", book.date_system);
  if (!start) return std::unexpected(std::move(start.error()));
  const size_t n = points.size();
  size_t fitted = n;
  // A start on the last point or one step after it keeps the full fit; any other start must hit a
  // history point with at least two values before it, and the fit then stops just before it. With
  // xs = 1..12 and start 9, j is 8, fitted_row is 9, and forecasts fill rows 10 to 13.
  if (*start) {
    const double s = **start;
    const auto next = timeline->point_at(1);
    if (!(same_point(s, xs.back()) || (next && same_point(s, *next)))) {
      const auto at = std::find_if(xs.begin(), xs.end(), [&](double x) { return same_point(x, s); });
      if (at == xs.end()) {
        return std::unexpected(
            bad("`forecastStart` is not on the timeline (it is a point of the history, before its last point)"));
      }
      const size_t j = static_cast<size_t>(at - xs.begin());
      const auto with_value = std::count_if(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(j),
                                            [](const Point& pt) { return pt.y.has_value(); });
      if (j == 0 || with_value < 2) {
        return std::unexpected(CmdError::message("The forecast start needs at least two values before it to fit the forecast."));
      }
      fitted = j;
    }
  }
  // n is at most 10,000 after read_series_cells, so the first branch is only a guard.
  const uint32_t max_periods =
      n > kMaxFormulaRows ? 1 : static_cast<uint32_t>(std::min<uint64_t>(kMaxPeriods, kMaxFormulaRows / std::max<size_t>(n, 1)));
  uint32_t periods = 0;
  if (*end) {
    const auto pos = timeline->position_of(**end);
    // Positions are in timeline steps: an end 2.3 steps past the last point gives 3 periods.
    const double diff = pos ? *pos - double(timeline->last) : std::nan("");
    if (!std::isfinite(diff)) return std::unexpected(bad("`end` is not on the timeline"));
    if (diff < kPointTolerance) return std::unexpected(CmdError::message("The forecast end must be after the last point of the timeline."));
    const double steps = std::ceil(diff);
    if (steps > max_periods) return std::unexpected(bad(fmt::format("at most {} forecast steps for this much history", max_periods)));
    periods = static_cast<uint32_t>(steps);
  } else {
    auto given_periods = number_param(p, "periods");
    if (!given_periods) return std::unexpected(std::move(given_periods.error()));
    if (!*given_periods) {
      // The default is a third of the history rounded up, capped: 24 points give 8 periods.
      periods = n == 0 ? 1 : static_cast<uint32_t>(std::min<uint64_t>((n + 2) / 3, max_periods));
    } else {
      const double x = **given_periods;
      // NaN fails here too; 2.5 is rounded up to 3.
      if (!(x >= 1 && std::ceil(x) <= max_periods)) {
        return std::unexpected(bad(fmt::format("`periods` is from 1 to {} for {} rows of history", max_periods, n)));
      }
      periods = static_cast<uint32_t>(std::ceil(x));
    }
  }
  Plan plan;
  for (uint32_t k = 1; k <= periods; ++k) {
    const auto x = timeline->point_at(k);
    // point_at returns nothing when a step runs past the last date it can produce.
    if (!x) return std::unexpected(bad("the forecast runs past the last date"));
    plan.future.push_back(*x);
  }

  // Names, formats and the rest of the plan.
  const size_t first_data = header ? 1 : 0;
  const auto format_of = [&](const std::vector<CellRef>& cells) {
    // "General" when a series has no cell after the header.
    if (cells.size() <= first_data) return std::string("General");
    const CellRef c = cells[first_data];
    return display::effective_style(book, *sheet, c.row, c.col).num_fmt_text();
  };
  plan.insert_at = book.active_sheet;
  plan.timeline_format = format_of(tcells);
  plan.values_format = format_of(vcells);
  plan.sheet_name = book.next_sheet_name();
  plan.table_name = table::next_table_name(book);
  plan.chart_id = book.next_object_id();
  // The table id is the next id after the chart's, saturating at UINT32_MAX.
  plan.table_id = plan.chart_id == UINT32_MAX ? UINT32_MAX : plan.chart_id + 1;
  plan.headers = {th, vh, fmt::format("Forecast({})", vh)};
  if (options->bounds) {
    plan.headers.push_back(fmt::format("Lower Confidence Bound({})", vh));
    plan.headers.push_back(fmt::format("Upper Confidence Bound({})", vh));
  }
  unique_headers(plan.headers);
  plan.points = std::move(points);
  plan.fitted_row = static_cast<uint32_t>(fitted + 1);
  plan.options = *options;
  plan.suffix = fmt::format("{},{}", options->seasonality, options->fill_missing);
  if (options->aggregate) plan.suffix += fmt::format(",{}", *options->aggregate);

  // The whole build runs inside one commit, so a failure in build_sheet returns its error.
  auto index = engine.commit([&](EditTx& tx) { return build_sheet(tx, plan); });
  if (!index) return std::unexpected(std::move(index.error()));
  if (Document* d = engine.active_document()) {
    // A fresh per-sheet selection is inserted at the new sheet's index so the selection list stays
    // aligned with the sheets.
    auto& sel = d->sheet_selections;
    const size_t at = std::min(*index, sel.size());
    sel.insert(sel.begin() + static_cast<std::ptrdiff_t>(at), Selection::single_cell(0, 0));
  }
  nlohmann::json out = nlohmann::json::object();
  out["sheet"] = plan.sheet_name;
  out["table"] = plan.table_name;
  out["chart"] = plan.chart_id;
  out["history"] = n;
  out["periods"] = periods;
  out["fitted"] = fitted;
  return out;
}

}  // namespace tabryn::cmd::forecast
