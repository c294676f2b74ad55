// Run functions of the data commands (their rows are in data.cpp) and the range helpers several of
// them share.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "tabryn/core/cell_ref.h"
#include "tabryn/engine/cmd_error.h"
#include "tabryn/engine/command.h"

namespace tabryn {
class Engine;
struct Sheet;
struct Workbook;
}  // namespace tabryn

namespace tabryn::cmd::data {

using RunResult = std::expected<nlohmann::json, CmdError>;

// ---- shared helpers ----

// The range a data command works on, on the active sheet: the `range` parameter when the parameters
// have that member (its first area; none at all gives A1); else the table around the active cell
// without its totals row; else, for a single-cell selection, the current region around the active
// cell; else the last selected range clipped to the used range (unchanged when they do not meet, the
// active cell alone on an empty sheet). NoWorkbook without an active sheet; a rejected `range` gives
// the resolver's error.
std::expected<RangeRef, CmdError> data_range(const Engine& engine, const nlohmann::json& params);

// Whether the range's first row looks like a header: a table's own flag when a table holds its
// top-left cell; false for one row; else true when some column has a text above a non-text value or
// differs in boldness between the first and the second row.
bool detect_header(const Workbook& book, const Sheet& sheet, const RangeRef& range);

// A column given as letters ("B", "$b": absolute, A to XFD) or as a 0-based JSON integer offset from
// `first_col`; anything else (or a sum past 32 bits) gives none. The result is not checked against
// any range.
std::optional<uint32_t> parse_column_spec(const nlohmann::json& value, uint32_t first_col);

// ---- run functions, in table order ----

RunResult sort_ascending(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult sort_descending(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult sort(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult filter(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult filter_by(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult clear_filter(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult reapply(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult remove_duplicates(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult text_to_columns(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult validation(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult validate(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult circle_invalid(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult group(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult ungroup(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult hide_detail(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult show_detail(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult show_levels(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult subtotal(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult flash_fill(Engine& engine, const CommandDef& def, const nlohmann::json& params);

}  // namespace tabryn::cmd::data
