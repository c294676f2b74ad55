// Small operations of the insert, chart, drawing, link and page-setup commands: default chart and
// axis titles, which series can carry a trendline, chart recommendations as JSON, ink closeness,
// table names that clash with defined names, URI scheme characters and the page-setup flags.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "tabryn/core/value.h"
#include "tabryn/model/drawing.h"
#include "tabryn/model/names.h"

namespace tabryn {

namespace chart {

inline constexpr std::string_view kDefaultChartTitle = "Chart Title";
inline constexpr std::string_view kDefaultAxisTitle = "Axis Title";

// Evaluates a series name's formula text at the sheet and cell the command chose.
using FormulaTextEval = std::function<Value(std::string_view formula_text)>;

// The title of a chart built from parameters: the given title; else, for exactly one series, its
// name evaluated (an error gives its text, "#REF!"), or none for an unnamed series; else "Chart Title".
std::optional<std::string> default_title(const std::optional<std::string>& given, std::span<const Series> series,
                                         const FormulaTextEval& eval);
// "Axis Title".
std::string default_axis_title();

// Whether a chart (or, in a combination chart, a series) of this kind can carry a trendline: the
// 2-D clustered column and bar, line, area, scatter and bubble kinds.
bool kind_takes_trendline(ChartKind kind) noexcept;
// Whether the series at `position` of the chart can carry a trendline: the chart's kind decides,
// except in a combination chart, where the series' own kind does (a position past the end, a series
// without a kind and a series of kind Combo pass).
bool series_takes_trendline(const Chart& chart, size_t position) noexcept;
// The accepted positions, in input order.
std::vector<size_t> trendline_series(const Chart& chart, std::span<const size_t> positions);

struct Recommendation {
  std::string type;
  std::string subtype;
  std::string label;
};
// [{"label", "subtype", "type"}, ...] in order.
nlohmann::json recommendations_to_json(std::span<const Recommendation> recs);

}  // namespace chart

namespace ink {
struct Point {
  float x = 0;
  float y = 0;
};
// True when a stroke point lies strictly closer to (x, y) than 0.15 x max(min(width, height), 8),
// measured in single precision.
bool any_point_near(std::span<const Point> points, float width, float height, float x, float y) noexcept;
}  // namespace ink

namespace table {
// True when a defined name of any scope equals `name` ignoring ASCII case.
bool name_is_defined_name(std::span<const DefinedName> names, std::string_view name) noexcept;
}  // namespace table

namespace link {
// True when the scheme holds a character other than an ASCII letter or digit, "+", "-" or ".".
bool scheme_has_bad_char(std::string_view scheme) noexcept;
}  // namespace link

namespace page_setup {
struct Flags {
  std::optional<bool> center_h;
  std::optional<bool> center_v;
  std::optional<bool> gridlines;
  std::optional<bool> headings;
};
// "centerH", "centerV", "gridlines" and "headings": a JSON boolean gives its value; anything else none.
Flags read_flags(const nlohmann::json& params);
}  // namespace page_setup

}  // namespace tabryn
