// The row builder of the text import: delimited text or a JSON array of objects turned into rows of
// JSON values, row 0 being the header row. Pure: it reads bytes and parameters and touches no engine.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tabryn/core/cell_ref.h"
#include "tabryn/engine/cmd_error.h"

namespace tabryn {

struct Sheet;

namespace cmd::extra {

// Rows an import holds, header row included (the rows of a sheet).
inline constexpr size_t kMaxImportRows = kMaxRows;

struct ImportRows {
  nlohmann::json rows;  // array of arrays of JSON values; rows may differ in length
  size_t cols = 1;      // the longest row's length, at least 1
};

// The rows of `bytes`: text starting with "[" after white space is a JSON array (header names from
// the objects' members in order of first appearance), anything else delimited text (the delimiter
// from `params.delimiter`, else a tab when the first line holds one, else a comma). Errors: the JSON
// reader's message as InvalidParams of "data.getData", the delimited reader's sentence, "The file is
// empty." and "Nothing to import.".
std::expected<ImportRows, CmdError> import_rows(std::string_view bytes, const nlohmann::json& params);

// The header names as JSON strings.
nlohmann::json header_values(const std::vector<std::string>& names);
// One array element as a row: its member of each header name, null when missing or not an object.
nlohmann::json object_row(const std::vector<std::string>& names, const nlohmann::json& element);
// The cells of a range as rows of JSON values: empty and non-finite numbers as null, booleans as
// booleans, errors as their literal, everything else as text.
nlohmann::json json_rows_of_range(const Sheet& sheet, const RangeRef& range);

// The name a file gives its sheet: the last component of `path` (split at "/" and "\") without its
// last extension, cut to 31 characters; nothing when it is not valid UTF-8.
std::optional<std::string> sheet_name_of_path(std::string_view path);

}  // namespace cmd::extra
}  // namespace tabryn
