// Rows for the few commands the command-line program relies on that the engine's table may not hold
// yet; the runner uses them only when the table has no row with that id.
#pragma once

#include <string_view>

namespace tabryn {
struct CommandDef;
}

namespace tabryn::cli {

// "sheet.activate", "formulas.evaluate" and "formulas.functions"; null for any other id.
const CommandDef* stand_in_command(std::string_view id);

}  // namespace tabryn::cli
