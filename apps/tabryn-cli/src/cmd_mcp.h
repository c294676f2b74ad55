// The mcp and send subcommands: the MCP server on standard input and output, and one request to the
// desktop program's control channel.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tabryn::cli {

std::expected<void, std::string> cmd_mcp(std::span<const std::string> args);
std::expected<void, std::string> cmd_send(std::span<const std::string> args);

// "cannot connect to the Morvane Sheet app at {address}: {error} (start it with `tabryn --control {hint}`)".
// The control token for a connection: the named token file's (which must be usable), else the
// token file of the port when there is one, else the empty text (no token sent).
std::expected<std::string, std::string> control_token_for(std::string_view port_argument,
                                                          const std::optional<std::string>& token_file);

std::string connect_message(const std::string& address, const std::string& error, std::string_view port_hint);

}  // namespace tabryn::cli
