/*
 * Small helpers behind the insert commands: a chart's default title, which series may carry a
 * trendline, a JSON list of chart recommendations, an ink hit test, a check of a table name
 * against defined names, a link-scheme character check, and page-setup flags read from command
 * parameters. The functions share no state, and each reads only its arguments.
 */
#include "tabryn/engine/ops/insert_ops.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "tabryn/core/text.h"

namespace tabryn {

namespace chart {

// A given title wins. Otherwise any count of series other than one gets the fixed default title,
// and a lone series' name formula is evaluated for its text. A lone series with no name gives no
// title at all.
std::optional<std::string> default_title(const std::optional<std::string>& given, std::span<const Series> series,
                                         const FormulaTextEval& eval) {
  if (given) return given;
  if (series.size() != 1) return std::string(kDefaultChartTitle);
  const auto& name = series.front().name;
  if (!name) return std::nullopt;
  // With no evaluator the name counts as a #NAME? error, and any error value yields its error text
  // as the title.
  const Value v = eval ? eval(*name) : Value::error(CellError::Name);
  if (v.is_error()) return std::string(cell_error_text(v.as_error()));
  if (auto t = v.to_text()) return std::move(*t);
  // When to_text gives nothing, the value's display text is used instead.
  return v.display_text();
}

std::string default_axis_title() { return std::string(kDefaultAxisTitle); }

// Every kind is listed with no default, so a new enumerator left out here can be flagged by the
// compiler's switch warning. The trailing false covers values outside the enum.
bool kind_takes_trendline(ChartKind kind) noexcept {
  switch (kind) {
    case ChartKind::ColumnClustered:
    case ChartKind::BarClustered:
    case ChartKind::Line:
    case ChartKind::LineMarkers:
    case ChartKind::Area:
    case ChartKind::Scatter:
    case ChartKind::ScatterLines:
    case ChartKind::Bubble:
      return true;
    case ChartKind::ColumnStacked:
    case ChartKind::ColumnStacked100:
    case ChartKind::BarStacked:
    case ChartKind::BarStacked100:
    case ChartKind::LineStacked:
    case ChartKind::Pie:
    case ChartKind::Doughnut:
    case ChartKind::AreaStacked:
    case ChartKind::Radar:
    case ChartKind::Histogram:
    case ChartKind::Waterfall:
    case ChartKind::Funnel:
    case ChartKind::Treemap:
    case ChartKind::Sunburst:
    case ChartKind::BoxWhisker:
    case ChartKind::Stock:
    case ChartKind::Combo:
      return false;
  }
  return false;
}

// In a combo chart each series may have its own kind. A position past the series list, a series
// with no kind of its own, or one whose own kind is Combo is allowed a trendline.
bool series_takes_trendline(const Chart& chart, size_t position) noexcept {
  if (chart.kind != ChartKind::Combo) return kind_takes_trendline(chart.kind);
  if (position >= chart.series.size()) return true;
  const auto& own = chart.series[position].kind;
  if (!own || *own == ChartKind::Combo) return true;
  return kind_takes_trendline(*own);
}

// Keeps the given positions in their order, duplicates included, and drops those whose series
// takes no trendline.
std::vector<size_t> trendline_series(const Chart& chart, std::span<const size_t> positions) {
  std::vector<size_t> out;
  for (size_t p : positions) {
    if (series_takes_trendline(chart, p)) out.push_back(p);
  }
  return out;
}

nlohmann::json recommendations_to_json(std::span<const Recommendation> recs) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& r : recs) {
    out.push_back({{"type", r.type}, {"subtype", r.subtype}, {"label", r.label}});
  }
  return out;
}

}  // namespace chart

namespace ink {

bool any_point_near(std::span<const Point> points, float width, float height, float x, float y) noexcept {
  // Tolerance is 15% of the smaller side, with that side taken as at least 8. A 100 by 40 area
  // gives 6, and a 4 by 4 area gives 1.2. A point hits only when it is strictly closer than that.
  const float tolerance = 0.15f * std::max(std::min(width, height), 8.0f);
  return std::any_of(points.begin(), points.end(), [&](const Point& p) {
    const float dx = p.x - x;
    const float dy = p.y - y;
    return std::sqrt(dx * dx + dy * dy) < tolerance;
  });
}

}  // namespace ink

namespace table {

bool name_is_defined_name(std::span<const DefinedName> names, std::string_view name) noexcept {
  return std::any_of(names.begin(), names.end(),
                     [&](const DefinedName& n) { return core::ascii_iequals(n.name, name); });
}

}  // namespace table

namespace link {

// True when any byte is outside ASCII letters, digits, '+', '-' and '.'. An empty scheme has no
// such byte and gives false.
bool scheme_has_bad_char(std::string_view scheme) noexcept {
  return std::any_of(scheme.begin(), scheme.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                    c == '-' || c == '.';
    return !ok;
  });
}

}  // namespace link

namespace page_setup {

// A flag is set only when its key holds a JSON boolean. A missing key, a value of another type, or
// params that are not an object leave the flag unset rather than false.
Flags read_flags(const nlohmann::json& params) {
  auto flag = [&](const char* key) -> std::optional<bool> {
    if (!params.is_object()) return std::nullopt;
    auto it = params.find(key);
    if (it == params.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
  };
  Flags f;
  f.center_h = flag("centerH");
  f.center_v = flag("centerV");
  f.gridlines = flag("gridlines");
  f.headings = flag("headings");
  return f;
}

}  // namespace page_setup

}  // namespace tabryn
