// The chart lookup and the parameter readers the chart commands of the extra family share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "tabryn/engine/cmd_error.h"
#include "tabryn/model/drawing.h"

namespace tabryn {
class Engine;
}

namespace tabryn::cmd::extra {

// Where a chart stands: its sheet's index and its index in that sheet's chart list.
struct ChartAt {
  size_t sheet = 0;
  size_t index = 0;
};

// The chart a command works on, on the active sheet: the first with the id `chart` (a non-negative
// whole number; above 4,294,967,295 reads as that), else the last chart of the sheet. Any other
// `chart` value (a text such as "3", a fraction) counts as absent. NoWorkbook without a document or
// a valid active sheet; "no chart on this sheet" when nothing matches.
std::expected<ChartAt, CmdError> find_chart(const Engine& engine, const nlohmann::json& params);

// The readable hex colours of a list, in order; other elements are skipped. Nothing for a non-list.
std::vector<Color> parse_color_list(const nlohmann::json& colors);

// The non-negative whole numbers of a list, in order (saturated at 4,294,967,295); other elements
// are skipped. Nothing for a non-list.
std::vector<uint32_t> collect_indices(const nlohmann::json& list);

// A trendline from "chart.addElement" parameters: `type` (default linear; linearForecast is linear
// with 2 periods forward unless `forward` says more), `order` clamped to 2..6, `period` to 2..255,
// `forward` and `backward` (0 unless finite and positive), `displayEquation`, `displayRSquared`.
// An unknown type is refused naming it.
std::expected<Trendline, CmdError> parse_trendline_params(const nlohmann::json& params);

}  // namespace tabryn::cmd::extra
