// `tabryn-cli send <port> <method> [json] [--token-file FILE]`: one request to the desktop program's control
// channel, carrying its token; the result is printed as pretty JSON.
#include "cli.h"
#include "cmd_mcp.h"
#include "tabryn/jsonfmt/value_text.h"
#include "tabryn/mcp/app_connection.h"

namespace tabryn::cli {

std::expected<void, std::string> cmd_send(std::span<const std::string> all_args) {
  std::vector<std::string> args;
  std::optional<std::string> token_file;
  // --token-file is pulled out wherever it appears, and its value is consumed with it; all other
  // arguments stay positional, in order.
  for (size_t i = 0; i < all_args.size(); ++i) {
    if (all_args[i] == "--token-file") {
      if (i + 1 >= all_args.size()) return std::unexpected("missing value for `--token-file`\n" + std::string(kUsage));
      token_file = all_args[++i];
    } else {
      args.push_back(all_args[i]);
    }
  }
  if (args.empty()) return std::unexpected("missing <port>\n" + std::string(kUsage));
  if (args.size() == 1) return std::unexpected("missing <method>\n" + std::string(kUsage));
  nlohmann::json params = nlohmann::json::object();
  // The optional third positional is the params JSON, and the empty object is used when it is
  // absent. Bad JSON is reported before an unexpected fourth argument.
  if (args.size() >= 3) {
    auto p = json::parse_json(args[2]);
    if (!p) return std::unexpected("bad JSON params: " + p.error().text());
    params = std::move(*p);
  }
  if (args.size() >= 4) return std::unexpected("unexpected argument `" + args[3] + "`");

  const std::string address = mcp::app_address(args[0]);
  auto conn = mcp::connect_app(address);
  // The port argument itself is the hint in the message. The token is read only once the
  // connection is made.
  if (!conn) return std::unexpected(connect_message(address, conn.error(), args[0]));
  auto token = control_token_for(args[0], token_file);
  if (!token) return std::unexpected(token.error());
  (*conn)->token = std::move(*token);
  // The second positional is the method name, sent unchanged.
  auto result = mcp::app_call(**conn, args[1], std::move(params));
  if (!result) return std::unexpected(result.error());
  write_stdout(json::to_pretty_text(*result) + "\n");
  return {};
}

}  // namespace tabryn::cli
