// Programmatic command running: no window stands behind these calls, so a command that would wait
// for a file dialog must fail instead of quietly doing nothing.
#include "runner.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "stand_ins.h"
#include "tabryn/engine/command.h"
#include "tabryn/engine/engine.h"

namespace tabryn::engine {

namespace {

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
  if (!def) def = cli::stand_in_command(id);
  auto outcome = def ? engine.run_row(*def, std::move(params)) : engine.run_command(id, std::move(params));
  std::vector<UiRequest> requests = std::exchange(engine.ui_requests, {});
  if (!outcome) return outcome;

  bool wants_dialog = false;
  for (const UiRequest& r : requests) {
    if (r.name == "saveAs" || r.name == "open") {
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

namespace tabryn::cli {

std::expected<nlohmann::json, std::string> run_command(Engine& engine, std::string_view id, nlohmann::json params) {
  auto r = engine::run_programmatic(engine, id, std::move(params));
  if (!r) return std::unexpected(r.error().text());
  if (id == "file.open" && r->is_object()) {
    auto w = r->find("warnings");
    if (w != r->end() && w->is_array()) {
      for (const auto& s : *w) {
        if (!s.is_string()) continue;
        std::string line = "Warning: " + s.get<std::string>() + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
      }
    }
  }
  return std::move(*r);
}

}  // namespace tabryn::cli
