// The run functions of the Home formatting family and the steps they share.
#pragma once

#include <expected>

#include <nlohmann/json.hpp>

#include "ops/format_edits.h"
#include "tabryn/engine/cmd_error.h"
#include "tabryn/engine/command.h"
#include "tabryn/model/style.h"

namespace tabryn {
class Engine;
}

namespace tabryn::cmd::format {

using RunResult = std::expected<nlohmann::json, CmdError>;

// The effective style of the active cell of the active sheet (a copy); NoWorkbook without one.
std::expected<Style, CmdError> active_cell_style(const Engine& engine);
// NoWorkbook without a document; the protected-sheet sentence when the sheet exists, is protected
// and does not allow formatting cells.
std::expected<void, CmdError> ensure_formattable(const Engine& engine, size_t sheet);
// Resolves the sheet and the ranges, checks protection and runs the range edit with `op`; null.
RunResult format_with(Engine& engine, const nlohmann::json& params, const format_edit::StyleOp& op);

// Font, alignment and toggles.
RunResult bold(Engine&, const CommandDef&, const nlohmann::json&);
RunResult italic(Engine&, const CommandDef&, const nlohmann::json&);
RunResult strikethrough(Engine&, const CommandDef&, const nlohmann::json&);
RunResult superscript(Engine&, const CommandDef&, const nlohmann::json&);
RunResult subscript(Engine&, const CommandDef&, const nlohmann::json&);
RunResult wrap_text(Engine&, const CommandDef&, const nlohmann::json&);
RunResult shrink_to_fit(Engine&, const CommandDef&, const nlohmann::json&);
RunResult lock_cell(Engine&, const CommandDef&, const nlohmann::json&);
RunResult underline(Engine&, const CommandDef&, const nlohmann::json&);
RunResult double_underline(Engine&, const CommandDef&, const nlohmann::json&);
RunResult font_name(Engine&, const CommandDef&, const nlohmann::json&);
RunResult font_size(Engine&, const CommandDef&, const nlohmann::json&);
RunResult increase_font_size(Engine&, const CommandDef&, const nlohmann::json&);
RunResult decrease_font_size(Engine&, const CommandDef&, const nlohmann::json&);
RunResult align_left(Engine&, const CommandDef&, const nlohmann::json&);
RunResult align_center(Engine&, const CommandDef&, const nlohmann::json&);
RunResult align_right(Engine&, const CommandDef&, const nlohmann::json&);
RunResult justify(Engine&, const CommandDef&, const nlohmann::json&);
RunResult align_top(Engine&, const CommandDef&, const nlohmann::json&);
RunResult align_middle(Engine&, const CommandDef&, const nlohmann::json&);
RunResult align_bottom(Engine&, const CommandDef&, const nlohmann::json&);
RunResult increase_indent(Engine&, const CommandDef&, const nlohmann::json&);
RunResult decrease_indent(Engine&, const CommandDef&, const nlohmann::json&);
RunResult orientation(Engine&, const CommandDef&, const nlohmann::json&);
RunResult merge_center(Engine&, const CommandDef&, const nlohmann::json&);
RunResult merge_across(Engine&, const CommandDef&, const nlohmann::json&);
RunResult merge_cells(Engine&, const CommandDef&, const nlohmann::json&);
RunResult unmerge_cells(Engine&, const CommandDef&, const nlohmann::json&);

// Colours, borders, Format Cells, number formats and cell styles.
RunResult font_color(Engine&, const CommandDef&, const nlohmann::json&);
RunResult fill_color(Engine&, const CommandDef&, const nlohmann::json&);
RunResult borders(Engine&, const CommandDef&, const nlohmann::json&);
RunResult format_cells(Engine&, const CommandDef&, const nlohmann::json&);
RunResult number_format(Engine&, const CommandDef&, const nlohmann::json&);
RunResult accounting(Engine&, const CommandDef&, const nlohmann::json&);
RunResult percent(Engine&, const CommandDef&, const nlohmann::json&);
RunResult comma(Engine&, const CommandDef&, const nlohmann::json&);
RunResult increase_decimal(Engine&, const CommandDef&, const nlohmann::json&);
RunResult decrease_decimal(Engine&, const CommandDef&, const nlohmann::json&);
RunResult cell_style(Engine&, const CommandDef&, const nlohmann::json&);

// Rows and columns.
RunResult row_height(Engine&, const CommandDef&, const nlohmann::json&);
RunResult column_width(Engine&, const CommandDef&, const nlohmann::json&);
RunResult autofit_rows(Engine&, const CommandDef&, const nlohmann::json&);
RunResult autofit_columns(Engine&, const CommandDef&, const nlohmann::json&);
RunResult default_width(Engine&, const CommandDef&, const nlohmann::json&);
RunResult hide_rows(Engine&, const CommandDef&, const nlohmann::json&);
RunResult hide_columns(Engine&, const CommandDef&, const nlohmann::json&);
RunResult unhide_rows(Engine&, const CommandDef&, const nlohmann::json&);
RunResult unhide_columns(Engine&, const CommandDef&, const nlohmann::json&);

// The "formatCells" request a Format Cells command without a style queues for the front end.
inline constexpr std::string_view kFormatCellsRequest = "formatCells";

}  // namespace tabryn::cmd::format
