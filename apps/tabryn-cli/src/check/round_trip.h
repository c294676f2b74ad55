// The lines in which the round trip shows sheet objects and names; each category compares them as
// sets or lists.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "check/check.h"

namespace tabryn {
struct Sheet;
struct Workbook;
}  // namespace tabryn

namespace tabryn::check {

// The thirteen model categories (sheets to pivots) comparing the written workbook `a` with the one
// read back `b`; sheets are paired by position.
std::vector<CategoryDiff> compare_workbooks(const Workbook& a, const Workbook& b, size_t max_report);
// "{ranges} {rule} stopIfTrue={}" per conditional format, by priority (stable).
std::vector<std::string> cond_format_lines(const Sheet& sheet);
// "{kind} ({n} series)" per chart, in the sheet's order.
std::vector<std::string> chart_lines(const Sheet& sheet);
// "{name} {range} [{columns}]" per table.
std::vector<std::string> table_lines(const Sheet& sheet);
// "{scope}{name}={formula}" per defined name; scope is the quoted sheet and "!", '?'! past the end.
std::vector<std::string> name_lines(const Workbook& book);

}  // namespace tabryn::check
