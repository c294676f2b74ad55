// The editing commands (cell entry, fill, clipboard, clear, find, undo and redo): their rows of the
// command table, and the small run functions shared with other families.
#include <array>

#include "cmd/edit_commands.h"
#include "cmd/families.h"
#include "tabryn/engine/engine.h"

namespace tabryn {

namespace command {
std::expected<nlohmann::json, CmdError> run_nothing(Engine&, const nlohmann::json&) {
  return nlohmann::json(nullptr);
}
}  // namespace command

namespace cmd::edit {

namespace {

using command::enabled_can_redo;
using command::enabled_can_undo;
using command::enabled_needs_workbook;

constexpr MenuPath kEdit{"Edit"};
constexpr MenuPath kClear{"Home", "Editing", "Clear"};

// The rows in the family's table order. Rows whose commands are built elsewhere join this list in
// their places when they arrive.
constexpr std::array<CommandDef, 11> kCommands{{
    {std::nullopt, "cell.set", "Enter Cell", {},
     "{cell?: \"B2\", input: \"text, number or =formula\", sheet?, array?: bool}", enabled_needs_workbook,
     set_cell, true, true},
    {std::nullopt, "range.setValues", "Set Values", {},
     "{range?: \"A1\", values: [[...]] (rows of numbers/strings/bools/null; strings starting with = are "
     "formulas)}",
     enabled_needs_workbook, set_values, true, true},
    {"Ctrl+Enter", "range.fill", "Fill Range With Input", {},
     "{range?, input}: enters the same input in every selected cell (relative formulas adjust)",
     enabled_needs_workbook, fill_range, true, true},
    {"Cmd+Z", "edit.undo", "Undo", kEdit, "{steps?: 1}", enabled_can_undo, undo, true, false},
    {"Cmd+Y", "edit.redo", "Redo", kEdit, "{steps?: 1}", enabled_can_redo, redo, true, false},
    {std::nullopt, "edit.clearAll", "Clear All", kClear, "{range?}", enabled_needs_workbook, clear_all, true, true},
    {std::nullopt, "edit.clearFormats", "Clear Formats", kClear, "{range?}", enabled_needs_workbook, clear_formats,
     true, true},
    {"Delete", "edit.clearContents", "Clear Contents", kClear, "{range?}", enabled_needs_workbook, clear_contents,
     true, true},
    {std::nullopt, "edit.clearComments", "Clear Comments and Notes", kClear, "{range?}", enabled_needs_workbook,
     clear_comments, true, true},
    {std::nullopt, "edit.clearHyperlinks", "Clear Hyperlinks", kClear, "{range?}", enabled_needs_workbook,
     clear_hyperlinks, true, true},
    {"F2", "edit.beginEdit", "Edit Cell", {}, "{}", enabled_needs_workbook, begin_edit, true, false},
}};

}  // namespace

CmdError multiple_selections() { return CmdError::message("This action won't work on multiple selections."); }

RunResult begin_edit(Engine& engine, const nlohmann::json&) {
  engine.ui_requests.push_back(UiRequest{std::string(kEditCellRequest), nlohmann::json::object()});
  return nlohmann::json(nullptr);
}

std::span<const CommandDef> commands() { return kCommands; }

}  // namespace cmd::edit
}  // namespace tabryn
