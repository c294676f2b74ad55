// JSON-RPC framing: line to message(s), the checks every message passes, and the reply objects.
#include "tabryn/core/text.h"
#include "tabryn/jsonfmt/value_text.h"
#include "tabryn/mcp/server.h"

namespace tabryn::mcp {

namespace {
using J = nlohmann::json;
}  // namespace

// Builds the JSON-RPC success object and echoes the request id.
nlohmann::json result_reply(const nlohmann::json& id, nlohmann::json value) {
  J out = J::object();
  out["jsonrpc"] = "2.0";
  out["id"] = id;
  out["result"] = std::move(value);
  return out;
}

nlohmann::json error_reply(const nlohmann::json& id, int64_t code, std::string_view message) {
  J err = J::object();
  err["code"] = code;
  err["message"] = std::string(message);
  J out = J::object();
  out["jsonrpc"] = "2.0";
  out["id"] = id;
  out["error"] = std::move(err);
  return out;
}

// Returns the reply for one message, or nothing when no reply is due. A request needs a string
// method; a message whose method is not a string falls through to the missing-method error unless
// it carries result or error.
std::optional<nlohmann::json> check_message(McpBackend& backend, const nlohmann::json& message) {
  if (!message.is_object()) return error_reply(nullptr, -32600, "message must be an object");
  auto id_it = message.find("id");
  const bool has_id = id_it != message.end();
  auto method_it = message.find("method");
  if (method_it != message.end() && method_it->is_string()) {
    const std::string& method = method_it->get_ref<const std::string&>();
    auto params_it = message.find("params");
    const J params = params_it == message.end() ? J(nullptr) : *params_it;
    // A notification ("notifications/initialized", "notifications/cancelled", ... or any other) never
    // gets a reply; no log sink is installed, so unknown ones are dropped quietly too.
    if (!has_id) return std::nullopt;
    const J& id = *id_it;
    // A null id gets an error with a null id rather than a result.
    if (!id.is_number() && !id.is_string()) return error_reply(nullptr, -32600, "`id` must be a string or number");
    // Absent or null params are passed to handle_method as null.
    if (!params.is_null() && !params.is_object()) return error_reply(id, -32602, "`params` must be an object");
    auto r = handle_method(backend, method, params);
    if (!r) return error_reply(id, r.error().code, r.error().message);
    return result_reply(id, std::move(*r));
  }
  // A message with result or error but no method is taken as a response from the client and gets
  // no reply.
  if (message.contains("result") || message.contains("error")) return std::nullopt;  // a client's response
  return error_reply(has_id ? *id_it : J(nullptr), -32600, "missing `method`");
}

std::vector<nlohmann::json> handle_batch(McpBackend& backend, const nlohmann::json& batch) {
  std::vector<J> replies;
  // Replies keep batch order; notifications add nothing.
  for (const J& element : batch)
    if (auto r = check_message(backend, element)) replies.push_back(std::move(*r));
  return replies;
}

std::optional<std::string> handle_line(McpBackend& backend, std::string_view line) {
  std::string_view text = core::trim_white_space(line);
  if (text.empty()) return std::nullopt;
  // The size limit is checked before parsing, so an oversized line is never parsed.
  if (text.size() > kMaxMessageBytes)
    return json::to_compact_text(error_reply(nullptr, -32600, "message too large (16 MB max)"));
  auto parsed = json::parse_json(text);
  if (!parsed) return json::to_compact_text(error_reply(nullptr, -32700, "parse error: " + parsed.error().text()));
  const J& message = *parsed;
  if (message.is_array()) {
    if (message.empty()) return json::to_compact_text(error_reply(nullptr, -32600, "empty batch"));
    std::vector<J> replies = handle_batch(backend, message);
    // A batch made only of notifications produces no output line at all, just as a single
    // notification does.
    if (replies.empty()) return std::nullopt;
    J out = J::array();
    for (J& r : replies) out.push_back(std::move(r));
    return json::to_compact_text(out);
  }
  auto reply = check_message(backend, message);
  if (!reply) return std::nullopt;
  return json::to_compact_text(*reply);
}

}  // namespace tabryn::mcp
