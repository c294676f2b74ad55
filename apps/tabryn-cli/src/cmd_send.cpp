// `tabryn-cli send <port> <method> [json]`: one request to the desktop program's control channel; the
// result is printed as pretty JSON.
#include "cli.h"
#include "cmd_mcp.h"
#include "tabryn/jsonfmt/value_text.h"
#include "tabryn/mcp/app_connection.h"

namespace tabryn::cli {

std::expected<void, std::string> cmd_send(std::span<const std::string> args) {
  if (args.empty()) return std::unexpected("missing <port>\n" + std::string(kUsage));
  if (args.size() == 1) return std::unexpected("missing <method>\n" + std::string(kUsage));
  nlohmann::json params = nlohmann::json::object();
  if (args.size() >= 3) {
    auto p = json::parse_json(args[2]);
    if (!p) return std::unexpected("bad JSON params: " + p.error().text());
    params = std::move(*p);
  }
  if (args.size() >= 4) return std::unexpected("unexpected argument `" + args[3] + "`");

  const std::string address = mcp::app_address(args[0]);
  auto conn = mcp::connect_app(address);
  if (!conn) return std::unexpected(connect_message(address, conn.error(), args[0]));
  auto result = mcp::app_call(**conn, args[1], std::move(params));
  if (!result) return std::unexpected(result.error());
  write_stdout(json::to_pretty_text(*result) + "\n");
  return {};
}

}  // namespace tabryn::cli
