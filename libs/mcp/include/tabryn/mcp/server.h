// The MCP server: JSON-RPC 2.0 over a pair of byte streams, one message or batch per line, answered
// one line each, strictly in order. The methods (initialize, ping, tools, resources, prompts,
// completion, logging) keep no state; all workbook state lives behind the backend.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tabryn/mcp/backend.h"

namespace tabryn::mcp {

// A trimmed message longer than this is refused.
inline constexpr size_t kMaxMessageBytes = size_t{16} << 20;
// White space around a message kept while reading; a line longer than the two together is refused
// as it arrives, without holding it whole in memory.
inline constexpr size_t kLineSlackBytes = size_t{64} << 10;

extern const std::string_view INSTRUCTIONS;
inline constexpr std::string_view kServerName = "tabryn";
inline constexpr std::string_view kServerTitle = "Tabryn";
inline constexpr std::string_view kServerVersion = "0.7.0";
inline constexpr std::string_view kProtocolVersions[] = {"2025-06-18", "2025-03-26", "2024-11-05"};

struct MethodError {
  int64_t code = 0;
  std::string message;
};

// One request's method: its result, or a code and message. `params` is null or an object.
std::expected<nlohmann::json, MethodError> handle_method(McpBackend& backend, std::string_view method,
                                                         const nlohmann::json& params);

nlohmann::json result_reply(const nlohmann::json& id, nlohmann::json value);
nlohmann::json error_reply(const nlohmann::json& id, int64_t code, std::string_view message);

// One message (any JSON value): its reply, or nothing for notifications and client responses.
std::optional<nlohmann::json> check_message(McpBackend& backend, const nlohmann::json& message);
// The replies of a batch's elements, in order, without those that give none.
std::vector<nlohmann::json> handle_batch(McpBackend& backend, const nlohmann::json& batch);
// One line already known to be UTF-8: its reply text (compact, no newline), or nothing.
std::optional<std::string> handle_line(McpBackend& backend, std::string_view line);

// Serves until the input ends (success) or a read, write or flush fails (its text). The descriptors
// are not closed.
std::expected<void, std::string> serve_fds(McpBackend& backend, int in_fd, int out_fd);
// serve_fds on standard input and output.
std::expected<void, std::string> serve_stdio(McpBackend& backend);

}  // namespace tabryn::mcp
