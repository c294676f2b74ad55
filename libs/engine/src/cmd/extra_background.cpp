// The sheet background picture and the ruler option.
#include <nlohmann/json.hpp>

#include "cmd/extra.h"

namespace tabryn::cmd::extra {

namespace {
RunResult not_built() { return std::unexpected(CmdError::message("not built yet")); }
}  // namespace

RunResult sheet_background(Engine&, const CommandDef&, const nlohmann::json&) { return not_built(); }
RunResult toggle_ruler(Engine&, const CommandDef&, const nlohmann::json&) { return not_built(); }

}  // namespace tabryn::cmd::extra
