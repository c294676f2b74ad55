// The command-line program's runner: the engine's programmatic runner, with errors as their display
// text and the import warnings of "file.open" shown on standard error.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tabryn/engine/programmatic.h"

namespace tabryn {
class Engine;
}

namespace tabryn::cli {

// engine::run_programmatic with the error as its display text. For "file.open" and the commands
// that save or export a file it writes one "Warning: {sentence}" line on standard error for each
// string of the result's "warnings" array.
std::expected<nlohmann::json, std::string> run_command(Engine& engine, std::string_view id, nlohmann::json params);
// The same for file work that may take a while: a progress line labelled `label` on a terminal's
// standard error while the command runs, cleared before any warning line.
std::expected<nlohmann::json, std::string> run_file_command(Engine& engine, std::string_view id,
                                                            nlohmann::json params, std::string label);

}  // namespace tabryn::cli
