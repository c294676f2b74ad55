// The forecast sheet's run function. Not built yet; running it says so.
#include "cmd/families.h"

namespace tabryn::cmd::forecast {

std::expected<nlohmann::json, CmdError> forecast_sheet(Engine&, const nlohmann::json&) {
  return std::unexpected(not_available("Forecast Sheet"));
}

}  // namespace tabryn::cmd::forecast
