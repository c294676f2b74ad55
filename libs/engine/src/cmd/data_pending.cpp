// Data commands whose run functions are still to come: each fails with a sentence until its own file
// replaces it here.
#include <nlohmann/json.hpp>

#include "cmd/data_commands.h"

namespace tabryn::cmd::data {

// AutoFilter and validation.
RunResult filter(Engine&, const CommandDef& d, const nlohmann::json&) { return std::unexpected(CmdError::internal(d.id, "not built yet")); }
RunResult filter_by(Engine&, const CommandDef& d, const nlohmann::json&) { return std::unexpected(CmdError::internal(d.id, "not built yet")); }
RunResult clear_filter(Engine&, const CommandDef& d, const nlohmann::json&) { return std::unexpected(CmdError::internal(d.id, "not built yet")); }
RunResult reapply(Engine&, const CommandDef& d, const nlohmann::json&) { return std::unexpected(CmdError::internal(d.id, "not built yet")); }
RunResult validation(Engine&, const CommandDef& d, const nlohmann::json&) { return std::unexpected(CmdError::internal(d.id, "not built yet")); }
RunResult validate(Engine&, const CommandDef& d, const nlohmann::json&) { return std::unexpected(CmdError::internal(d.id, "not built yet")); }
RunResult circle_invalid(Engine&, const CommandDef& d, const nlohmann::json&) { return std::unexpected(CmdError::internal(d.id, "not built yet")); }

// Sorting, duplicates, text to columns, outline and subtotals.
RunResult sort_ascending(Engine&, const CommandDef& d, const nlohmann::json&) { return std::unexpected(CmdError::internal(d.id, "not built yet")); }
RunResult sort_descending(Engine&, const CommandDef& d, const nlohmann::json&) { return std::unexpected(CmdError::internal(d.id, "not built yet")); }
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
