// Placeholders for the extra commands whose run functions are not written yet: each refuses with a
// sentence, so the rows are listed and reachable meanwhile.
#include <nlohmann/json.hpp>

#include "cmd/extra.h"

namespace tabryn::cmd::extra {

namespace {
// Each function below ignores its engine, row and parameters and returns this same failure, a
// plain-message CmdError, so each run of a command bound to one fails and changes nothing in the
// workbook.
RunResult not_built() { return std::unexpected(CmdError::message("not built yet")); }
}  // namespace

// These back the view.normal, view.pageLayout and view.pageBreakPreview rows and refuse whatever
// `sheet` names.
RunResult view_normal(Engine&, const CommandDef&, const nlohmann::json&) { return not_built(); }
RunResult view_page_layout(Engine&, const CommandDef&, const nlohmann::json&) { return not_built(); }
RunResult view_page_break_preview(Engine&, const CommandDef&, const nlohmann::json&) { return not_built(); }
RunResult custom_views(Engine&, const CommandDef&, const nlohmann::json&) { return not_built(); }
RunResult split_view(Engine&, const CommandDef&, const nlohmann::json&) { return not_built(); }
// The new, hide, unhide and switch window rows refuse here; view.arrangeAll is not among them and
// runs no_op, so it succeeds.
RunResult new_window(Engine&, const CommandDef&, const nlohmann::json&) { return not_built(); }
RunResult hide_window(Engine&, const CommandDef&, const nlohmann::json&) { return not_built(); }
RunResult unhide_window(Engine&, const CommandDef&, const nlohmann::json&) { return not_built(); }
RunResult switch_windows(Engine&, const CommandDef&, const nlohmann::json&) { return not_built(); }
// The table rows refuse before any table is looked up, even when table.resize got its required
// `range`.
RunResult resize_table(Engine&, const CommandDef&, const nlohmann::json&) { return not_built(); }
RunResult remove_table_duplicates(Engine&, const CommandDef&, const nlohmann::json&) { return not_built(); }
RunResult import_text(Engine&, const CommandDef&, const nlohmann::json&) { return not_built(); }
RunResult import_range(Engine&, const CommandDef&, const nlohmann::json&) { return not_built(); }
RunResult list_tables(Engine&, const CommandDef&, const nlohmann::json&) { return not_built(); }
RunResult record_actions(Engine&, const CommandDef&, const nlohmann::json&) { return not_built(); }
RunResult new_script(Engine&, const CommandDef&, const nlohmann::json&) { return not_built(); }
RunResult all_scripts(Engine&, const CommandDef&, const nlohmann::json&) { return not_built(); }
RunResult run_script(Engine&, const CommandDef&, const nlohmann::json&) { return not_built(); }
RunResult delete_script(Engine&, const CommandDef&, const nlohmann::json&) { return not_built(); }
// These back pageLayout.themeColors and pageLayout.themeFonts. pageLayout.themeEffects runs no_op
// instead and succeeds.
RunResult theme_colors(Engine&, const CommandDef&, const nlohmann::json&) { return not_built(); }
RunResult theme_fonts(Engine&, const CommandDef&, const nlohmann::json&) { return not_built(); }
RunResult draw_border(Engine&, const CommandDef&, const nlohmann::json&) { return not_built(); }
RunResult new_cell_style(Engine&, const CommandDef&, const nlohmann::json&) { return not_built(); }
// home.addIns and the function library category rows are enabled always, so these refusals are
// reachable with no workbook open.
RunResult add_ins(Engine&, const CommandDef&, const nlohmann::json&) { return not_built(); }
RunResult recently_used_functions(Engine&, const CommandDef&, const nlohmann::json&) { return not_built(); }
RunResult function_category(Engine&, const CommandDef&, const nlohmann::json&) { return not_built(); }
RunResult use_in_formula(Engine&, const CommandDef&, const nlohmann::json&) { return not_built(); }
// The watch window refuses whatever `add` or `remove` hold, and its store is not read.
RunResult watch_window(Engine&, const CommandDef&, const nlohmann::json&) { return not_built(); }

}  // namespace tabryn::cmd::extra
