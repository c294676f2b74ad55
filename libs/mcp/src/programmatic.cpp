// Running a command with no window behind the caller: a command that would only ask its front end
// for a file dialog must fail, or the caller would believe that a file was opened or saved.
#include <string>
#include <utility>
#include <vector>

#include "tabryn/engine/command.h"
#include "tabryn/mcp/backend.h"

namespace tabryn::mcp {

namespace {
std::string_view dialog_needs(std::string_view id) {
  if (id == "file.open") return "`path` or `base64`";
  if (id == "data.fromTextCsv" || id == "data.getData") return "`path` or `text`";
  return "`path`";
}
}  // namespace

std::expected<nlohmann::json, CmdError> run_programmatic(Engine& engine, std::string_view id, nlohmann::json params) {
  auto outcome = engine.run_command(id, std::move(params));
  // Taken after every call, whatever the outcome, so no request outlives the call that queued it.
  std::vector<UiRequest> requests = std::exchange(engine.ui_requests, {});
  if (!outcome) return outcome;
  for (const UiRequest& r : requests) {
    if (r.name == "saveAs" || r.name == "open") {
      // The refused command did nothing, so it must not be replayed from the journal either; a
      // journalled command that succeeded went in as the newest entry.
      const CommandDef* def = command::find_command(id);
      if (def && def->journal && !engine.journal.empty() && engine.journal.back().id == id) engine.journal.pop_back();
      return std::unexpected(CmdError::invalid_params_with(
          id, "missing " + std::string(dialog_needs(id)) + ": programmatic calls never open dialogs"));
    }
  }
  return outcome;
}

}  // namespace tabryn::mcp
