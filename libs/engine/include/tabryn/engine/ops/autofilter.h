// The AutoFilter of a sheet at work: deciding which data rows its criteria hide, and the list of
// distinct values a column's filter menu offers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tabryn/core/date.h"
#include "tabryn/core/value.h"
#include "tabryn/model/names.h"

namespace tabryn {

struct Workbook;

// Rows an AutoFilter range may span below its header for the value list of a column.
inline constexpr uint32_t kMaxFilterListRows = 1000000;

// Re-evaluates every data row of the sheet's AutoFilter (the rows below its header row) against
// its criteria and writes the rows' hidden flags: a failing row is hidden (a line record is made
// when it has none), a passing row with a record is shown. Nothing else changes. A sheet index past
// the end, or a sheet without AutoFilter, is left alone. Callers mark their edit structural so that
// functions skipping filtered rows are recalculated.
void apply_autofilter(Workbook& book, size_t sheet);

namespace autofilter {

// One condition of a Custom criterion against a cell's value `v` and its shown text `shown`.
// Numbers compare with a condition value that reads as a number (in `ds`); otherwise the texts
// compare case-blind by code point. "=" and "<>" with "*" or "?" in the value match wildcards.
// Unknown operators always pass.
bool condition_passes(const FilterComparison& condition, const Value& v, std::string_view shown, DateSystem ds);

}  // namespace autofilter

// One entry of a column's filter menu.
struct FilterListItem {
  std::string text;  // what the entry shows; "(Blanks)" for empty cells
  bool checked = false;
  bool operator==(const FilterListItem&) const = default;
};

// The distinct entries of sheet column `col` below the AutoFilter's header row (at most
// kMaxFilterListRows rows): numbers ascending, then texts case-blind, then FALSE and TRUE, then
// errors, then "(Blanks)". An entry is checked unless the column has a Values criterion that leaves
// it out. No sheet or no AutoFilter gives an empty list.
std::vector<FilterListItem> autofilter_column_items(const Workbook& book, size_t sheet, uint32_t col);

}  // namespace tabryn
