// Run functions of the file family, shared between its files and its table. Each takes its own row,
// whose id names the command in its errors.
#pragma once

#include <expected>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tabryn/engine/cmd_error.h"
#include "tabryn/engine/command.h"

namespace tabryn {
class Engine;
}

namespace tabryn::cmd::file {

using Reply = std::expected<nlohmann::json, CmdError>;

Reply new_workbook(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply open(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply close(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply activate_window(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply save(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply save_as(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply save_bytes(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply export_csv(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply export_html(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply properties(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply options(Engine& engine, const CommandDef& def, const nlohmann::json& params);

// Queues a request for the front end.
void queue_request(Engine& engine, std::string_view name, nlohmann::json params);
// Queues a text for the front end to show.
void queue_notice(Engine& engine, std::string text);

}  // namespace tabryn::cmd::file
