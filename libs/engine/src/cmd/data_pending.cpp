// Data commands whose run functions are still to come: each fails with a sentence until its own file
// replaces it here.
#include <nlohmann/json.hpp>

#include "cmd/data_commands.h"

namespace tabryn::cmd::data {

// AutoFilter and validation.

// Sorting, duplicates, text to columns, outline and subtotals.
RunResult sort_ascending(Engine&, const CommandDef& d, const nlohmann::json&) { return std::unexpected(CmdError::internal(d.id, "not built yet")); }
// Each run function here ignores the engine and its parameters and fails with an internal error
// built from its CommandDef's id. The message therefore names whichever command was invoked, and
// the function itself writes nothing to the workbook.
RunResult sort_descending(Engine&, const CommandDef& d, const nlohmann::json&) { return std::unexpected(CmdError::internal(d.id, "not built yet")); }
// The result is always the unexpected branch of RunResult; none of these functions produces a JSON
// value for the caller.
RunResult sort(Engine&, const CommandDef& d, const nlohmann::json&) { return std::unexpected(CmdError::internal(d.id, "not built yet")); }
RunResult remove_duplicates(Engine&, const CommandDef& d, const nlohmann::json&) { return std::unexpected(CmdError::internal(d.id, "not built yet")); }
RunResult text_to_columns(Engine&, const CommandDef& d, const nlohmann::json&) { return std::unexpected(CmdError::internal(d.id, "not built yet")); }
RunResult group(Engine&, const CommandDef& d, const nlohmann::json&) { return std::unexpected(CmdError::internal(d.id, "not built yet")); }
RunResult ungroup(Engine&, const CommandDef& d, const nlohmann::json&) { return std::unexpected(CmdError::internal(d.id, "not built yet")); }
RunResult hide_detail(Engine&, const CommandDef& d, const nlohmann::json&) { return std::unexpected(CmdError::internal(d.id, "not built yet")); }
RunResult show_detail(Engine&, const CommandDef& d, const nlohmann::json&) { return std::unexpected(CmdError::internal(d.id, "not built yet")); }
RunResult show_levels(Engine&, const CommandDef& d, const nlohmann::json&) { return std::unexpected(CmdError::internal(d.id, "not built yet")); }
RunResult subtotal(Engine&, const CommandDef& d, const nlohmann::json&) { return std::unexpected(CmdError::internal(d.id, "not built yet")); }

}  // namespace tabryn::cmd::data
