// Running engine commands with no window behind the caller (the command-line program, the in-process
// MCP backend): a command that would wait for a file dialog fails instead of quietly doing nothing.
#pragma once

#include <expected>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tabryn/engine/cmd_error.h"

namespace tabryn {
class Engine;
}  // namespace tabryn

namespace tabryn::engine {

// Runs the command, then empties the engine's request queue whatever the outcome. A command that
// succeeded only by asking its front end for a file dialog (the request "save", "saveAs" or "open")
// fails with
//   invalid parameters for `{id}`: missing {what}: programmatic calls never open dialogs
// and is taken out of the journal again, since it did nothing. A command's own failure always wins
// over the refusal; requests for other dialogs (forms, options) are dropped silently.
std::expected<nlohmann::json, CmdError> run_programmatic(Engine& engine, std::string_view id,
                                                         nlohmann::json params);

}  // namespace tabryn::engine
