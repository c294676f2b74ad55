// Programmatic command running: no window stands behind these calls, so a command that would wait
// for a file dialog must fail, or the caller would believe that a file was opened or saved.
#include "tabryn/engine/programmatic.h"

#include <string>
#include <utility>
#include <vector>

#include "tabryn/engine/command.h"
#include "tabryn/engine/engine.h"

namespace tabryn::engine {

namespace {

// The requests a front end answers with its Open or Save dialog. The file commands queue "save";
// "saveAs" is the older name of the same request.
bool is_file_dialog(const UiRequest& r) { return r.name == "save" || r.name == "saveAs" || r.name == "open"; }

// What the refusal says is missing, by command.
std::string_view missing_what(std::string_view id) {
  if (id == "file.open") return "`path` or `base64`";
  if (id == "data.fromTextCsv" || id == "data.getData") return "`path` or `text`";
  return "`path`";
}

}  // namespace

std::expected<nlohmann::json, CmdError> run_programmatic(Engine& engine, std::string_view id,
                                                         nlohmann::json params) {
  const CommandDef* def = command::find_command(id);
  auto outcome = engine.run_command(id, std::move(params));
  // Taken after every call, whatever the outcome, so no request outlives the call that queued it.
  std::vector<UiRequest> requests = std::exchange(engine.ui_requests, {});
  if (!outcome) return outcome;

  bool wants_dialog = false;
  for (const UiRequest& r : requests) {
    if (is_file_dialog(r)) {
      wants_dialog = true;
      break;
    }
  }
  if (!wants_dialog) return outcome;

  // The refused command did nothing, so it must not be replayed from the journal either. A journalled
  // command that succeeded went in as the newest entry.
  if (def && def->journal && !engine.journal.empty() && engine.journal.back().id == id) engine.journal.pop_back();
  return std::unexpected(CmdError::invalid_params_with(
      id, "missing " + std::string(missing_what(id)) + ": programmatic calls never open dialogs"));
}

}  // namespace tabryn::engine
