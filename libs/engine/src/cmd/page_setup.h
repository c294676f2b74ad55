// The Page Setup command of the print table and the readers of its parameters.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tabryn/engine/cmd_error.h"
#include "tabryn/engine/command.h"

namespace tabryn {
class Engine;
}

namespace tabryn::print {

// Break items read from one array; later items are ignored.
inline constexpr size_t kMaxUsableBreaks = 1026;

// Width and height in points of a paper name (white space trimmed, ASCII case, spaces, hyphens and
// underscores ignored): letter, legal, a3, a4, a5, b4, b5, tabloid (11x17), ledger, executive.
std::optional<std::pair<double, double>> paper_size(std::string_view name);
// InvalidParams of "pageLayout.pageSetup": "`printArea` is not a range: `{text}`".
CmdError print_area_error(std::string_view text);
// A row break item: a whole number 2..1,048,576 (JSON integer, or digits with one optional "+" in a
// text) as the 0-based first row of the new page; anything else nothing.
std::optional<uint32_t> row_break_value(const nlohmann::json& item);
// A column break item: letters B..XFD (leading "$" signs allowed) or a JSON integer 2..16,384.
std::optional<uint32_t> col_break_value(const nlohmann::json& item);
// The usable items (at most kMaxUsableBreaks), ascending, without repeats.
std::vector<uint32_t> parse_row_breaks(const nlohmann::json& items);
std::vector<uint32_t> parse_col_breaks(const nlohmann::json& items);

// Checks every parameter, then sets them all in one commit; answers the sheet's print settings as
// the JSON workbook writes them.
std::expected<nlohmann::json, CmdError> page_setup_command(Engine& engine, const CommandDef&, const nlohmann::json& p);

}  // namespace tabryn::print
