// Running engine commands with no window behind the caller (the command-line program, the in-process
// MCP backend): a command that would wait for a file dialog fails instead of quietly doing nothing.
#pragma once

#include <expected>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tabryn/engine/cmd_error.h"

namespace tabryn {
class Engine;
struct CommandDef;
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

// The row run_programmatic runs for an id: the command table's row, else a stand-in row for
// "sheet.activate", "formulas.evaluate" or "formulas.functions" while the table lacks one; null for
// an unknown id.
const CommandDef* programmatic_command(std::string_view id);

// The stand-in row for one of the three ids above; null for any other id.
const CommandDef* stand_in_command(std::string_view id);

}  // namespace tabryn::engine
