// The inspection commands: read-only summaries and reads of the active document, and the command
// list. Their rows form the inspection family of the command table.
#pragma once

#include <expected>

#include <nlohmann/json.hpp>

#include "tabryn/engine/cmd_error.h"
#include "tabryn/engine/read_range.h"

namespace tabryn {
class Engine;
}

namespace tabryn::cmd::inspect {

using tabryn::inspect::kMaxReadCells;
// Undo and redo labels "document.inspect" lists at most.
inline constexpr size_t kInspectHistory = 20;

std::expected<nlohmann::json, CmdError> document_inspect(Engine& engine, const nlohmann::json& params);
std::expected<nlohmann::json, CmdError> sheet_read(Engine& engine, const nlohmann::json& params);
std::expected<nlohmann::json, CmdError> cell_get(Engine& engine, const nlohmann::json& params);
std::expected<nlohmann::json, CmdError> selection_stats(Engine& engine, const nlohmann::json& params);
std::expected<nlohmann::json, CmdError> history_list(Engine& engine, const nlohmann::json& params);
std::expected<nlohmann::json, CmdError> app_commands(Engine& engine, const nlohmann::json& params);

}  // namespace tabryn::cmd::inspect
