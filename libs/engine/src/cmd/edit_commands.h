// Run functions of the editing family and the small pieces other families share with it.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tabryn/core/cell_ref.h"
#include "tabryn/engine/cmd_error.h"
#include "tabryn/engine/command.h"

namespace tabryn {

class Engine;
struct Workbook;

namespace command {
// Does nothing and answers null: the run function of commands that exist for the front ends and the
// journal but change no workbook.
std::expected<nlohmann::json, CmdError> run_nothing(Engine& engine, const CommandDef& def,
                                                    const nlohmann::json& params);
}  // namespace command

namespace cmd::edit {

using RunResult = std::expected<nlohmann::json, CmdError>;

// "This action won't work on multiple selections." for commands that refuse several ranges.
CmdError multiple_selections();

// The name of the front-end request that opens the in-cell editor on the active cell; its parameters
// are {} or {"text": what to insert}.
inline constexpr std::string_view kEditCellRequest = "editCell";

// "edit.beginEdit": queues the cell-editing request without text; never fails once enabled.
RunResult begin_edit(Engine& engine, const CommandDef& def, const nlohmann::json& params);

// "cell.set": {cell?, input | value, sheet?, array?} -> {"cell", "value"}.
RunResult set_cell(Engine& engine, const CommandDef& def, const nlohmann::json& params);
// "range.setValues": {range?, values: [[...]], sheet?} -> {"cells": n}.
RunResult set_values(Engine& engine, const CommandDef& def, const nlohmann::json& params);
// "range.fill": {range?, input?, sheet?} -> null.
RunResult fill_range(Engine& engine, const CommandDef& def, const nlohmann::json& params);

// The clear commands: one shared run function over the kind ("all", "contents", "formats",
// "comments", "hyperlinks").
RunResult clear(Engine& engine, const nlohmann::json& params, std::string_view kind);
RunResult clear_all(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult clear_contents(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult clear_formats(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult clear_comments(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult clear_hyperlinks(Engine& engine, const CommandDef& def, const nlohmann::json& params);
// Some stored cell of the ranges (each cut to the used range) holds TRUE under an effective style
// whose number format is "checkbox". False past the last sheet.
bool has_checked_checkbox(std::span<const RangeRef> ranges, const Workbook& book, size_t sheet);

// "edit.copy" / "edit.cut": {sheet?, range?, html?} -> {"range", "text", "html"?}; both share
// copy_range, which records the range in the engine's clipboard (a cut only marks the record).
RunResult copy_range(Engine& engine, const nlohmann::json& params, bool cut);
RunResult copy(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult cut(Engine& engine, const CommandDef& def, const nlohmann::json& params);
// "edit.paste": {at?, text?, html?, sheet?}: the internal clipboard when `text` is its own text (or
// absent), else the text entered field by field -> {"cols", "rows"}.
RunResult paste(Engine& engine, const CommandDef& def, const nlohmann::json& params);
// "edit.pasteSpecial": {what?, operation?, skipBlanks?, transpose?, link?, at?, sheet?} -> {"pasted"}.
RunResult paste_special(Engine& engine, const CommandDef& def, const nlohmann::json& params);
// "edit.clearClipboard": forgets the clipboard record and the picked-up formats -> null.
RunResult clear_clipboard(Engine& engine, const CommandDef& def, const nlohmann::json& params);
// "edit.formatPainter": {sticky?} picks up the selection's formats; {apply: range} paints them -> null.
RunResult format_painter(Engine& engine, const CommandDef& def, const nlohmann::json& params);

// "edit.undo" / "edit.redo": {steps?} -> {"undone": label} / {"redone": label}.
RunResult undo(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult redo(Engine& engine, const CommandDef& def, const nlohmann::json& params);
// Puts the watch window's list ("_tb_watch") of `before` back into `restored` when the two differ,
// copying the workbook record (sheets stay shared) only then.
void keep_watch_list(const Workbook& before, std::shared_ptr<const Workbook>& restored);

}  // namespace cmd::edit
}  // namespace tabryn
