// Reading command texts: the two forms a user writes (a JSON object, or an id with JSON params) and
// the comment and blank lines of scripts.
#include "script.h"

#include <vector>

#include "tabryn/core/text.h"
#include "tabryn/jsonfmt/value_text.h"

namespace tabryn::cli {

// Blank and comment lines count as success with no command. In the JSON form, "command" wins
// whenever present: {"command": 3, "id": "x"} fails even though "id" is a string.
std::expected<std::optional<ScriptCommand>, std::string> parse_json_command(std::string_view text) {
  text = core::trim_white_space(text);
  if (text.empty() || text.starts_with('#') || text.starts_with("//")) return std::nullopt;
  ScriptCommand cmd;
  if (text.starts_with('{')) {
    auto value = json::parse_json(text);
    if (!value) return std::unexpected("bad JSON: " + value.error().text());
    auto id = value->find("command");
    if (id == value->end()) id = value->find("id");
    if (id == value->end() || !id->is_string()) return std::unexpected(std::string("JSON command needs a `command` field"));
    cmd.id = id->get<std::string>();
    auto params = value->find("params");
    cmd.params = params != value->end() ? *params : nlohmann::json::object();
    return cmd;
  }
  // The id ends at the first space, tab or "=", and the rest is trimmed. For example
  // `cell.set={"a":1}` gives id cell.set and params {"a":1}, while `file.save=` leaves nothing
  // after trimming and gets {}.
  const size_t cut = text.find_first_of(" \t=");
  if (cut == std::string_view::npos) {
    cmd.id = std::string(text);
    cmd.params = nlohmann::json::object();
    return cmd;
  }
  cmd.id = std::string(text.substr(0, cut));
  std::string_view rest = core::trim_white_space(text.substr(cut + 1));
  if (rest.empty()) {
    cmd.params = nlohmann::json::object();
    return cmd;
  }
  auto params = json::parse_json(rest);
  if (!params) return std::unexpected(cmd.id + ": bad JSON params: " + params.error().text());
  cmd.params = std::move(*params);
  return cmd;
}

// Empty lines in the middle are kept, so element i is line i+1 of the file. A carriage return is
// removed only before a line feed, so one at the very end of text without a final line feed stays.
std::vector<std::string_view> script_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
  return lines;
}

}  // namespace tabryn::cli
