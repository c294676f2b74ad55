// The analysis tools' run function. Not built yet; running it says so.
#include "cmd/families.h"

namespace tabryn::cmd::analysis {

std::expected<nlohmann::json, CmdError> run_tool(Engine&, const nlohmann::json&) {
  return std::unexpected(not_available("Data Analysis"));
}

}  // namespace tabryn::cmd::analysis
