// The client of the desktop program's control channel: one compact JSON request line
// {"id","method","params"} and one reply line {"id","ok","result"|"error"} per call, over TCP to a
// loopback address. It serves the MCP server's connected mode and the `send` subcommand.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tabryn/mcp/backend.h"

namespace tabryn {

namespace mcp {
// Bounds of one exchange.
inline constexpr std::chrono::milliseconds kConnectTimeout{2000};
inline constexpr std::chrono::milliseconds kIoTimeout{30000};
// A reply line is cut here when no newline came; the cut line then fails to parse.
inline constexpr size_t kMaxReplyLine = size_t{1} << 28;
}  // namespace mcp

// A failed exchange: its text, and whether the request line may have reached the program (then it
// is never sent again: a slow command must not run twice).
struct AppIoError {
  std::string text;
  bool request_written = false;
};

class AppConnection final : public McpBackend {
 public:
  explicit AppConnection(std::string address) : address_(std::move(address)) {}
  ~AppConnection() override;
  AppConnection(const AppConnection&) = delete;
  AppConnection& operator=(const AppConnection&) = delete;

  std::expected<nlohmann::json, std::string> call(std::string_view method, nlohmann::json params) override;
  bool has_ui() const override { return true; }
  std::string describe() const override;

  const std::string& address() const noexcept { return address_; }
  bool connected() const noexcept { return fd_ >= 0; }
  uint64_t next_request_id() const noexcept { return next_id_; }
  // The id of the next request; ids only grow, also across reconnections.
  uint64_t take_request_id() noexcept { return next_id_++; }

  // (Re)connects: closes an open connection, resolves the address, refuses any address that is not
  // loopback, and connects with the connect time-out. Errors are texts.
  std::expected<void, std::string> connect();
  void close() noexcept;
  // Writes the line and a newline, then reads one reply line (connecting first when needed).
  std::expected<std::string, AppIoError> exchange(std::string_view request_line);

  // The control token sent with every request; empty sends none.
  std::string token;

  // Time-outs, shortened by tests.
  std::chrono::milliseconds connect_timeout = mcp::kConnectTimeout;
  std::chrono::milliseconds io_timeout = mcp::kIoTimeout;

 private:
  bool peer_closed() const;
  std::expected<std::string, AppIoError> read_line();

  std::string address_;
  int fd_ = -1;
  std::string buffer_;  // bytes read past the last reply line
  uint64_t next_id_ = 1;
};

namespace mcp {

// A bare port number: optional "+", decimal digits, at most 65535.
std::optional<uint16_t> parse_app_port(std::string_view argument);
// A bare port number (optional "+", decimal digits, at most 65535) becomes "127.0.0.1:" and the
// argument as typed; anything else is used unchanged as "host:port".
std::string app_address(std::string_view argument);
// A connected client, or the connection error's text.
std::expected<std::unique_ptr<AppConnection>, std::string> connect_app(const std::string& address);
// One call with the next request id. A request that could not be written is retried once on a new
// connection; a request that was written is not (its reply error surfaces). Errors: "Tabryn app at
// {} is not reachable: {}", "bad reply from app: {}", the program's own error text, "unknown error".
std::expected<nlohmann::json, std::string> app_call(AppConnection& connection, std::string_view method,
                                                    nlohmann::json params);
// The connection's describe text: "connected to the Tabryn app at {address}".
std::string app_describe(const AppConnection& connection);
// Reads a reply line's outcome: "ok" true gives "result" (null when absent); else the "error" text.
std::expected<nlohmann::json, std::string> reply_outcome(std::string_view line);

}  // namespace mcp
}  // namespace tabryn
