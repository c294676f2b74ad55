// `tabryn-cli mcp`: choose a backend (the desktop program, a file, a sample or a blank workbook),
// announce it on standard error and serve MCP until standard input ends.
#include <cstdio>
#include <memory>

#include "cli.h"
#include "cmd_mcp.h"
#include "runner.h"
#include "tabryn/engine/engine.h"
#include "tabryn/mcp/app_connection.h"
#include "tabryn/mcp/backend.h"
#include "tabryn/mcp/control_token.h"
#include "tabryn/mcp/server.h"

namespace tabryn::cli {

std::string connect_message(const std::string& address, const std::string& error, std::string_view port_hint) {
  return "cannot connect to the Morvane Sheet app at " + address + ": " + error + " (start it with `tabryn --control " +
         std::string(port_hint) + "`)";
}

std::expected<std::string, std::string> control_token_for(std::string_view port_argument,
                                                          const std::optional<std::string>& token_file) {
  // A named token file must be usable; without one, the port's own file is used when it is there
  // (a program that checks no token answers all the same).
  if (token_file) return control_token::read_token_file(*token_file);
  if (auto port = mcp::parse_app_port(port_argument))
    if (auto t = control_token::read_token_for_port(*port)) return *t;
  return std::string();
}

std::expected<void, std::string> cmd_mcp(std::span<const std::string> args) {
  static constexpr std::string_view kValues[] = {"connect", "in", "sample", "token-file"};
  auto parsed = parse_args(args, kValues, {});
  if (!parsed) return std::unexpected(parsed.error());
  if (!parsed->positionals.empty()) return std::unexpected("unexpected argument `" + parsed->positionals[0] + "`");

  std::unique_ptr<McpBackend> backend;
  if (auto port = parsed->value("connect")) {
    std::string address = mcp::app_address(*port);
    auto conn = mcp::connect_app(address);
    if (!conn) return std::unexpected(connect_message(address, conn.error(), "PORT"));
    auto token = control_token_for(*port, parsed->value("token-file"));
    if (!token) return std::unexpected(token.error());
    (*conn)->token = std::move(*token);
    backend = std::move(*conn);
  } else {
    auto engine = std::make_unique<Engine>();
    if (auto in = parsed->value("in")) {
      nlohmann::json params = nlohmann::json::object();
      params["path"] = *in;
      if (auto r = run_command(*engine, "file.open", std::move(params)); !r) return std::unexpected(r.error());
    } else if (auto sample = parsed->value("sample")) {
      nlohmann::json params = nlohmann::json::object();
      params["sample"] = *sample;
      if (auto r = run_command(*engine, "file.new", std::move(params)); !r) return std::unexpected(r.error());
    } else {
      engine->new_workbook();
    }
    backend = std::make_unique<HeadlessBackend>(std::move(engine));
  }

  std::fprintf(stderr, "tabryn-cli: MCP server on stdio (%s)\n", backend->describe().c_str());
  std::fflush(stderr);
  auto served = mcp::serve_stdio(*backend);
  if (!served) return std::unexpected(served.error());
  return {};
}

}  // namespace tabryn::cli
