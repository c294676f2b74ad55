// The trendline settings of "chart.addElement", read from its parameters.
#pragma once

#include <expected>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "tabryn/engine/cmd_error.h"
#include "tabryn/model/drawing.h"

namespace tabryn::cmd::extra {

// A trendline from `type` (linear, exponential, linearForecast, movingAverage, logarithmic, power,
// polynomial; default linear), `order` (2 to 6), `period` (2 to 255), `forward` and `backward` (not
// above 0 or not finite: 0), `displayEquation` and `displayRSquared`. Parameters that are not an
// object give a default linear trendline; an unknown type is an InvalidParams error naming
// `command`, the id of the command whose parameters these are.
std::expected<Trendline, CmdError> parse_trendline_params(std::string_view command, const nlohmann::json& params);

}  // namespace tabryn::cmd::extra
