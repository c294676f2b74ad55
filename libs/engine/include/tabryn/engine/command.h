// The static command table: one row per command (id, texts, declared parameters, enabled check, run
// function, journal and undo flags), its lookup by id and the descriptions clients see.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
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
struct CommandDef;

// Success, or the reason the command cannot run now.
using EnabledFn = std::expected<void, std::string> (*)(const Engine&);
// The command itself: its own row (for its id and texts), parameters in, a JSON reply or an error out.
using RunFn = std::expected<nlohmann::json, CmdError> (*)(Engine&, const CommandDef&, const nlohmann::json&);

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

// What a declared parameter holds. A required parameter is checked against its kind before the run
// function runs: text, cell and range need a JSON string; number any JSON number; integer a
// non-negative whole JSON integer; bool true or false; sheet a string or a non-negative integer;
// array and object their JSON kinds; any whatever is not null.
enum class ParamKind : uint8_t { Text, Number, Integer, Bool, Cell, Range, Sheet, Array, Object, Any };

// One parameter of a command as callers see it. Optional parameters are described, not checked:
// a value of another kind reads as absent, as the shared parameter readers have it, and the run
// function makes its own command-specific checks.
struct ParamSpec {
  std::string_view name{};
  ParamKind kind = ParamKind::Any;
  bool required = false;
  std::string_view default_text{};  // what an absent optional parameter means ("1", "the selection")
  std::string_view note{};          // a few words more; also closes the "missing" message in brackets
};

struct CommandDef {
  std::optional<std::string_view> shortcut{};  // such as "Cmd+B"; mostly absent
  std::string_view id{};                       // "family.verb"; unique in the table
  std::string_view label{};                    // "Add Field", "Solver…"
  MenuPath menu{};
  std::string_view params{};                   // synopsis for callers; never parsed
  std::span<const ParamSpec> parameters{};     // declared parameters, checked before `run`
  EnabledFn enabled = nullptr;
  RunFn run = nullptr;                         // null only for a row that is not built
  bool journal = false;                        // journalled when it succeeds
  bool undoable = false;                       // an undo step when it replaced the active workbook
  std::string_view not_built{};                // non-empty: listed but not built yet, and why it is
                                               // disabled
};

// A command as a client sees it at one moment.
struct CommandInfo {
  std::string id;
  std::string label;
  std::vector<std::string> menu;
  std::optional<std::string> shortcut;
  std::string params;
  std::span<const ParamSpec> parameters;  // the row's declared parameters (static)
  bool enabled = false;
  std::optional<std::string> disabled_reason;

  // {"id", "label", "menu", "shortcut" (null when none), "params", "parameters" (the declared ones,
  // see parameters_json), "enabled", "disabled_reason" (only when disabled)}.
  nlohmann::json to_json_value() const;
};

namespace command {

// The family lists joined in their fixed order, with the engine's own rows. Called once.
std::vector<CommandDef> build_registry();
// The table, built on first use (thread-safe) and never changed afterwards.
const std::vector<CommandDef>& table();
// The row with exactly this id (bytes and length; no folding, no trimming), or null.
const CommandDef* find_command(std::string_view id);
// One description per row, in order, with each enabled check run against `engine` now.
std::vector<CommandInfo> catalogue(std::span<const CommandDef> rows, const Engine& engine);

// The name callers see for a parameter kind: "text", "number", "integer", "bool", "cell", "range",
// "sheet", "array", "object", "any".
std::string_view param_kind_name(ParamKind kind);
// The declared parameters as JSON: [{"name", "kind", "required", "default" (when given), "note"
// (when given)}], in declaration order.
nlohmann::json parameters_json(std::span<const ParamSpec> parameters);
// The declared parameters on one line: "name: kind" for required ones, "name?: kind" for optional
// ones, then " = default" and " (note)" when given, joined by ", "; empty for none.
std::string parameters_text(std::span<const ParamSpec> parameters);
// The check made before a row's run function: every required parameter present (not null) and of
// its kind, else InvalidParams with the command id and "missing `{name}`" (with " ({note})" when the
// parameter has a note). Parameters that are not an object hold no members.
std::expected<void, CmdError> check_params(const CommandDef& row, const nlohmann::json& params);

// The enabled checks.
std::expected<void, std::string> enabled_always(const Engine& engine);
std::expected<void, std::string> enabled_needs_workbook(const Engine& engine);
std::expected<void, std::string> enabled_needs_clipboard(const Engine& engine);
std::expected<void, std::string> enabled_can_undo(const Engine& engine);
std::expected<void, std::string> enabled_can_redo(const Engine& engine);

}  // namespace command
}  // namespace tabryn
