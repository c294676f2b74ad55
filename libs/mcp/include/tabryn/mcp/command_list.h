// The engine's command list as the in-process backend gives it for "engine.commands".
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "tabryn/engine/command.h"
#include "tabryn/engine/engine.h"

namespace tabryn::mcp {

// One entry per command of the table, in table order, with the enabled checks run now. With a search
// text (already lowered in ASCII) a command stays when its id, label or one menu item, lowered in
// ASCII, contains it; an empty search keeps every command.
nlohmann::json command_list(const Engine& engine, const std::optional<std::string>& search);
// {"disabled_reason" (only when disabled), "enabled", "id", "label", "menu", "params", "shortcut"}.
nlohmann::json command_entry(const CommandInfo& info);

}  // namespace tabryn::mcp
