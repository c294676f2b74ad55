// The edit of "chart.addElement": switches one element of a chart on or off inside the commit.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "tabryn/engine/cmd_error.h"
#include "tabryn/engine/edit_tx.h"

namespace tabryn::chart {

struct ElementRequest {
  size_t sheet = 0;
  size_t chart = 0;                     // position in the sheet's chart list
  std::string element = "title";        // title, legend, dataLabels, gridlines, axisTitles, smooth, trendline
  bool on = true;
  std::optional<std::string> position;  // legend: "top", "left", "right", anything else bottom
};

// Applies the element change to the working workbook and answers {"chart": id}. Errors: "no such
// sheet"; InvalidParams for "chart" "no such chart"; for `command` (the id of the command running
// the edit) "unknown element `{}`", "no such series", the trendline kind message and the trendline
// parser's errors. `params` supplies `series` and the trendline options.
std::expected<nlohmann::json, CmdError> add_element_edit(EditTx& tx, std::string_view command,
                                                         const ElementRequest& req, const nlohmann::json& params);

}  // namespace tabryn::chart
