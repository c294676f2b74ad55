// The inspection commands: read-only summaries and reads of the active document, and the command
// list. Their rows form the inspection family of the command table.
#pragma once

#include <expected>

#include <nlohmann/json.hpp>

#include "tabryn/engine/cmd_error.h"
#include "tabryn/engine/command.h"
#include "tabryn/engine/read_range.h"

namespace tabryn {
class Engine;
}

namespace tabryn::cmd::inspect {

using tabryn::inspect::kMaxReadCells;
// Undo and redo labels "document.inspect" lists at most.
inline constexpr size_t kInspectHistory = 20;

using Reply = std::expected<nlohmann::json, CmdError>;

// The run functions of the family's rows.

Reply document_inspect(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply sheet_read(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply cell_get(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply selection_stats(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply history_list(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply app_commands(Engine& engine, const CommandDef& def, const nlohmann::json& params);

}  // namespace tabryn::cmd::inspect
