// The solver's run functions. The solver itself is not built yet; its rows are part of the table so
// clients see the command, and running it says so.
#include "cmd/families.h"

namespace tabryn::cmd::solver {

std::expected<nlohmann::json, CmdError> run(Engine&, const nlohmann::json&) {
  return std::unexpected(not_available("Solver"));
}

std::expected<nlohmann::json, CmdError> report(Engine&, const nlohmann::json&) {
  return std::unexpected(not_available("Solver Reports"));
}

}  // namespace tabryn::cmd::solver
