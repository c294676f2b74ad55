// Run functions of the extra commands: chart edits, arrange, windows and views, tables and import,
// scripts, checkbox cells, themes, cell styles, borders and the function library. Their rows are in
// extra_table.cpp, in catalogue order.
#pragma once

#include <expected>

#include <nlohmann/json_fwd.hpp>

#include "tabryn/engine/cmd_error.h"
#include "tabryn/engine/command.h"

namespace tabryn::cmd {

// Ignores its parameters and the engine and answers null: the run function of commands that are
// listed for their place in the menus but have nothing to change in this version.
std::expected<nlohmann::json, CmdError> no_op(Engine& engine, const CommandDef& def, const nlohmann::json& params);

}  // namespace tabryn::cmd

namespace tabryn::cmd::extra {

using RunResult = std::expected<nlohmann::json, CmdError>;

// ---- charts ----
RunResult add_chart_element(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult quick_layout(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult change_chart_colors(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult select_chart_data(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult change_chart_type(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult move_chart(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult format_chart_selection(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult shape_fill(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult shape_outline(Engine& engine, const CommandDef& def, const nlohmann::json& params);

// ---- arrange ----
RunResult bring_forward(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult send_backward(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult selection_pane(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult align_objects(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult group_objects(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult rotate_shape(Engine& engine, const CommandDef& def, const nlohmann::json& params);

// ---- views and windows ----
RunResult view_normal(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult view_page_layout(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult view_page_break_preview(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult custom_views(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult split_view(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult new_window(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult hide_window(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult unhide_window(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult switch_windows(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult toggle_ruler(Engine& engine, const CommandDef& def, const nlohmann::json& params);

// ---- tables and import ----
RunResult resize_table(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult remove_table_duplicates(Engine& engine, const CommandDef& def, const nlohmann::json& params);
// "data.fromTextCsv" and "data.getData".
RunResult import_text(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult import_range(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult list_tables(Engine& engine, const CommandDef& def, const nlohmann::json& params);

// ---- scripts ----
RunResult record_actions(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult new_script(Engine& engine, const CommandDef& def, const nlohmann::json& params);
// "automate.allScripts" and "view.macros".
RunResult all_scripts(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult run_script(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult delete_script(Engine& engine, const CommandDef& def, const nlohmann::json& params);

// ---- checkbox cells ----
RunResult insert_checkbox(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult toggle_checkbox(Engine& engine, const CommandDef& def, const nlohmann::json& params);

// ---- themes, background, borders and cell styles ----
RunResult theme_colors(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult theme_fonts(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult sheet_background(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult draw_border(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult new_cell_style(Engine& engine, const CommandDef& def, const nlohmann::json& params);

// ---- function library and watch window ----
RunResult add_ins(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult recently_used_functions(Engine& engine, const CommandDef& def, const nlohmann::json& params);
// The seven category rows, "formulas.financial" to "formulas.moreFunctions": the category comes from
// the row's id.
RunResult function_category(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult use_in_formula(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult watch_window(Engine& engine, const CommandDef& def, const nlohmann::json& params);

}  // namespace tabryn::cmd::extra
