// Running one tool on a backend once its arguments have passed the check. A tool that fails answers
// with a result whose error flag is set and whose text begins with the tool's name, never with a
// protocol error, so the agent reads the failure and can correct itself.
#pragma once

#include <expected>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tabryn/mcp/backend.h"

namespace tabryn::mcp {

struct ToolResult {
  std::vector<nlohmann::json> content;  // {"type": "text", "text": ...} items
  bool is_error = false;

  // {"content": [...], "isError": bool}.
  nlohmann::json to_json() const;
};

// Runs the tool; every failure is inside the result.
ToolResult call_tool(McpBackend& backend, std::string_view tool, const nlohmann::json& arguments);

// Calls the backend method "engine.execute" with {"command": id, "params": params}.
std::expected<nlohmann::json, std::string> run_engine_command(McpBackend& backend, std::string_view id,
                                                              nlohmann::json params);
// The named arguments that are present and not null, copied in a new object.
nlohmann::json pick_args(const nlohmann::json& arguments, std::initializer_list<std::string_view> names);
// The value written as pretty JSON, not an error.
ToolResult value_result(const nlohmann::json& value);
// A text result with the error flag set.
ToolResult error_result(std::string text);

// format_range: up to eleven home.* commands in a fixed order, stopping at the first that fails.
std::expected<nlohmann::json, std::string> format_range(McpBackend& backend, const nlohmann::json& arguments);
// sort_range: short keys ("B", "B desc") and key objects turned into "data.sort" keys.
std::expected<nlohmann::json, std::string> sort_keys(McpBackend& backend, const nlohmann::json& arguments);

}  // namespace tabryn::mcp
