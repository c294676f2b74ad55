// The check every "tools/call" passes before its tool runs: the tool exists and its arguments fit the
// input schema. Only the keywords "type", "enum", "oneOf", "items", "required" and "properties" are
// read; bounds ("minimum", "maximum", "minItems") are advice to the client and the engine checks them.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tabryn::mcp {

// Success, or the first failure as one sentence: "unknown tool `{}`", "{}: missing required argument
// `{}`", "{}: unknown argument `{}`", "{}: argument `{}` must be of type {}", "{}: `{}` must be one of
// {}", "{}: argument `{}` does not match the schema: {}". Arguments are tested in ascending name
// order after the required ones.
std::expected<void, std::string> check_arguments(std::string_view tool, const nlohmann::json& arguments);
// Whether the value fits the schema (a schema that is not an object fits everything).
bool schema_matches(const nlohmann::json& schema, const nlohmann::json& value);
// "null", "boolean", "number", "integer" (held as an integer), "string", "array", "object"; any other
// name admits every value.
bool type_matches(std::string_view type, const nlohmann::json& value);
// Equality of kind and content: 1 and 1.0 differ.
bool json_equal(const nlohmann::json& a, const nlohmann::json& b);

}  // namespace tabryn::mcp
