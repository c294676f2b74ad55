// The sheet structure commands (rows, columns, cells, sheets): their rows of the command table, in
// table order, and the one-line adapters of the row and column commands.
#include <array>

#include "cmd/families.h"
#include "cmd/sheet_commands.h"

namespace tabryn::cmd::sheet {

namespace {

// The four adapters differ only in the axis they pass to the shared `insert_lines` and
// `delete_lines`.
Reply insert_rows(Engine& e, const CommandDef&, const nlohmann::json& p) { return insert_lines(e, p, Axis::Rows); }
Reply insert_columns(Engine& e, const CommandDef&, const nlohmann::json& p) { return insert_lines(e, p, Axis::Cols); }
Reply delete_rows(Engine& e, const CommandDef&, const nlohmann::json& p) { return delete_lines(e, p, Axis::Rows); }
Reply delete_columns(Engine& e, const CommandDef&, const nlohmann::json& p) { return delete_lines(e, p, Axis::Cols); }

// Shared by most parameter tables below, so their `sheet` parameter reads the same everywhere.
constexpr ParamSpec kSheetParam{
    .name = "sheet", .kind = ParamKind::Sheet, .default_text = "the active sheet", .note = "a name or an index"};

// Each ParamSpec table describes one command's parameters in the order the command table lists
// them; `default_text` is descriptive text for readers, not a value that gets applied.
constexpr ParamSpec kInsertRowsParams[] = {
    {.name = "rows", .kind = ParamKind::Range, .default_text = "the last selected block", .note = "such as 3:5"},
    {.name = "count", .kind = ParamKind::Integer, .default_text = "the size of the range"},
    kSheetParam,
};
constexpr ParamSpec kInsertColumnsParams[] = {
    {.name = "cols", .kind = ParamKind::Range, .default_text = "the last selected block", .note = "such as B:C"},
    {.name = "count", .kind = ParamKind::Integer, .default_text = "the size of the range"},
    kSheetParam,
};
// Deleting takes a comma-separated list of blocks, where inserting takes one block.
constexpr ParamSpec kDeleteRowsParams[] = {
    {.name = "rows", .kind = ParamKind::Range, .default_text = "the selected blocks", .note = "a comma-separated list"},
    {.name = "count", .kind = ParamKind::Integer, .default_text = "the size of the range"},
    kSheetParam,
};
constexpr ParamSpec kDeleteColumnsParams[] = {
    {.name = "cols", .kind = ParamKind::Range, .default_text = "the selected blocks", .note = "a comma-separated list"},
    {.name = "count", .kind = ParamKind::Integer, .default_text = "the size of the range"},
    kSheetParam,
};
// `before` has no default and is marked required; `move_columns` also refuses the command when it
// is missing.
constexpr ParamSpec kMoveColumnsParams[] = {
    {.name = "cols", .kind = ParamKind::Range, .default_text = "the selected columns", .note = "such as B:C"},
    {.name = "before", .kind = ParamKind::Integer, .required = true},
    kSheetParam,
};
constexpr ParamSpec kInsertCellsParams[] = {
    {.name = "range", .kind = ParamKind::Range, .default_text = "the selection"},
    {.name = "shift", .kind = ParamKind::Text, .default_text = "down", .note = "right, down, row or column"},
    kSheetParam,
};
// Only down and right are listed here, matching the values `insert_copied_cells` accepts.
constexpr ParamSpec kInsertCopiedCellsParams[] = {
    {.name = "at", .kind = ParamKind::Cell, .default_text = "the active cell"},
    {.name = "shift", .kind = ParamKind::Text, .default_text = "down", .note = "down or right"},
    kSheetParam,
};
constexpr ParamSpec kDeleteCellsParams[] = {
    {.name = "range", .kind = ParamKind::Range, .default_text = "the selection"},
    {.name = "shift", .kind = ParamKind::Text, .default_text = "up", .note = "left, up, row or column"},
    kSheetParam,
};
// This table has no `sheet` parameter; `before` is a sheet index, not a sheet name.
constexpr ParamSpec kInsertSheetParams[] = {
    {.name = "name", .kind = ParamKind::Text, .default_text = "the first free name Sheet1, Sheet2, …"},
    {.name = "before", .kind = ParamKind::Integer, .default_text = "after the active sheet", .note = "a sheet index"},
};
// Shared by Delete Sheet and Hide Sheet.
constexpr ParamSpec kSheetOnlyParams[] = {kSheetParam};
constexpr ParamSpec kRenameParams[] = {
    kSheetParam,
    {.name = "name", .kind = ParamKind::Text, .required = true},
};
constexpr ParamSpec kMoveSheetParams[] = {
    kSheetParam,
    {.name = "to", .kind = ParamKind::Integer, .required = true},
    {.name = "copy", .kind = ParamKind::Bool, .default_text = "false"},
};
// The colour's kind is Any because it may be a string or a theme colour.
constexpr ParamSpec kTabColorParams[] = {
    kSheetParam,
    {.name = "color", .kind = ParamKind::Any, .default_text = "none", .note = "\"#RRGGBB\", \"none\" or a theme colour"},
};
// Unlike kSheetParam, the default here is to ask the front end rather than to use the active
// sheet.
constexpr ParamSpec kUnhideParams[] = {
    {.name = "sheet", .kind = ParamKind::Sheet, .default_text = "ask the front end", .note = "a name or an index"},
};
constexpr ParamSpec kActivateParams[] = {kSheetParam};

// Menu paths shared by the rows below; Move Columns is given `{}` and so appears in no menu.
constexpr MenuPath kInsertMenu{"Home", "Cells", "Insert"};
constexpr MenuPath kDeleteMenu{"Home", "Cells", "Delete"};
constexpr MenuPath kFormatMenu{"Home", "Cells", "Format"};
constexpr MenuPath kHideMenu{"Home", "Cells", "Format", "Hide & Unhide"};

// A row that only switches the active sheet: journalled, never an undo step.
constexpr CommandDef switch_row(std::optional<std::string_view> shortcut, std::string_view id, std::string_view label,
                                std::string_view synopsis, std::span<const ParamSpec> parameters, RunFn run) {
  // The row is enabled whenever a workbook is open, and `journal` is set so the switch is
  // recorded. No menu path is set.
  return {.shortcut = shortcut,
          .id = id,
          .label = label,
          .params = synopsis,
          .parameters = parameters,
          .enabled = command::enabled_needs_workbook,
          .run = run,
          .journal = true};
}

// Starts from a normal workbook row and swaps its enabled check for one that needs a clipboard;
// being constexpr, it can still build an entry of the compile-time table.
constexpr CommandDef copied_cells_row() {
  CommandDef row = workbook_row(
      std::nullopt, "home.insertCopiedCells", "Insert Copied Cells", kInsertMenu,
      "{at?: \"B3\", shift?: down|right}: inserts the copied cells at `at` (the active cell) and pastes them there. "
      "Whole copied rows or columns insert whole rows or columns; other blocks shift the cells at `at` down "
      "(default) or right. A cut of whole rows or columns moves them (Insert Cut Cells)",
      kInsertCopiedCellsParams, insert_copied_cells);
  row.enabled = command::enabled_needs_clipboard;
  return row;
}

// The array length must equal the number of rows, here 18, and the rows stay in the order the
// table lists them.
constexpr std::array<CommandDef, 18> kCommands{{
    workbook_row("Ctrl+Shift+=", "home.insertRows", "Insert Sheet Rows", kInsertMenu, "{rows?: \"3:5\", count?}",
                 kInsertRowsParams, insert_rows),
    workbook_row(std::nullopt, "home.insertColumns", "Insert Sheet Columns", kInsertMenu, "{cols?: \"B:C\"}",
                 kInsertColumnsParams, insert_columns),
    workbook_row("Cmd+-", "home.deleteRows", "Delete Sheet Rows", kDeleteMenu, "{rows?}", kDeleteRowsParams,
                 delete_rows),
    workbook_row(std::nullopt, "home.deleteColumns", "Delete Sheet Columns", kDeleteMenu, "{cols?}",
                 kDeleteColumnsParams, delete_columns),
    workbook_row(std::nullopt, "sheet.moveColumns", "Move Columns", {},
                 "{cols?: \"B:C\", before: zero-based column index}", kMoveColumnsParams, move_columns),
    workbook_row(std::nullopt, "home.insertCells", "Insert Cells\xE2\x80\xA6", kInsertMenu,
                 "{range?, shift: right|down|row|column}", kInsertCellsParams, insert_cells),
    copied_cells_row(),
    workbook_row(std::nullopt, "home.deleteCells", "Delete Cells\xE2\x80\xA6", kDeleteMenu,
                 "{range?, shift: left|up|row|column}", kDeleteCellsParams, delete_cells),
    workbook_row("Shift+F11", "home.insertSheet", "Insert Sheet", kInsertMenu, "{name?, before?: index}",
                 kInsertSheetParams, insert_sheet),
    workbook_row(std::nullopt, "home.deleteSheet", "Delete Sheet", kDeleteMenu, "{sheet?}", kSheetOnlyParams,
                 delete_sheet),
    workbook_row(std::nullopt, "sheet.rename", "Rename Sheet", kFormatMenu, "{sheet?, name}", kRenameParams,
                 rename_sheet),
    workbook_row(std::nullopt, "sheet.move", "Move or Copy Sheet\xE2\x80\xA6", kFormatMenu,
                 "{sheet?, to: index, copy?: bool}", kMoveSheetParams, move_sheet),
    workbook_row(std::nullopt, "sheet.tabColor", "Tab Color", kFormatMenu, "{sheet?, color: \"#FF0000\"|\"none\"}",
                 kTabColorParams, set_tab_color),
    workbook_row(std::nullopt, "sheet.hide", "Hide Sheet", kHideMenu, "{sheet?}", kSheetOnlyParams, hide_sheet),
    workbook_row(std::nullopt, "sheet.unhide", "Unhide Sheet\xE2\x80\xA6", kHideMenu, "{sheet}", kUnhideParams,
                 unhide_sheet),
    switch_row(std::nullopt, "sheet.activate", "Activate Sheet", "{sheet: index | name}", kActivateParams,
               activate_sheet),
    switch_row("Ctrl+PageDown", "sheet.next", "Next Sheet", "{}", {}, next_sheet),
    switch_row("Ctrl+PageUp", "sheet.previous", "Previous Sheet", "{}", {}, previous_sheet),
}};

}  // namespace

// Returns a view over the static table; the rows live for the whole program.
std::span<const CommandDef> commands() { return kCommands; }

}  // namespace tabryn::cmd::sheet
