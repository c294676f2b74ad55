// The protocol methods: the server's self-description, the tools, the three resources, and the
// prompt, completion and logging methods answered with fixed results.
#include <array>

#include "tabryn/jsonfmt/value_text.h"
#include "tabryn/mcp/arg_check.h"
#include "tabryn/mcp/server.h"
#include "tabryn/mcp/tool_calls.h"
#include "tabryn/mcp/tool_catalogue.h"

namespace tabryn::mcp {

// Sent as the `instructions` field of the initialize reply, where initialize appends " Backend: "
// and the backend's own describe() text. A client therefore learns the command/tool flow before it
// lists any tools. The tool names here should stay in step with tool_list and run_tool.
const std::string_view INSTRUCTIONS =
    "Tabryn is a spreadsheet app. Cells use A1 notation (\"B2\", \"A1:D10\", \"Sheet2!A1:B3\"). Every action is a "
    "command: find ids and parameters with list_commands and run any of them with execute_command. Convenience "
    "tools cover the common flow: write_range / set_cell to enter values and formulas (strings starting with = are "
    "formulas), read_range / get_cell to read computed values back, format_range, create_table, insert_chart, "
    "sort_range, filter, evaluate_formula (try a formula without changing the sheet), undo / redo, open_workbook / "
    "save_workbook. inspect_workbook summarizes sheets, used ranges, tables, charts and names. list_functions lists "
    "the worksheet functions.";

namespace {
using J = nlohmann::json;
using Result = std::expected<J, MethodError>;

// One readable resource. `method` is the backend method that resources_read calls to fill the
// resource's text. The other four fields are copied verbatim into each resources/list entry.
struct Resource {
  std::string_view uri, name, title, description, method;
};

// Both resources/list and resources/read use this table, so every URI that is listed can also be
// read. The workbook and commands entries call their backend method with an empty object. The
// functions entry goes through engine.execute, so resources_read wraps it as the
// formulas.functions command.
constexpr std::array<Resource, 3> kResources{{
    {"tabryn://workbook", "workbook", "Active workbook",
     "Sheets, used ranges, tables, charts, names, selection and undo history of the active workbook "
     "(document.inspect)",
     "document.inspect"},
    {"tabryn://commands", "commands", "Commands",
     "Every command: id, label, ribbon path, shortcut, params, enabled (engine.commands)", "engine.commands"},
    {"tabryn://functions", "functions", "Worksheet functions",
     "Every worksheet function: name, category, signature, description (formulas.functions)", "engine.execute"},
}};

// Error codes used in this file: -32602 for bad params, -32601 for an unknown method, -32603 for a
// failed backend call, and -32002 for an unknown resource URI.
MethodError error(int64_t code, std::string message) { return MethodError{code, std::move(message)}; }

// Yields null both when `params` is not an object (for example null or an array) and when the key
// is absent, so callers check one condition. The pointer aims into `params` and is valid only
// while `params` lives.
const J* member(const J& params, std::string_view key) {
  if (!params.is_object()) return nullptr;
  auto it = params.find(key);
  return it == params.end() ? nullptr : &*it;
}

// Version negotiation: the client's protocolVersion is echoed back only if it equals one of
// kProtocolVersions. Otherwise, including when it is missing or not a string, the reply carries
// kProtocolVersions[0].
J initialize(McpBackend& backend, const J& params) {
  std::string_view version = kProtocolVersions[0];
  if (const J* v = member(params, "protocolVersion"); v && v->is_string()) {
    for (std::string_view known : kProtocolVersions)
      if (v->get_ref<const std::string&>() == known) version = known;
  }
  // Every listChanged flag is false and resource subscribe is false: the tool list is built the
  // same way on each call and no update notifications are sent.
  J capabilities = J::object();
  capabilities["tools"] = J{{"listChanged", false}};
  capabilities["resources"] = J{{"subscribe", false}, {"listChanged", false}};
  capabilities["prompts"] = J{{"listChanged", false}};
  J info = J::object();
  info["name"] = std::string(kServerName);
  info["title"] = std::string(kServerTitle);
  info["version"] = std::string(kServerVersion);
  J out = J::object();
  out["protocolVersion"] = std::string(version);
  out["capabilities"] = std::move(capabilities);
  out["serverInfo"] = std::move(info);
  out["instructions"] = std::string(INSTRUCTIONS) + " Backend: " + backend.describe() + ".";
  return out;
}

// Argument errors (missing name, non-object arguments, a failed check_arguments) become protocol
// errors with -32602. A tool that runs and fails still returns a normal result, with isError set,
// from call_tool. Absent or null `arguments` count as an empty object.
Result tools_call(McpBackend& backend, const J& params) {
  const J* name = member(params, "name");
  if (name == nullptr || !name->is_string()) return std::unexpected(error(-32602, "missing tool `name`"));
  J arguments = J::object();
  if (const J* a = member(params, "arguments"); a && !a->is_null()) {
    if (!a->is_object()) return std::unexpected(error(-32602, "tool `arguments` must be an object"));
    arguments = *a;
  }
  const std::string& tool = name->get_ref<const std::string&>();
  if (auto ok = check_arguments(tool, arguments); !ok) return std::unexpected(error(-32602, ok.error()));
  return call_tool(backend, tool, arguments).to_json();
}

// Every entry gets mimeType application/json, which matches the pretty JSON text that
// resources_read returns for each URI.
J resources_list() {
  J list = J::array();
  for (const Resource& r : kResources) {
    J item = J::object();
    item["uri"] = std::string(r.uri);
    item["name"] = std::string(r.name);
    item["title"] = std::string(r.title);
    item["description"] = std::string(r.description);
    item["mimeType"] = "application/json";
    list.push_back(std::move(item));
  }
  return J{{"resources", std::move(list)}};
}

// The URI must match a kResources entry exactly; anything else gives -32002 with the URI in the
// message. A backend failure is passed on as -32603 carrying the backend's own error text.
Result resources_read(McpBackend& backend, const J& params) {
  const J* uri = member(params, "uri");
  if (uri == nullptr || !uri->is_string()) return std::unexpected(error(-32602, "missing `uri`"));
  const std::string& u = uri->get_ref<const std::string&>();
  const Resource* found = nullptr;
  for (const Resource& r : kResources)
    if (r.uri == u) found = &r;
  if (found == nullptr) return std::unexpected(error(-32002, "resource not found: " + u));
  J call_params = J::object();
  // engine.execute expects a command id plus its params, so the functions resource is sent as
  // {"command":"formulas.functions","params":{}}.
  if (found->method == "engine.execute") {
    call_params["command"] = "formulas.functions";
    call_params["params"] = J::object();
  }
  auto value = backend.call(found->method, std::move(call_params));
  if (!value) return std::unexpected(error(-32603, value.error()));
  J item = J::object();
  item["uri"] = u;
  item["mimeType"] = "application/json";
  item["text"] = json::to_pretty_text(*value);
  return J{{"contents", J::array({std::move(item)})}};
}
}  // namespace

// Dispatch is by exact method name. ping and logging/setLevel return an empty object. The prompt,
// template and completion methods give fixed empty answers, and prompts/get always fails because
// no prompt exists. Any other name gives -32601.
std::expected<nlohmann::json, MethodError> handle_method(McpBackend& backend, std::string_view method,
                                                         const nlohmann::json& params) {
  if (method == "ping") return J::object();
  if (method == "initialize") return initialize(backend, params);
  if (method == "tools/list") return J{{"tools", tool_list()}};
  if (method == "tools/call") return tools_call(backend, params);
  if (method == "resources/list") return resources_list();
  if (method == "resources/read") return resources_read(backend, params);
  if (method == "resources/templates/list") return J{{"resourceTemplates", J::array()}};
  if (method == "prompts/list") return J{{"prompts", J::array()}};
  if (method == "prompts/get") return std::unexpected(error(-32602, "no prompts are defined"));
  if (method == "completion/complete")
    return J{{"completion", J{{"values", J::array()}, {"hasMore", false}}}};
  if (method == "logging/setLevel") return J::object();
  return std::unexpected(error(-32601, "method not found: " + std::string(method)));
}

}  // namespace tabryn::mcp
