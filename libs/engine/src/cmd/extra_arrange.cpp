// Arranging sheet objects: stacking order, alignment, grouping and rotation.
#include <nlohmann/json.hpp>

#include "cmd/extra.h"

namespace tabryn::cmd::extra {

namespace {
// Each arrange command below returns this one error, so a caller gets a failed run and the sheet
// is left unchanged.
RunResult not_built() { return std::unexpected(CmdError::message("not built yet")); }
}  // namespace

// The six handlers ignore the engine, the command definition and the parameters, so no input
// reaches the sheet and the reply is always the error from not_built.
RunResult bring_forward(Engine&, const CommandDef&, const nlohmann::json&) { return not_built(); }
RunResult send_backward(Engine&, const CommandDef&, const nlohmann::json&) { return not_built(); }
RunResult selection_pane(Engine&, const CommandDef&, const nlohmann::json&) { return not_built(); }
RunResult align_objects(Engine&, const CommandDef&, const nlohmann::json&) { return not_built(); }
RunResult group_objects(Engine&, const CommandDef&, const nlohmann::json&) { return not_built(); }
RunResult rotate_shape(Engine&, const CommandDef&, const nlohmann::json&) { return not_built(); }

}  // namespace tabryn::cmd::extra
