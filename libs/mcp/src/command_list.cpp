// The command list of "engine.commands": the engine's catalogue, filtered by a search text.
#include "tabryn/mcp/command_list.h"

#include "tabryn/engine/catalogue.h"

namespace tabryn::mcp {

namespace {
// A command is kept when its id, its label or any of its menu entries matches the needle by
// catalogue::matches. The needle is passed as given.
bool kept(const CommandInfo& info, const std::string& needle) {
  if (catalogue::matches(info.id, needle) || catalogue::matches(info.label, needle)) return true;
  for (const std::string& m : info.menu)
    if (catalogue::matches(m, needle)) return true;
  return false;
}
}  // namespace

nlohmann::json command_entry(const CommandInfo& info) { return info.to_json_value(); }

// Without a search the whole catalogue is returned in catalogue order; with one, only the kept
// entries, in the same order.
nlohmann::json command_list(const Engine& engine, const std::optional<std::string>& search) {
  nlohmann::json out = nlohmann::json::array();
  for (const CommandInfo& info : command::catalogue(command::table(), engine)) {
    if (search && !kept(info, *search)) continue;
    out.push_back(command_entry(info));
  }
  return out;
}

}  // namespace tabryn::mcp
