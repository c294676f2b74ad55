// Run functions of the pivot commands and the frame they share: choosing the PivotTable a command
// works on, the area parser, the source text of a new PivotTable and the edit that stores a changed
// PivotTable and places its report. Their rows are in pivot.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tabryn/engine/cmd_error.h"
#include "tabryn/engine/command.h"
#include "tabryn/engine/pivot.h"
#include "tabryn/model/pivot.h"

namespace tabryn {

class Engine;
struct EditTx;

namespace cmd::pivot {

using Reply = std::expected<nlohmann::json, CmdError>;

// Where a PivotTable lives: its sheet and its position in that sheet's list.
struct PivotLocation {
  size_t sheet = 0;
  size_t position = 0;
};

// The PivotTable named by `pivot` (id or name, active sheet first), else the one holding the active
// cell, else the last of the active sheet.
std::expected<PivotLocation, CmdError> find_pivot(const Engine& engine, const nlohmann::json& params);
// Like find_pivot, but without `pivot` a sheet holding several PivotTables must have one under the
// active cell: commands that remove or re-source a report never guess.
std::expected<PivotLocation, CmdError> find_pivot_strict(const Engine& engine, const nlohmann::json& params);
// One of "rows", "columns", "values", "filters" from the member `key`.
std::expected<std::string, CmdError> parse_area(std::string_view command, const nlohmann::json& params,
                                                std::string_view key);
// The source text a command stores: `source` (else `range`), else the table, selection or current
// region at the active cell.
std::expected<std::string, CmdError> resolve_source_text(const Engine& engine, const nlohmann::json& params);
// True only for the JSON value true.
bool replace_flag(const nlohmann::json& params);
// A whole JSON number written without sign, fraction or exponent (one built in memory as a signed
// integer counts when it is not negative), saturating at the largest 32-bit value.
std::optional<uint64_t> unsigned_member(const nlohmann::json& value);
// `position` when it is a JSON unsigned integer (saturating), else nothing.
std::optional<size_t> position_param(const nlohmann::json& params);

// The command's own change of a copy of the PivotTable, with its source at hand; gives the result
// object.
using PivotChange = std::function<std::expected<nlohmann::json, CmdError>(PivotTable&, const ::tabryn::pivot::PivotSource&,
                                                                         EditTx&)>;
// Runs the shared edit: finds the PivotTable again in the working copy, resolves its source,
// applies `change`, stores the PivotTable, places its report and adds "range" to the result.
Reply run_pivot_edit(Engine& engine, const PivotLocation& at, bool replace, const PivotChange& change);
// The same steps inside an edit that is already running.
std::expected<nlohmann::json, CmdError> pivot_edit_step(EditTx& tx, const PivotLocation& at, bool replace,
                                                        const PivotChange& change);

Reply insert_pivot_table(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply summarize_with_pivot(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply add_field(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply remove_field(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply move_field(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply value_settings(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply filter(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply sort(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply layout(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply grand_totals(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply subtotals(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply refresh(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply refresh_all(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply change_source(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply delete_pivot(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply insert_pivot_chart(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply list(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply recommended_pivot_tables(Engine& engine, const CommandDef& def, const nlohmann::json& params);
// The suggested PivotTables for a source, best first, at most five.
nlohmann::json build_suggestions(const Workbook& book, const ::tabryn::pivot::PivotSource& source);
Reply calculated_field(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply fields(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply group(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply collapse(Engine& engine, const CommandDef& def, const nlohmann::json& params);

// The layout of one PivotTable as "pivot.list" and "pivot.fields" report it.
nlohmann::json describe_layout(const Workbook& book, size_t sheet, const PivotTable& p);

}  // namespace cmd::pivot
}  // namespace tabryn
