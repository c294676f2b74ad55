// The static command table: one row per command (id, texts, enabled check, run function, journal and
// undo flags), its lookup by id and the descriptions clients see.
#pragma once

#include <array>
#include <cstddef>
#include <expected>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tabryn/engine/cmd_error.h"

namespace tabryn {

class Engine;

// Success, or the reason the command cannot run now.
using EnabledFn = std::expected<void, std::string> (*)(const Engine&);
// The command itself: parameters in, a JSON reply or an error out.
using RunFn = std::expected<nlohmann::json, CmdError> (*)(Engine&, const nlohmann::json&);

// The menu path of a command, outermost first; at most kMaxDepth entries.
struct MenuPath {
  static constexpr size_t kMaxDepth = 4;
  std::array<std::string_view, kMaxDepth> items{};
  size_t count = 0;

  constexpr MenuPath() = default;
  constexpr MenuPath(std::initializer_list<std::string_view> l) {
    for (std::string_view s : l) {
      if (count < kMaxDepth) items[count++] = s;
    }
  }
  constexpr const std::string_view* begin() const { return items.data(); }
  constexpr const std::string_view* end() const { return items.data() + count; }
  constexpr size_t size() const { return count; }
  constexpr bool empty() const { return count == 0; }
};

struct CommandDef {
  std::optional<std::string_view> shortcut;  // such as "Cmd+B"; mostly absent
  std::string_view id;                       // "family.verb"; unique in the table
  std::string_view label;                    // "Add Field", "Solver…"
  MenuPath menu;
  std::string_view params;                   // synopsis for callers; never parsed
  EnabledFn enabled = nullptr;
  RunFn run = nullptr;
  bool journal = false;   // journalled when it succeeds
  bool undoable = false;  // an undo step when it replaced the active workbook
};

// A command as a client sees it at one moment.
struct CommandInfo {
  std::string id;
  std::string label;
  std::vector<std::string> menu;
  std::optional<std::string> shortcut;
  std::string params;
  bool enabled = false;
  std::optional<std::string> disabled_reason;

  // {"id", "label", "menu", "shortcut" (null when none), "params", "enabled", "disabled_reason"
  // (only when disabled)}.
  nlohmann::json to_json_value() const;
};

namespace command {

// Rows of the complete table once every family supplies its commands.
inline constexpr size_t kFullCommandCount = 341;

// The family lists joined in their fixed order, with the engine's own rows. Called once.
std::vector<CommandDef> build_registry();
// The table, built on first use (thread-safe) and never changed afterwards.
const std::vector<CommandDef>& table();
// The row with exactly this id (bytes and length; no folding, no trimming), or null.
const CommandDef* find_command(std::string_view id);
// One description per row, in order, with each enabled check run against `engine` now.
std::vector<CommandInfo> catalogue(std::span<const CommandDef> rows, const Engine& engine);

// The enabled checks.
std::expected<void, std::string> enabled_always(const Engine& engine);
std::expected<void, std::string> enabled_needs_workbook(const Engine& engine);
std::expected<void, std::string> enabled_needs_clipboard(const Engine& engine);
std::expected<void, std::string> enabled_can_undo(const Engine& engine);
std::expected<void, std::string> enabled_can_redo(const Engine& engine);

}  // namespace command
}  // namespace tabryn
