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

// engine::run_programmatic with the error as its display text. For "file.open" it writes one
// "Warning: {sentence}" line on standard error for each string of the result's "warnings" array.
std::expected<nlohmann::json, std::string> run_command(Engine& engine, std::string_view id, nlohmann::json params);

}  // namespace tabryn::cli
