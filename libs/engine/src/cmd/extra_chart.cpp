// The chart edits of the extra commands.
#include <nlohmann/json.hpp>

#include "cmd/extra.h"

namespace tabryn::cmd::extra {

namespace {
RunResult not_built() { return std::unexpected(CmdError::message("not built yet")); }
}  // namespace

RunResult add_chart_element(Engine&, const CommandDef&, const nlohmann::json&) { return not_built(); }
RunResult quick_layout(Engine&, const CommandDef&, const nlohmann::json&) { return not_built(); }
RunResult change_chart_colors(Engine&, const CommandDef&, const nlohmann::json&) { return not_built(); }
RunResult select_chart_data(Engine&, const CommandDef&, const nlohmann::json&) { return not_built(); }
RunResult change_chart_type(Engine&, const CommandDef&, const nlohmann::json&) { return not_built(); }
RunResult move_chart(Engine&, const CommandDef&, const nlohmann::json&) { return not_built(); }
RunResult format_chart_selection(Engine&, const CommandDef&, const nlohmann::json&) { return not_built(); }
RunResult shape_fill(Engine&, const CommandDef&, const nlohmann::json&) { return not_built(); }
RunResult shape_outline(Engine&, const CommandDef&, const nlohmann::json&) { return not_built(); }

}  // namespace tabryn::cmd::extra
