// Workbook-level records: document properties, calculation settings and what-if scenarios.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tabryn/core/value.h"

namespace tabryn {

// Document properties; all empty in a new workbook.
struct DocProps {
  std::string title;
  std::string subject;
  std::string author;
  std::string company;
  std::string keywords;
  std::string description;
  bool operator==(const DocProps&) const = default;
};

enum class CalcMode : uint8_t { Automatic, AutomaticExceptTables, Manual };

// Calculation settings; the member initialisers are those of a new workbook.
struct CalcSettings {
  CalcMode mode = CalcMode::Automatic;
  bool iterative = false;           // circular references resolved by iteration
  uint32_t max_iterations = 100;    // the commands accept 1 to 32767
  double max_change = 0.001;        // iteration stops when no value changes by more than this
  bool precision_as_displayed = false;
  bool operator==(const CalcSettings&) const = default;
};

// A what-if scenario of the scenario manager. Not a workbook field: the list is kept as JSON text in
// the workbook-level defined name "_tb_scenarios" (see scenario.h).
struct Scenario {
  std::string name;      // unique among the scenarios of its sheet
  std::string sheet;     // the sheet it belongs to
  std::string changing;  // changing cells as reference text, "B2:B4" or "B2,B4"
  // One value per changing cell: a number, a text, a truth value, or Empty for JSON null.
  std::vector<Value> values;
  std::optional<std::string> comment;
};

}  // namespace tabryn
