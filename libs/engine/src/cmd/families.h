// The command families: each supplies its rows from its own file, and the master table joins them
// in a fixed order. A family whose commands are not built yet supplies no rows.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "tabryn/engine/command.h"

namespace tabryn {

class Engine;

namespace cmd {

// A row that needs a workbook, is journalled and is one undo step: most rows of the editing families.
constexpr CommandDef workbook_row(std::optional<std::string_view> shortcut, std::string_view id, std::string_view label,
                                  MenuPath menu, std::string_view synopsis, std::span<const ParamSpec> parameters,
                                  RunFn run) {
  return {.shortcut = shortcut,
          .id = id,
          .label = label,
          .menu = menu,
          .params = synopsis,
          .parameters = parameters,
          .enabled = command::enabled_needs_workbook,
          .run = run,
          .journal = true,
          .undoable = true};
}
namespace file { std::span<const CommandDef> commands(); }
namespace edit { std::span<const CommandDef> commands(); }
namespace format { std::span<const CommandDef> commands(); }
namespace sheet { std::span<const CommandDef> commands(); }
namespace insert { std::span<const CommandDef> commands(); }
namespace data { std::span<const CommandDef> commands(); }
namespace formulas { std::span<const CommandDef> commands(); }
namespace review { std::span<const CommandDef> commands(); }
namespace view { std::span<const CommandDef> commands(); }
namespace inspect { std::span<const CommandDef> commands(); }
namespace extra { std::span<const CommandDef> commands(); }
namespace draw { std::span<const CommandDef> commands(); }
namespace spelling { std::span<const CommandDef> commands(); }
namespace pivot { std::span<const CommandDef> commands(); }
namespace slicer { std::span<const CommandDef> commands(); }
namespace whatif { std::span<const CommandDef> commands(); }
namespace solver { std::span<const CommandDef> commands(); }
// The analysis tool pack's run function; its row stands in the master table.
namespace analysis {
std::expected<nlohmann::json, CmdError> run_tool(Engine& engine, const nlohmann::json& params);
}

}  // namespace cmd

namespace print {
std::span<const CommandDef> command_table();
}  // namespace print

}  // namespace tabryn
