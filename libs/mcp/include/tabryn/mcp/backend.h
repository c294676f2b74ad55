// What the MCP server works through: a backend that answers the control channel's method names
// ("engine.commands", "engine.execute", "engine.journal", "document.inspect", "sheet.read",
// "cell.get" and any engine command id) with a JSON result or an error text. Two implementations:
// an engine inside this process (here) and a connection to the desktop program (app_connection.h).
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "tabryn/engine/engine.h"
#include "tabryn/engine/programmatic.h"

namespace tabryn {

class McpBackend {
 public:
  virtual ~McpBackend() = default;
  // Runs one method; every failure is an error text.
  virtual std::expected<nlohmann::json, std::string> call(std::string_view method, nlohmann::json params) = 0;
  // Whether a desktop window stands behind the backend.
  virtual bool has_ui() const = 0;
  // One line saying what the backend is, shown in the server's instructions.
  virtual std::string describe() const = 0;
};

// The in-process backend: it owns an engine for the life of the server, so documents, undo history
// and journal persist across calls.
class HeadlessBackend final : public McpBackend {
 public:
  // A backend over a fresh engine with no document, or over the engine given.
  HeadlessBackend() : engine_(std::make_unique<Engine>()) {}
  explicit HeadlessBackend(std::unique_ptr<Engine> engine)
      : engine_(engine ? std::move(engine) : std::make_unique<Engine>()) {}
  std::expected<nlohmann::json, std::string> call(std::string_view method, nlohmann::json params) override;
  bool has_ui() const override { return false; }
  std::string describe() const override;

  Engine& engine() noexcept { return *engine_; }

 private:
  std::unique_ptr<Engine> engine_;  // never null
};

namespace mcp {

// The in-process backend's call: the methods listed at the top of this file, "ping" ("pong"), a
// refusal for "ui." and "app.screenshot" methods, then any command id; else "unknown method `{}`".
std::expected<nlohmann::json, std::string> headless_call(Engine& engine, std::string_view method,
                                                         nlohmann::json params);
// engine::run_programmatic (a program has no window for dialogs) with the error as its display text.
std::expected<nlohmann::json, std::string> headless_run(Engine& engine, std::string_view id, nlohmann::json params);
// The journal as [{"command", "params"}], oldest first.
nlohmann::json journal_entries(const Engine& engine);
std::string headless_describe();

}  // namespace mcp
}  // namespace tabryn
