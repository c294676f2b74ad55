// Running engine commands without a window: the engine-level runner that refuses file dialogs, and
// the command-line program's thin runner on top of it that shows import warnings.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tabryn/engine/cmd_error.h"

namespace tabryn {
class Engine;
}

namespace tabryn::engine {

// Runs the command through Engine::run_command, then empties the engine's request queue. A command
// that succeeded only by asking the front end for an Open or Save As dialog fails with
// invalid parameters for `{id}`: missing {what}: programmatic calls never open dialogs
// and is taken out of the journal again. A command's own failure always wins over the refusal;
// requests for other dialogs are dropped silently.
std::expected<nlohmann::json, CmdError> run_programmatic(Engine& engine, std::string_view id,
                                                         nlohmann::json params);

}  // namespace tabryn::engine

namespace tabryn::cli {

// run_programmatic with the error as its display text. For "file.open" it writes one
// "Warning: {sentence}" line on standard error for each string of the result's "warnings" array.
std::expected<nlohmann::json, std::string> run_command(Engine& engine, std::string_view id, nlohmann::json params);

}  // namespace tabryn::cli
