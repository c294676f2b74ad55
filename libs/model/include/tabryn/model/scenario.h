// Where the what-if scenarios live: not in a workbook field but as a JSON array inside the formula
// text of the workbook-level defined name "_tb_scenarios", written as a text literal ("..." with a
// doubled double quote standing for one).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tabryn/model/workbook_settings.h"

namespace tabryn {

struct Workbook;

inline constexpr std::string_view kScenarioListName = "_tb_scenarios";
// Longest formula text read as a scenario list; longer text reads as no scenarios.
inline constexpr size_t kMaxScenarioListBytes = 16u << 20;

// The scenarios held in a name's formula text: the text between the first double quote and its
// closing one (doubled quotes read as one) parsed as a JSON array of objects with "name", "sheet",
// "changing", "values" (numbers, texts, true, false or null) and an optional "comment". Anything
// that is not such a list reads as no scenarios.
std::vector<Scenario> parse_scenario_formula(std::string_view formula);

// The scenarios of the workbook: the formula of the first workbook-level name equal to
// "_tb_scenarios" under ASCII case folding, read by parse_scenario_formula; none without it.
std::vector<Scenario> read_scenarios(const Workbook& wb);

// The formula text that stores `json_text` (the JSON array written by the scenario manager):
// the text between double quotes with every double quote doubled.
std::string scenario_formula_from_json(std::string_view json_text);

}  // namespace tabryn
