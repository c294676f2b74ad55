/*
 * Applies one chart-element request to a chart inside an edit transaction: title, legend position,
 * data labels, gridlines, axis titles, line smoothing or trendlines. A trendline goes through a
 * helper that picks the target series, parses the trendline parameters and adds it only to
 * eligible series. On success the chart's id is returned. An unknown element, a missing sheet or
 * chart, or bad trendline input returns a CmdError.
 */
#include "tabryn/engine/ops/chart_element.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "tabryn/engine/ops/insert_ops.h"
#include "tabryn/engine/ops/trendline_params.h"

namespace tabryn::chart {

namespace {

constexpr const char* kTrendlineKinds = "trendlines need a 2-D column, bar, line, area, scatter or bubble series";

// `series` when it is a non-negative integer (saturating at the largest 32-bit number).
std::optional<uint32_t> series_param(const nlohmann::json& params) {
  if (!params.is_object()) return std::nullopt;
  auto it = params.find("series");
  if (it == params.end()) return std::nullopt;
  // Unsigned and signed JSON integers are read separately. A negative, fractional or non-number
  // value counts as absent, and then every series is targeted.
  if (it->is_number_unsigned()) return static_cast<uint32_t>(std::min<uint64_t>(it->get<uint64_t>(), UINT32_MAX));
  if (it->is_number_integer() && it->get<int64_t>() >= 0) {
    return static_cast<uint32_t>(std::min<int64_t>(it->get<int64_t>(), UINT32_MAX));
  }
  return std::nullopt;
}

std::expected<void, CmdError> trendline(std::string_view command, Chart& c, bool on, const nlohmann::json& params) {
  std::vector<size_t> targets;
  if (auto s = series_param(params)) {
    // An explicit index past the last series is an error instead of falling back to all series.
    if (*s >= c.series.size()) return std::unexpected(CmdError::invalid_params(command, "no such series"));
    targets.push_back(*s);
  } else {
    for (size_t i = 0; i < c.series.size(); ++i) targets.push_back(i);
  }
  // Turning trendlines off clears all of them on the targets and never parses parameters.
  if (!on) {
    for (size_t i : targets) c.series[i].trendlines.clear();
    return {};
  }
  auto t = cmd::extra::parse_trendline_params(command, params);
  if (!t) return std::unexpected(std::move(t.error()));
  // Only eligible series receive the trendline. The request fails only when none is eligible, so a
  // mixed chart still gets trendlines where they fit.
  const std::vector<size_t> eligible = trendline_series(c, targets);
  if (eligible.empty()) return std::unexpected(CmdError::invalid_params(command, kTrendlineKinds));
  for (size_t i : eligible) c.series[i].trendlines.push_back(*t);
  return {};
}

}  // namespace

std::expected<nlohmann::json, CmdError> add_element_edit(EditTx& tx, std::string_view command,
                                                         const ElementRequest& req, const nlohmann::json& params) {
  auto sheet = tx.sheet_mut(req.sheet);
  if (!sheet) return std::unexpected(std::move(sheet.error()));
  auto& charts = (*sheet)->charts;
  // This error names the "chart" parameter rather than the command.
  if (req.chart >= charts.size()) return std::unexpected(CmdError::invalid_params("chart", "no such chart"));
  Chart& c = charts[req.chart];
  const std::string& el = req.element;
  if (el == "title") {
    if (req.on) {
      // An existing non-empty title is kept. Turning the title off stores an empty string instead
      // of resetting the optional.
      if (!c.title || c.title->empty()) c.title = std::string(kDefaultChartTitle);
    } else {
      c.title = std::string();
    }
  } else if (el == "legend") {
    if (!req.on) {
      c.legend = LegendPosition::None;
    } else if (req.position == "top") {
      c.legend = LegendPosition::Top;
    } else if (req.position == "left") {
      c.legend = LegendPosition::Left;
    } else if (req.position == "right") {
      c.legend = LegendPosition::Right;
    } else {
      // Any other position, an empty one included, puts the legend at the bottom.
      c.legend = LegendPosition::Bottom;
    }
  } else if (el == "dataLabels") {
    c.data_labels = req.on;
  } else if (el == "gridlines") {
    c.gridlines = req.on;
  } else if (el == "axisTitles") {
    if (req.on) {
      // Axis titles that already exist are kept as they are.
      if (!c.x_title) c.x_title = default_axis_title();
      if (!c.y_title) c.y_title = default_axis_title();
    } else {
      c.x_title.reset();
      c.y_title.reset();
    }
  } else if (el == "smooth") {
    for (auto& s : c.series) s.smooth = req.on;
  } else if (el == "trendline") {
    if (auto r = trendline(command, c, req.on, params); !r) return std::unexpected(std::move(r.error()));
  } else {
    return std::unexpected(CmdError::invalid_params_with(command, fmt::format("unknown element `{}`", el)));
  }
  return nlohmann::json{{"chart", c.id}};
}

}  // namespace tabryn::chart
