// The 21 tools the MCP server offers: names, titles, descriptions written for agents, effect hints and
// input schemas. Every text here is part of what clients see.
#pragma once

#include <initializer_list>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tabryn::mcp {

inline constexpr size_t kToolCount = 21;

// What a tool may do to its surroundings, as its annotations announce it.
enum class ToolEffect : uint8_t {
  ReadOnly,     // reads only
  Additive,     // adds documents, charts or a selection; replaces nothing
  Destructive,  // may overwrite cells, formats or files
};

// The tool objects in catalogue order, built afresh on every call.
nlohmann::json tool_list();

// {"annotations": {"destructiveHint", "openWorldHint": false, "readOnlyHint", "title"}, "description",
// "inputSchema", "name", "title"}.
nlohmann::json make_tool(std::string_view name, std::string_view title, std::string_view description,
                         nlohmann::json input_schema, ToolEffect effect);
// {"additionalProperties": false, "properties", "required" (only when a name is required), "type": "object"}.
nlohmann::json object_schema(nlohmann::json properties, std::initializer_list<std::string_view> required);
nlohmann::json string_property(std::string_view description);
nlohmann::json boolean_property(std::string_view description);
nlohmann::json enum_property(std::string_view description, std::initializer_list<std::string_view> values);
nlohmann::json steps_property();

}  // namespace tabryn::mcp
