// Small operations of the data commands: the outline-group tests of show and hide detail, the
// formulas of a forecast row, the text form of a scenario and the scenario lookups.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tabryn/model/geometry.h"
#include "tabryn/model/workbook_settings.h"

namespace tabryn {

struct Sheet;

namespace outline {

// Outline levels the commands set and the group computation counts (a stored level above counts as
// this).
inline constexpr uint8_t kMaxOutlineLevel = 7;

// A run of lines at one outline level or deeper, computed from the line records, never stored.
struct OutlineGroup {
  uint32_t start = 0;
  uint32_t end = 0;
  uint8_t level = 1;
  bool hidden = false;  // every line of the group is hidden
  bool operator==(const OutlineGroup&) const = default;
};

// The groups of a row or column map, ordered by their last line, the deeper first among groups that
// end on the same line. A line without a record or with level 0 ends every group open before it.
std::vector<OutlineGroup> outline_groups(const LineMap& map);
// The deepest outline level of any record (levels counted as at most 7); 0 for none.
uint8_t outline_depth(const LineMap& map);

// The group start..end contains every line lo..hi.
bool group_holds_lines(uint32_t start, uint32_t end, uint32_t lo, uint32_t hi) noexcept;
// The group's summary line (end + 1, saturating) lies within lo..hi.
bool group_summarised_by_lines(uint32_t start, uint32_t end, uint32_t lo, uint32_t hi) noexcept;
}  // namespace outline

namespace forecast {

struct RowFormulas {
  uint32_t row = 1;                      // 1-based, as in A1 references
  std::string values_range;              // "$B$2:$B$25"
  std::string timeline_range;            // "$A$2:$A$25"
  std::string options;                   // trailing arguments: seasonality, completion, aggregation
  std::optional<double> confidence;      // confidence level when bounds are written
  uint32_t style = 0;
};

// Writes the forecast into column C of the row and, with bounds, the lower and upper bounds into
// D and E: formula cells without a stored value in the given style. Returns the cells written.
size_t write_row_formulas(Sheet& sheet, const RowFormulas& f);

}  // namespace forecast

namespace scenario {
// One compact JSON object: "name", "sheet", "changing", "values", "comment" in that order, the
// comment written even when empty or absent.
std::string to_json_text(const Scenario& s);
// The first scenario whose name and sheet both equal the given ones ignoring ASCII case.
std::optional<size_t> find_by_name_and_sheet(std::span<const Scenario> scenarios, std::string_view name,
                                             std::string_view sheet);
// The scenarios of the sheet, in stored order.
std::vector<Scenario> of_sheet(std::span<const Scenario> scenarios, std::string_view sheet);
}  // namespace scenario

}  // namespace tabryn
