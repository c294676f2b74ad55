// Run functions of the what-if commands; their rows are in whatif.cpp.
#pragma once

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "tabryn/core/cell_ref.h"
#include "tabryn/engine/cmd_error.h"
#include "tabryn/engine/command.h"

namespace tabryn {
class Engine;
}

namespace tabryn::cmd::whatif {

using RunResult = std::expected<nlohmann::json, CmdError>;

RunResult goal_seek(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult scenario_manager(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult scenario_add(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult scenario_show(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult scenario_delete(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult scenario_summary(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult data_table(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult advanced_filter(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult consolidate(Engine& engine, const CommandDef& def, const nlohmann::json& params);

// A rectangle as reply text: its first cell, or "first:last" (never the whole-column forms).
std::string range_text(const RangeRef& r);

}  // namespace tabryn::cmd::whatif

namespace tabryn::cmd::forecast {
using RunResult = std::expected<nlohmann::json, CmdError>;
RunResult forecast_sheet(Engine& engine, const CommandDef& def, const nlohmann::json& params);
}  // namespace tabryn::cmd::forecast
