// The in-process backend: the control channel's method names answered by an engine in this process.
#include <string>
#include <utility>

#include "tabryn/core/text.h"
#include "tabryn/engine/command.h"
#include "tabryn/engine/programmatic.h"
#include "tabryn/mcp/backend.h"
#include "tabryn/mcp/command_list.h"

namespace tabryn {

namespace {
// Appended to the method name in the error for UI methods.
constexpr std::string_view kNoUi =
    ": no UI in headless mode: start the app with `tabryn --control 7979` and run the MCP server with "
    "`tabryn-cli mcp --connect 7979`";
}  // namespace

std::expected<nlohmann::json, std::string> HeadlessBackend::call(std::string_view method, nlohmann::json params) {
  return mcp::headless_call(*engine_, method, std::move(params));
}

std::string HeadlessBackend::describe() const { return mcp::headless_describe(); }

namespace mcp {

std::string headless_describe() { return "headless (in-process engine, no window)"; }

std::expected<nlohmann::json, std::string> headless_run(Engine& engine, std::string_view id, nlohmann::json params) {
  auto r = engine::run_programmatic(engine, id, std::move(params));
  if (!r) return std::unexpected(r.error().text());
  // Engine errors come back as their text only.
  return std::move(*r);
}

nlohmann::json journal_entries(const Engine& engine) {
  nlohmann::json out = nlohmann::json::array();
  // Each journal entry becomes {"command": id, "params": params}, in journal order.
  for (const JournalEntry& e : engine.journal) {
    nlohmann::json item = nlohmann::json::object();
    item["command"] = e.id;
    item["params"] = e.params;
    out.push_back(std::move(item));
  }
  return out;
}

std::expected<nlohmann::json, std::string> headless_call(Engine& engine, std::string_view method,
                                                         nlohmann::json params) {
  // Null params are treated as an empty object, so a command called without params still gets an
  // object.
  if (params.is_null()) params = nlohmann::json::object();
  if (method == "engine.commands") {
    std::optional<std::string> search;
    if (params.is_object()) {
      auto it = params.find("search");
      // The search text is lowercased in ASCII before filtering. A non-string search is ignored,
      // and all commands are listed.
      if (it != params.end() && it->is_string()) search = core::ascii_lower(it->get_ref<const std::string&>());
    }
    return command_list(engine, search);
  }
  if (method == "engine.execute") {
    if (!params.is_object()) return std::unexpected(std::string("engine.execute: missing `command`"));
    auto command = params.find("command");
    if (command == params.end() || !command->is_string())
      return std::unexpected(std::string("engine.execute: missing `command`"));
    std::string id = command->get<std::string>();
    nlohmann::json inner = nlohmann::json::object();
    if (auto it = params.find("params"); it != params.end()) {
      // params may be absent or null, which gives an empty object, or it may be an object;
      // anything else is refused.
      if (!it->is_null() && !it->is_object())
        return std::unexpected("engine.execute: `params` of `" + id + "` must be an object");
      inner = std::move(*it);
    }
    return headless_run(engine, id, std::move(inner));
  }
  if (method == "engine.journal") return journal_entries(engine);
  if (method == "ping") return nlohmann::json("pong");
  if (method.starts_with("ui.") || method.starts_with("app.screenshot"))
    return std::unexpected(std::string(method) + std::string(kNoUi));
  // The fixed method names are tried first. Otherwise a name that is a command id runs that
  // command with the whole params, e.g. method "home.bold" with {"range":"A1","on":true}.
  if (command::find_command(method) != nullptr) return headless_run(engine, method, std::move(params));
  return std::unexpected("unknown method `" + std::string(method) + "`");
}

}  // namespace mcp
}  // namespace tabryn
