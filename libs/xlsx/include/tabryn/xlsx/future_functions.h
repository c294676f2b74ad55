// Functions that later spreadsheet versions added are stored in files with a prefix on their name:
// "_xlfn." for most, "_xlfn._xlws." for FILTER and SORT.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tabryn::xlsx {

// The 164 entries: 162 plain upper-case names, then "_xlws.FILTER" and "_xlws.SORT".
extern const std::array<std::string_view, 164> future_function_names;

// The name to write in a file ("xlookup" gives "_xlfn.XLOOKUP", "FILTER" "_xlfn._xlws.FILTER"), or
// nothing when the name is written unchanged.
std::optional<std::string> future_function_file_name(std::string_view name);

}  // namespace tabryn::xlsx
