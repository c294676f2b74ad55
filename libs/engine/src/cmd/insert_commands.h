// Run functions of the insert commands (tables and charts) and the helpers they share; their rows
// are in insert.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tabryn/core/cell_ref.h"
#include "tabryn/engine/cmd_error.h"
#include "tabryn/engine/command.h"
#include "tabryn/engine/edit_tx.h"
#include "tabryn/engine/ops/insert_ops.h"
#include "tabryn/model/drawing.h"

namespace tabryn {

class Engine;

namespace params {
// The block an insert command works on: `range` when the parameters hold it (any kind; the rules of
// resolve_range), else the last selected range when it covers more than one cell, else the current
// region around the active cell of the active sheet.
std::expected<RangeRef, CmdError> data_range(const Engine& engine, const nlohmann::json& p);
// The table a table command works on: `table` by name (any sheet), else the first table of the
// active sheet holding the active cell. Gives (sheet index, table index).
std::expected<std::pair<size_t, size_t>, CmdError> resolve_table(const Engine& engine, const nlohmann::json& p);
// A copy of the parameters object (an empty object for anything else) with `key` set to `value`.
nlohmann::json with_member(const nlohmann::json& p, std::string_view key, nlohmann::json value);
}  // namespace params

namespace chart {
// The chart a chart command works on, on the active sheet: by its id (`chart`), else the last added.
std::expected<std::pair<size_t, size_t>, CmdError> find_chart(const Engine& engine, const nlohmann::json& p);
}  // namespace chart

namespace cmd::insert {

using Reply = std::expected<nlohmann::json, CmdError>;

// The refusal of a table that would overlap another one.
inline constexpr std::string_view kOverlap = "A table can't overlap another table.";
inline constexpr std::string_view kInvalidName = "The name that you entered is not valid.";
inline constexpr std::string_view kNameExists = "The name entered already exists. Enter a unique name.";
inline constexpr std::string_view kTableInTheWay =
    "This operation isn't allowed: it would shift cells in a table on your worksheet.";
inline constexpr std::string_view kPushedOff =
    "To prevent possible loss of data, cells can't be pushed off the end of the worksheet.";
inline constexpr std::string_view kNoData = "Select data for the chart first.";
inline constexpr std::string_view kTooLargeForChart = "range too large for a chart";

// The edit that makes a table: a header row inserted above the block first when it has none, the
// column names written into the header cells, the record appended. Replies {"table", "range"}.
Reply add_table(EditTx& tx, const std::string& style, bool header, const RangeRef& block, size_t sheet, uint32_t id,
                const std::string& name);

// The chart types that suit the data of the parameters' block, best first.
std::expected<std::vector<chart::Recommendation>, CmdError> chart_recommendations(const Engine& engine,
                                                                                   const nlohmann::json& p);
// The chart the parameters describe over their block, with the sheet it goes to. Changes nothing.
std::expected<std::pair<size_t, Chart>, CmdError> chart_from_params(const Engine& engine, const nlohmann::json& p);

Reply insert_table(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply table_total_row(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply table_banded_rows(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply table_banded_columns(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply table_header_row(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply table_first_column(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply table_last_column(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply table_style(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply table_rename(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply table_convert_to_range(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply table_total_function(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply insert_chart(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply insert_recommended_charts(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply insert_chart_recommendations(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply chart_set(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply chart_switch_row_column(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply chart_delete(Engine& engine, const CommandDef& def, const nlohmann::json& params);

}  // namespace cmd::insert
}  // namespace tabryn
