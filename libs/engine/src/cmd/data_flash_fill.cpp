// "data.flashFill": the Data tab's entry to the editing family's flash fill.
#include <nlohmann/json.hpp>

#include "cmd/data_commands.h"
#include "tabryn/engine/engine.h"

namespace tabryn::cmd::data {

RunResult flash_fill(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  // Run as a nested command, so the outer row alone is journalled and makes the undo step.
  return engine.run_command("edit.flashFill", params);
}

}  // namespace tabryn::cmd::data
