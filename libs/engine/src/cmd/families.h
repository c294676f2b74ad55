// The command families: each supplies its rows from its own file, and the master table joins them
// in a fixed order. A family whose commands are not built yet supplies no rows.
#pragma once

#include <span>

#include "tabryn/engine/command.h"

namespace tabryn {

class Engine;

namespace cmd {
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
