// Where the what-if scenarios live: not in a workbook field but as a JSON array inside the formula
// text of the hidden workbook-level defined name "_tb_scenarios", cut into text literals joined by
// "&". The JSON layer reads and writes that list (it owns the text form of every record); the model
// only names the store and bounds what is read from it.
#pragma once

#include <cstddef>
#include <string_view>

#include "tabryn/model/workbook_settings.h"

namespace tabryn {

inline constexpr std::string_view kScenarioListName = "_tb_scenarios";
// Longest formula text read as a scenario list; longer text reads as no scenarios.
inline constexpr size_t kMaxScenarioListBytes = 16u << 20;

}  // namespace tabryn
