// Checkbox cells: inserting them over a range and ticking one.
#include <nlohmann/json.hpp>

#include "cmd/extra.h"

namespace tabryn::cmd::extra {

namespace {
RunResult not_built() { return std::unexpected(CmdError::message("not built yet")); }
}  // namespace

RunResult insert_checkbox(Engine&, const CommandDef&, const nlohmann::json&) { return not_built(); }
RunResult toggle_checkbox(Engine&, const CommandDef&, const nlohmann::json&) { return not_built(); }

}  // namespace tabryn::cmd::extra
