// Command texts of the run subcommand: one --cmd value or one line of a script file.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tabryn::cli {

// One command of a run, with where it came from: "--cmd", or "{script}:{line}".
struct ScriptCommand {
  std::string id;
  nlohmann::json params;
  std::string origin;
};

// A command text: blank, "#..." and "//..." lines give nothing; "{...}" is a JSON command whose id is
// its "command" (else "id") string and whose params are its "params" (else {}); anything else is an
// id ended by the first space, tab or "=", followed by optional JSON params. Errors:
// "bad JSON: {reason}", "{id}: bad JSON params: {reason}", "JSON command needs a `command` field".
// The origin of the result is left empty.
std::expected<std::optional<ScriptCommand>, std::string> parse_json_command(std::string_view text);

// The lines of a script: split at line feeds, one carriage return before each removed; a final line
// feed adds no empty line.
std::vector<std::string_view> script_lines(std::string_view text);

}  // namespace tabryn::cli
