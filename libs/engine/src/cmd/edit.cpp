// The editing commands (cell entry, fill, clipboard, clear, find, undo and redo): their rows of the
// command table, and the small run functions shared with other families.
#include <array>

#include "cmd/edit_commands.h"
#include "cmd/edit_fill_find.h"
#include "cmd/families.h"
#include "tabryn/engine/engine.h"

namespace tabryn {

namespace command {
// Ignores the engine, the command's row and its parameters, and always succeeds with a JSON null
// result; it has no error path, so a row using it can never fail when run.
std::expected<nlohmann::json, CmdError> run_nothing(Engine&, const CommandDef&, const nlohmann::json&) {
  return nlohmann::json(nullptr);
}
}  // namespace command

namespace cmd::edit {

namespace {

using command::enabled_can_redo;
using command::enabled_can_undo;
using command::enabled_needs_clipboard;
using command::enabled_needs_workbook;

// kEdit is a one-segment path. The Clear, Find and Fill paths share the two leading segments
// "Home" and "Editing", so those three groups sit together. kClipboard stops one level higher,
// under "Home".
constexpr MenuPath kEdit{"Edit"};
constexpr MenuPath kClear{"Home", "Editing", "Clear"};
constexpr MenuPath kFind{"Home", "Editing", "Find & Select"};
constexpr MenuPath kFill{"Home", "Editing", "Fill"};
constexpr MenuPath kClipboard{"Home", "Clipboard"};

using K = ParamKind;

// Shared by ten rows: the five clear commands, the four directional fills and Flash Fill. Both
// entries are optional. When `range` names a sheet, that sheet wins over the active one, as the
// sheet default says.
constexpr ParamSpec kRangeOnly[] = {
    {.name = "range", .kind = K::Range, .default_text = "the selection"},
    {.name = "sheet", .kind = K::Sheet, .default_text = "the range's sheet or the active one"},
};
// `input` carries no required flag because set_cell also accepts `value`. It reads `input` first
// and refuses the call only when both are absent. `array` defaults to false, which sends the edit
// down the single-cell path rather than the array-formula path.
constexpr ParamSpec kSetCellParams[] = {
    {.name = "cell", .kind = K::Cell, .default_text = "the active cell"},
    {.name = "input", .kind = K::Any, .note = "or `value`; null empties the cell"},
    {.name = "sheet", .kind = K::Sheet, .default_text = "the cell's sheet or the active one"},
    {.name = "array", .kind = K::Bool, .default_text = "false"},
};
// Only `values` is required. The range only places the block: its top-left cell is where the first
// value of the first row lands.
constexpr ParamSpec kSetValuesParams[] = {
    {.name = "range", .kind = K::Range, .default_text = "the selection", .note = "its top-left cell"},
    {.name = "values", .kind = K::Array, .required = true, .note = "array of rows"},
    {.name = "sheet", .kind = K::Sheet, .default_text = "the range's sheet or the active one"},
};
// `input` defaults to empty text, so calling Fill Range with no input clears every cell of the
// range rather than failing.
constexpr ParamSpec kFillParams[] = {
    {.name = "range", .kind = K::Range, .default_text = "the selection"},
    {.name = "input", .kind = K::Text, .default_text = "empty"},
    {.name = "sheet", .kind = K::Sheet, .default_text = "the range's sheet or the active one"},
};
// `range` takes precedence; `cell` is only read when `range` is missing. Several areas go in one
// string joined by commas. Without `active`, the active cell becomes the top-left cell of the last
// area listed.
constexpr ParamSpec kSelectSetParams[] = {
    {.name = "range", .kind = K::Range, .default_text = "the selection", .note = "areas separated by \",\""},
    {.name = "cell", .kind = K::Cell, .note = "read when `range` is absent"},
    {.name = "active", .kind = K::Cell, .default_text = "the top-left cell of the last area"},
    {.name = "sheet", .kind = K::Sheet, .default_text = "the range's sheet or the active one"},
};
// `dr` and `dc` both default to 0, so an axis that is left out does not move. Negative values go
// up or left, and `jump` moves to the edge of the data instead of by the given count.
constexpr ParamSpec kSelectMoveParams[] = {
    {.name = "dr", .kind = K::Number, .default_text = "0", .note = "whole rows, negative upwards"},
    {.name = "dc", .kind = K::Number, .default_text = "0", .note = "whole columns, negative leftwards"},
    {.name = "extend", .kind = K::Bool, .default_text = "false"},
    {.name = "jump", .kind = K::Bool, .default_text = "false", .note = "to the edge of the data"},
};
// With both defaults, the move goes forward through the selection along columns, because `byRow`
// is false.
constexpr ParamSpec kSelectNextParams[] = {
    {.name = "forward", .kind = K::Bool, .default_text = "true"},
    {.name = "byRow", .kind = K::Bool, .default_text = "false"},
};
// One text entry that may hold a cell or range reference, a defined name or a table name. The note
// allows `range` as an alternative key.
constexpr ParamSpec kGoToParams[] = {
    {.name = "reference", .kind = K::Text, .note = "a reference, a defined name or a table; or `range`"},
};
// `kind` defaults to "blanks", so a bare Go To Special selects blank cells. The row's params text
// lists the other kinds it accepts.
constexpr ParamSpec kGoToSpecialParams[] = {
    {.name = "kind", .kind = K::Text, .default_text = "blanks"},
};
// `target` is the only required entry. `source` falls back to the selection and `mode` to
// "series", which matches a plain drag of the fill handle. Unlike most rows here, the sheet
// defaults to the active sheet, not a range's sheet.
constexpr ParamSpec kAutoFillParams[] = {
    {.name = "target", .kind = K::Range, .required = true},
    {.name = "source", .kind = K::Range, .default_text = "the selection"},
    {.name = "mode", .kind = K::Text, .default_text = "series"},
    {.name = "sheet", .kind = K::Sheet, .default_text = "the active sheet"},
};
// Every entry is optional. `direction` depends on the range's shape: for B2:F3 (five columns, two
// rows) it fills along rows, and for B2:C6 it fills along columns. With no `stop`, the series runs
// to the end of the range.
constexpr ParamSpec kFillSeriesParams[] = {
    {.name = "range", .kind = K::Range, .default_text = "the selection"},
    {.name = "direction", .kind = K::Text, .default_text = "rows when wider than tall, else columns"},
    {.name = "type", .kind = K::Text, .default_text = "linear"},
    {.name = "step", .kind = K::Number, .default_text = "1"},
    {.name = "stop", .kind = K::Number, .default_text = "none"},
    {.name = "dateUnit", .kind = K::Text, .default_text = "day"},
    {.name = "sheet", .kind = K::Sheet, .default_text = "the range's sheet or the active one"},
};
// Only `what` is required. The search defaults to formulas rather than displayed values,
// row-by-row order, the current sheet only, and a single match, because `all` is false.
constexpr ParamSpec kFindParams[] = {
    {.name = "what", .kind = K::Text, .required = true},
    {.name = "matchCase", .kind = K::Bool, .default_text = "false"},
    {.name = "wholeCell", .kind = K::Bool, .default_text = "false"},
    {.name = "lookIn", .kind = K::Text, .default_text = "formulas"},
    {.name = "byColumns", .kind = K::Bool, .default_text = "false"},
    {.name = "all", .kind = K::Bool, .default_text = "false"},
    {.name = "within", .kind = K::Text, .default_text = "sheet"},
};
// Unlike Find, `all` defaults to true here, so a bare Replace changes every match. `with` defaults
// to empty text, so leaving it out deletes the matched text.
constexpr ParamSpec kReplaceParams[] = {
    {.name = "what", .kind = K::Text, .required = true},
    {.name = "with", .kind = K::Text, .default_text = "empty"},
    {.name = "matchCase", .kind = K::Bool, .default_text = "false"},
    {.name = "wholeCell", .kind = K::Bool, .default_text = "false"},
    {.name = "all", .kind = K::Bool, .default_text = "true"},
    {.name = "within", .kind = K::Text, .default_text = "sheet"},
};
// Shared by undo and redo. `steps` is an integer that defaults to 1.
constexpr ParamSpec kStepParams[] = {
    {.name = "steps", .kind = K::Integer, .default_text = "1"},
};
// Shared by Copy and Cut, so both accept the same options. `html` adds a styled HTML table to the
// result only when asked for; the row's params text says it is also dropped when the range is too
// large.
constexpr ParamSpec kCopyParams[] = {
    {.name = "sheet", .kind = K::Sheet, .default_text = "the range's sheet or the active one"},
    {.name = "range", .kind = K::Range, .default_text = "the selection"},
    {.name = "html", .kind = K::Bool, .default_text = "false", .note = "also a styled HTML table"},
};
// `text` and `html` are the two flavours the system clipboard can supply. `sheet` applies only to
// a text paste. The paste lands at the selection's top-left cell unless `at` says otherwise.
constexpr ParamSpec kPasteParams[] = {
    {.name = "at", .kind = K::Cell, .default_text = "the selection's top-left cell"},
    {.name = "text", .kind = K::Text, .note = "the system clipboard's tab-separated text"},
    {.name = "html", .kind = K::Text, .note = "the system clipboard's HTML flavour"},
    {.name = "sheet", .kind = K::Sheet, .default_text = "the active sheet", .note = "of a text paste"},
};
// With the defaults (all, no operation, no skipping, no transpose, no link), Paste Special behaves
// like a full paste of the clipboard. Its row is enabled by enabled_needs_clipboard rather than by
// needing a workbook.
constexpr ParamSpec kPasteSpecialParams[] = {
    {.name = "what", .kind = K::Text, .default_text = "all"},
    {.name = "operation", .kind = K::Text, .default_text = "none"},
    {.name = "skipBlanks", .kind = K::Bool, .default_text = "false"},
    {.name = "transpose", .kind = K::Bool, .default_text = "false"},
    {.name = "link", .kind = K::Bool, .default_text = "false"},
    {.name = "at", .kind = K::Cell, .default_text = "the selection's top-left cell"},
    {.name = "sheet", .kind = K::Sheet, .default_text = "the active sheet"},
};
// One command with two phases. A call without `apply` picks up the selection's formats, and a call
// with `apply` paints them onto that range. `sticky` defaults to false.
constexpr ParamSpec kFormatPainterParams[] = {
    {.name = "sticky", .kind = K::Bool, .default_text = "false"},
    {.name = "apply", .kind = K::Range, .note = "paints the picked-up formats here; without it, picks up"},
};

// The rows in the family's table order. Rows whose commands are built elsewhere join this list in
// their places when they arrive.
constexpr CommandDef kCommands[] = {
    {.id = "cell.set",
     .label = "Enter Cell",
     .params = "{cell?: \"B2\", input: \"text, number or =formula\", sheet?, array?: bool}",
     .parameters = kSetCellParams,
     .enabled = enabled_needs_workbook,
     .run = set_cell,
     .journal = true,
     .undoable = true},
    {.id = "range.setValues",
     .label = "Set Values",
     .params = "{range?: \"A1\", values: [[...]] (rows of numbers/strings/bools/null; strings starting with = are "
               "formulas)}",
     .parameters = kSetValuesParams,
     .enabled = enabled_needs_workbook,
     .run = set_values,
     .journal = true,
     .undoable = true},
    {.shortcut = "Ctrl+Enter",
     .id = "range.fill",
     .label = "Fill Range With Input",
     .params = "{range?, input}: enters the same input in every selected cell (relative formulas adjust)",
     .parameters = kFillParams,
     .enabled = enabled_needs_workbook,
     .run = fill_range,
     .journal = true,
     .undoable = true},
    {.id = "selection.set",
     .label = "Select",
     .params = "{range: \"A1:B2,D4\" | cell, active?: \"A1\", sheet?}",
     .parameters = kSelectSetParams,
     .enabled = enabled_needs_workbook,
     .run = select_set,
     .journal = true},
    {.id = "selection.move",
     .label = "Move Selection",
     .params = "{dr, dc, extend?: bool, jump?: bool (Ctrl+arrow), page?: bool}",
     .parameters = kSelectMoveParams,
     .enabled = enabled_needs_workbook,
     .run = select_move,
     .journal = true},
    {.id = "selection.next",
     .label = "Next Cell in Selection",
     .params = "{forward?: true, byRow?: false} (Enter/Tab inside a selection)",
     .parameters = kSelectNextParams,
     .enabled = enabled_needs_workbook,
     .run = select_next,
     .journal = true},
    {.shortcut = "Cmd+A",
     .id = "edit.selectAll",
     .label = "Select All",
     .menu = kEdit,
     .params = "{} (current region first, then the whole sheet)",
     .enabled = enabled_needs_workbook,
     .run = select_all,
     .journal = true},
    {.shortcut = "Ctrl+Shift+8",
     .id = "selection.currentRegion",
     .label = "Select Current Region",
     .params = "{}",
     .enabled = enabled_needs_workbook,
     .run = select_current_region,
     .journal = true},
    {.shortcut = "Shift+Space",
     .id = "selection.row",
     .label = "Select Entire Row",
     .params = "{}",
     .enabled = enabled_needs_workbook,
     .run = select_row,
     .journal = true},
    {.shortcut = "Ctrl+Space",
     .id = "selection.column",
     .label = "Select Entire Column",
     .params = "{}",
     .enabled = enabled_needs_workbook,
     .run = select_column,
     .journal = true},
    {.shortcut = "Ctrl+G",
     .id = "edit.goTo",
     .label = "Go To…",
     .menu = kFind,
     .params = "{reference: \"B5\" | \"Sheet2!A1:C3\" | name}",
     .parameters = kGoToParams,
     .enabled = enabled_needs_workbook,
     .run = go_to,
     .journal = true},
    {.id = "edit.goToSpecial",
     .label = "Go To Special…",
     .menu = kFind,
     .params = "{kind: blanks|constants|formulas|comments|lastCell|currentRegion|visible|conditionalFormats|"
               "dataValidation|errors|numbers|text}",
     .parameters = kGoToSpecialParams,
     .enabled = enabled_needs_workbook,
     .run = go_to_special,
     .journal = true},
    {.shortcut = "Cmd+Z",
     .id = "edit.undo",
     .label = "Undo",
     .menu = kEdit,
     .params = "{steps?: 1}",
     .parameters = kStepParams,
     .enabled = enabled_can_undo,
     .run = undo,
     .journal = true},
    {.shortcut = "Cmd+Y",
     .id = "edit.redo",
     .label = "Redo",
     .menu = kEdit,
     .params = "{steps?: 1}",
     .parameters = kStepParams,
     .enabled = enabled_can_redo,
     .run = redo,
     .journal = true},
    {.shortcut = "Cmd+C",
     .id = "edit.copy",
     .label = "Copy",
     .menu = kClipboard,
     .params = "{range?, html?: bool} → {range, text, html?} (html: a styled HTML table, only when requested and "
               "small enough)",
     .parameters = kCopyParams,
     .enabled = enabled_needs_workbook,
     .run = copy,
     .journal = true},
    {.shortcut = "Cmd+X",
     .id = "edit.cut",
     .label = "Cut",
     .menu = kClipboard,
     .params = "{range?, html?: bool} → {range, text, html?} (html: a styled HTML table, only when requested and "
               "small enough)",
     .parameters = kCopyParams,
     .enabled = enabled_needs_workbook,
     .run = cut,
     .journal = true},
    {.shortcut = "Cmd+V",
     .id = "edit.paste",
     .label = "Paste",
     .menu = kClipboard,
     .params = "{at?: \"C3\", text?: \"tab-separated text from the system clipboard\", html?: \"the clipboard's HTML "
               "flavour; cells the source recorded as numbers (x:num, sdval) stay numbers\"}",
     .parameters = kPasteParams,
     .enabled = enabled_needs_workbook,
     .run = paste,
     .journal = true,
     .undoable = true},
    {.shortcut = "Ctrl+Cmd+V",
     .id = "edit.pasteSpecial",
     .label = "Paste Special…",
     .menu = kClipboard,
     .params = "{what: all|formulas|values|formats|comments|validation|allExceptBorders|columnWidths|"
               "formulasAndNumberFormats|valuesAndNumberFormats, operation?: none|add|subtract|multiply|divide, "
               "skipBlanks?, transpose?, link?}",
     .parameters = kPasteSpecialParams,
     .enabled = enabled_needs_clipboard,
     .run = paste_special,
     .journal = true,
     .undoable = true},
    {.shortcut = "Escape",
     .id = "edit.clearClipboard",
     .label = "Cancel Copy",
     .params = "{}",
     .enabled = enabled_needs_workbook,
     .run = clear_clipboard,
     .journal = true},
    {.id = "edit.clearAll",
     .label = "Clear All",
     .menu = kClear,
     .params = "{range?}",
     .parameters = kRangeOnly,
     .enabled = enabled_needs_workbook,
     .run = clear_all,
     .journal = true,
     .undoable = true},
    {.id = "edit.clearFormats",
     .label = "Clear Formats",
     .menu = kClear,
     .params = "{range?}",
     .parameters = kRangeOnly,
     .enabled = enabled_needs_workbook,
     .run = clear_formats,
     .journal = true,
     .undoable = true},
    {.shortcut = "Delete",
     .id = "edit.clearContents",
     .label = "Clear Contents",
     .menu = kClear,
     .params = "{range?}",
     .parameters = kRangeOnly,
     .enabled = enabled_needs_workbook,
     .run = clear_contents,
     .journal = true,
     .undoable = true},
    {.id = "edit.clearComments",
     .label = "Clear Comments and Notes",
     .menu = kClear,
     .params = "{range?}",
     .parameters = kRangeOnly,
     .enabled = enabled_needs_workbook,
     .run = clear_comments,
     .journal = true,
     .undoable = true},
    {.id = "edit.clearHyperlinks",
     .label = "Clear Hyperlinks",
     .menu = kClear,
     .params = "{range?}",
     .parameters = kRangeOnly,
     .enabled = enabled_needs_workbook,
     .run = clear_hyperlinks,
     .journal = true,
     .undoable = true},
    {.shortcut = "Cmd+D",
     .id = "edit.fillDown",
     .label = "Fill Down",
     .menu = kFill,
     .params = "{range?}",
     .parameters = kRangeOnly,
     .enabled = enabled_needs_workbook,
     .run = fill_down,
     .journal = true,
     .undoable = true},
    {.shortcut = "Cmd+R",
     .id = "edit.fillRight",
     .label = "Fill Right",
     .menu = kFill,
     .params = "{range?}",
     .parameters = kRangeOnly,
     .enabled = enabled_needs_workbook,
     .run = fill_right,
     .journal = true,
     .undoable = true},
    {.id = "edit.fillUp",
     .label = "Fill Up",
     .menu = kFill,
     .params = "{range?}",
     .parameters = kRangeOnly,
     .enabled = enabled_needs_workbook,
     .run = fill_up,
     .journal = true,
     .undoable = true},
    {.id = "edit.fillLeft",
     .label = "Fill Left",
     .menu = kFill,
     .params = "{range?}",
     .parameters = kRangeOnly,
     .enabled = enabled_needs_workbook,
     .run = fill_left,
     .journal = true,
     .undoable = true},
    {.id = "edit.autoFill",
     .label = "AutoFill",
     .params = "{source: \"A1:A2\", target: \"A1:A10\", mode?: series|alternate|copy|formats|values}: the "
               "fill-handle drag (alternate = Ctrl+drag: a lone number counts up, any other series copies)",
     .parameters = kAutoFillParams,
     .enabled = enabled_needs_workbook,
     .run = auto_fill,
     .journal = true,
     .undoable = true},
    {.id = "edit.fillSeries",
     .label = "Series…",
     .menu = kFill,
     .params = "{range?, direction?: columns|rows, type?: linear|growth|date|autofill, step?: 1, stop?, "
               "dateUnit?: day|weekday|month|year}",
     .parameters = kFillSeriesParams,
     .enabled = enabled_needs_workbook,
     .run = fill_series,
     .journal = true,
     .undoable = true},
    {.shortcut = "Ctrl+E",
     .id = "edit.flashFill",
     .label = "Flash Fill",
     .menu = kFill,
     .params = "{range?}",
     .parameters = kRangeOnly,
     .enabled = enabled_needs_workbook,
     .run = flash_fill::run,
     .journal = true,
     .undoable = true},
    {.shortcut = "Cmd+F",
     .id = "edit.find",
     .label = "Find…",
     .menu = kFind,
     .params = "{what, matchCase?, wholeCell?, lookIn?: formulas|values, byColumns?, all?: bool, within?: "
               "sheet|workbook}",
     .parameters = kFindParams,
     .enabled = enabled_needs_workbook,
     .run = find::run,
     .journal = true},
    {.shortcut = "Ctrl+H",
     .id = "edit.replace",
     .label = "Replace…",
     .menu = kFind,
     .params = "{what, with, matchCase?, wholeCell?, all?: true, within?: sheet|workbook}",
     .parameters = kReplaceParams,
     .enabled = enabled_needs_workbook,
     .run = replace::run,
     .journal = true,
     .undoable = true},
    {.id = "edit.formatPainter",
     .label = "Format Painter",
     .menu = kClipboard,
     .params = "{sticky?: bool} — first call picks up the selection's formats; with {apply: \"C3:D4\"} pastes them",
     .parameters = kFormatPainterParams,
     .enabled = enabled_needs_workbook,
     .run = format_painter,
     .journal = true,
     .undoable = true},
    {.shortcut = "F2",
     .id = "edit.beginEdit",
     .label = "Edit Cell",
     .params = "{}",
     .enabled = enabled_needs_workbook,
     .run = begin_edit,
     .journal = true},
};

}  // namespace

// Builds a fresh plain-message error with a fixed text on each call, for commands that refuse a
// selection made of more than one area.
CmdError multiple_selections() { return CmdError::message("This action won't work on multiple selections."); }

// Does not touch the workbook. It appends a request to the engine's UI queue, named by
// kEditCellRequest and carrying an empty object, for the interface to act on. It then returns
// null. Its row has no undoable flag, since nothing in the book changes.
RunResult begin_edit(Engine& engine, const CommandDef&, const nlohmann::json&) {
  engine.ui_requests.push_back(UiRequest{std::string(kEditCellRequest), nlohmann::json::object()});
  return nlohmann::json(nullptr);
}

// A view over the static table, so it stays valid for the whole program run. Callers see the rows
// in the table order defined above.
std::span<const CommandDef> commands() { return kCommands; }

}  // namespace cmd::edit
}  // namespace tabryn
