// Scripts: named lists of engine commands kept in the workbook's "_tb_scripts" store, replayed
// through the engine as a front end would send them, and made by hand or by recording the journal.
// Scripts only ever run engine commands: nothing reaches a shell or an interpreter, nothing runs when
// a workbook opens, and a VBA project kept from a file is listed but never run.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cmd/extra.h"
#include "tabryn/engine/command.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/ops/hidden_names.h"
#include "tabryn/engine/ops/hidden_store.h"
#include "tabryn/engine/params.h"

namespace tabryn::cmd::extra {

namespace {

// Elements of a script that one run looks at.
constexpr size_t kMaxScriptSteps = 100000;
constexpr std::string_view kAutomationPrefix = "automate.";

// Script commands never run, record, make or delete scripts.
bool is_automation_id(std::string_view id) { return id.starts_with(kAutomationPrefix); }

nlohmann::json scripts_of(const std::vector<DefinedName>& names) {
  nlohmann::json s = store::read_hidden_store(names, kScriptsStoreName);
  return s.is_object() ? s : nlohmann::json::object();
}

// The command id of a step: its "command" text, or the empty id (which no command has).
const nlohmann::json* step_command(const nlohmann::json& step) {
  return step.is_object() ? params::get(step, "command") : nullptr;
}

// A step whose parameters name a file; such a step could read or write anywhere the user can.
std::optional<std::string> step_file(const nlohmann::json& step) {
  const nlohmann::json* p = step.is_object() ? params::get(step, "params") : nullptr;
  if (!p) return std::nullopt;
  std::optional<std::string> path = params::get_str(*p, "path");
  if (path && path->empty()) return std::nullopt;
  return path;
}

}  // namespace

RunResult new_script(Engine& engine, const CommandDef& def, const nlohmann::json& p) {
  const std::optional<std::string> name = params::get_str(p, "name");
  if (!name) return std::unexpected(CmdError::invalid_params(def.id, "missing `name`"));
  nlohmann::json steps = nlohmann::json::array();
  if (const nlohmann::json* given = params::get(p, "commands")) {
    if (!given->is_array()) return std::unexpected(CmdError::invalid_params(def.id, "`commands` must be an array"));
    steps = *given;
  }
  auto done = engine.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
    nlohmann::json scripts = scripts_of(tx.book.names);
    scripts[*name] = std::move(steps);
    store::write_hidden_store(tx.book, kScriptsStoreName, scripts);
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return nlohmann::json{{"name", *name}};
}

RunResult delete_script(Engine& engine, const CommandDef& def, const nlohmann::json& p) {
  const std::optional<std::string> name = params::get_str(p, "name");
  if (!name) return std::unexpected(CmdError::invalid_params(def.id, "missing `name`"));
  auto done = engine.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
    nlohmann::json scripts = scripts_of(tx.book.names);
    scripts.erase(*name);
    store::write_hidden_store(tx.book, kScriptsStoreName, scripts);
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return nlohmann::json(nullptr);
}

RunResult all_scripts(Engine& engine, const CommandDef&, const nlohmann::json&) {
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  nlohmann::json out = nlohmann::json::array();
  const nlohmann::json scripts = scripts_of(doc->book->names);
  for (const auto& [name, steps] : scripts.items()) {
    out.push_back({{"name", name}, {"steps", steps.is_array() ? steps.size() : 0}});
  }
  if (doc->book->vba_project) {
    out.push_back({{"name", "(VBA)"},
                   {"steps", 0},
                   {"kind", "vba"},
                   {"size", doc->book->vba_project->size()},
                   {"executed", false}});
  }
  return out;
}

RunResult run_script(Engine& engine, const CommandDef& def, const nlohmann::json& p) {
  const std::optional<std::string> name = params::get_str(p, "name");
  if (!name) return std::unexpected(CmdError::invalid_params(def.id, "missing `name`"));
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  nlohmann::json scripts = scripts_of(doc->book->names);
  auto found = scripts.find(*name);
  if (found == scripts.end() || !found->is_array()) {
    return std::unexpected(CmdError::invalid_params(def.id, "no such script"));
  }
  // A copy: steps that change the store do not change the run.
  const nlohmann::json steps = std::move(*found);
  const size_t count = std::min(steps.size(), kMaxScriptSteps);

  // A script can come inside a workbook someone sent, so no step touches a file unless the caller
  // allows it; the whole script is checked before its first step runs.
  if (params::get_bool(p, "allowFiles") != true) {
    for (size_t i = 0; i < count; ++i) {
      const nlohmann::json* command = step_command(steps[i]);
      if (command && command->is_string() && is_automation_id(command->get_ref<const std::string&>())) continue;
      if (auto path = step_file(steps[i])) {
        const std::string id = command && command->is_string() ? command->get<std::string>() : std::string();
        return std::unexpected(CmdError::message(fmt::format(
            "Step {} ({}) of the script uses the file `{}`; run it with allowFiles: true to allow that.", i + 1, id,
            *path)));
      }
    }
  }

  // The steps run nested, so the script is one journal entry and one undo step, and a failing step
  // rolls the whole script back. Steps that ran are journalled before the script itself, so a
  // recording made meanwhile holds them.
  std::vector<std::pair<std::string, const nlohmann::json*>> ran;
  for (size_t i = 0; i < count; ++i) {
    const nlohmann::json& step = steps[i];
    const nlohmann::json* command = step_command(step);
    std::string id;
    if (command && command->is_string()) {
      id = command->get<std::string>();
      if (is_automation_id(id)) continue;
    }
    const nlohmann::json* given = step.is_object() ? params::get(step, "params") : nullptr;
    auto r = engine.run_command(id, given ? *given : nlohmann::json(nullptr));
    if (!r) return std::unexpected(std::move(r.error()));
    ran.emplace_back(std::move(id), given);
  }
  if (engine.run_depth() <= 1) {
    for (const auto& [id, given] : ran) {
      const CommandDef* row = command::find_command(id);
      if (!row || !row->journal) continue;
      engine.append_journal(id, given && !given->is_null() ? *given : nlohmann::json::object());
    }
  }
  return nlohmann::json{{"ran", ran.size()}};
}

RunResult record_actions(Engine& engine, const CommandDef&, const nlohmann::json& p) {
  const bool stop = params::get_bool(p, "stop") == true;
  const uint64_t now = engine.journal_dropped + engine.journal.size();
  if (!engine.recording) {
    if (stop) return nlohmann::json{{"recording", false}};
    engine.recording = now;
    return nlohmann::json{{"recording", true}};
  }
  const uint64_t start = *engine.recording;
  engine.recording.reset();
  // The start is an entry number of the engine's life, so entries dropped from the front of the
  // journal meanwhile move nothing; those dropped are lost to the recording.
  const uint64_t first = std::max(start, engine.journal_dropped) - engine.journal_dropped;
  nlohmann::json steps = nlohmann::json::array();
  for (size_t i = static_cast<size_t>(std::min<uint64_t>(first, engine.journal.size())); i < engine.journal.size();
       ++i) {
    const JournalEntry& entry = engine.journal[i];
    if (is_automation_id(entry.id)) continue;
    steps.push_back({{"command", entry.id}, {"params", entry.params}});
  }
  const size_t count = steps.size();
  std::string name = params::get_str(p, "name").value_or(fmt::format("Script {}", start));
  auto saved = engine.run_command("automate.newScript", nlohmann::json{{"name", name}, {"commands", std::move(steps)}});
  if (!saved) return std::unexpected(std::move(saved.error()));
  return nlohmann::json{{"recording", false}, {"saved", std::move(name)}, {"steps", count}};
}

}  // namespace tabryn::cmd::extra
