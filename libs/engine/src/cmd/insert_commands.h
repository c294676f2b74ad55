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
#include "tabryn/model/cond_format.h"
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

namespace cf {
// A typed comparison value as an operand formula: numbers and dates as typed, "=..." as its formula,
// anything else as a string literal.
std::string value_to_formula(std::string_view text);
// A data bar threshold object ({type, value}); anything that is not an object gives `fallback`.
CfValueKind threshold_from_json(const nlohmann::json* value, CfValueKind fallback);
// The colour arguments of an array that read as colours, in order.
std::vector<Color> parse_colors(const nlohmann::json& array);
// The format of a rule: its partial `style` over the default style, else its named `preset`.
std::expected<Style, CmdError> rule_style(const nlohmann::json& rule);
// The rule a `rule` parameter object describes (anything else reads as an empty object).
std::expected<CfRule, CmdError> rule_from_params(const nlohmann::json& rule, const Style& style);
// The rule manager's listing: [{ranges, rule}] in list order.
nlohmann::json rule_list_json(const std::vector<CondFormat>& formats);
}  // namespace cf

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

// Where a link leads and whether it may be opened: a place in this workbook, an http, https or
// mailto address (the trimmed text), or a refusal with its sentence.
struct LinkTarget {
  enum Kind : uint8_t { Internal, External, Refused };
  Kind kind = Internal;
  std::string text;  // the trimmed target, or the refusal
};
// The front-end request that asks to open an external address: {"url": text}; the desktop opens it
// without a shell.
inline constexpr std::string_view kOpenUrlRequest = "openLink";
LinkTarget validate_link_target(std::string_view text);
// True when the target is not a place in this workbook (a name, a table or a reference).
bool link_is_external(const Workbook& book, size_t sheet, std::string_view target);

Reply add_sparkline(EditTx& tx, size_t sheet, CellRef location, const std::string& source, SparklineKind kind,
                    bool markers);
Reply insert_sparkline(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply insert_picture(Engine& engine, const CommandDef& def, const nlohmann::json& params);
// Appends `shape` to the sheet's shapes inside a commit; replies {"shape": id}.
Reply add_shape(EditTx& tx, size_t sheet, Shape shape);
Reply insert_shape(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply insert_icon(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply insert_text_box(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply set_shape_text(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply move_object(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply set_object_anchor_mode(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply delete_object(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply conditional_format(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply clear_rules(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply manage_rules(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply insert_symbol(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply new_annotation(Engine& engine, const nlohmann::json& params, bool threaded);
Reply new_note(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply new_comment(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply reply_comment(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply resolve_comment(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply delete_comment(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply show_note(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply insert_link(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply open_link(Engine& engine, const CommandDef& def, const nlohmann::json& params);

}  // namespace cmd::insert
}  // namespace tabryn
