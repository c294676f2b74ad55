// Tool calls: each tool becomes one or more backend calls; the result is shown as pretty JSON.
#include "tabryn/mcp/tool_calls.h"

#include "tabryn/jsonfmt/value_text.h"

namespace tabryn::mcp {

namespace {
using J = nlohmann::json;
using Outcome = std::expected<J, std::string>;

// Returned by save_workbook when neither `path` nor a path recorded on the workbook is available.
// call_tool then prefixes it with "save_workbook: ".
constexpr std::string_view kNeverSaved = "this workbook has never been saved: pass `path` (e.g. \"/tmp/book.xlsx\")";
// Returned by screenshot whenever the backend reports has_ui() false, before any backend call is
// made.
constexpr std::string_view kNoUi =
    "no UI in headless mode: start the app with `tabryn --control 7979` and run the MCP server with "
    "`tabryn-cli mcp --connect 7979`";

// One MCP content block of type "text". Each ToolResult built in this file holds exactly one of
// these.
J text_item(std::string text) {
  J item = J::object();
  item["type"] = "text";
  item["text"] = std::move(text);
  return item;
}

// A null value is treated like a missing key, so pick_args drops explicit nulls and the engine
// sees the parameter as not given. This needs `arguments` to be an object; call_tool ensures that
// before run_tool runs.
const J* arg(const J& arguments, std::string_view name) {
  auto it = arguments.find(name);
  return it == arguments.end() || it->is_null() ? nullptr : &*it;
}

// Returns an empty string when the argument is absent, null or not a string. For example,
// {"command":5} makes execute_command run the command id "".
std::string arg_text(const J& arguments, std::string_view name) {
  const J* v = arg(arguments, name);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

// A leading '=' is added when missing: "SUM(A1:A3)" becomes "=SUM(A1:A3)", and an empty formula
// becomes "=". The reply echoes this normalized text next to the engine's result, so the agent
// sees exactly what was evaluated.
Outcome evaluate_formula(McpBackend& backend, const J& arguments) {
  std::string formula = arg_text(arguments, "formula");
  if (formula.empty() || formula.front() != '=') formula.insert(formula.begin(), '=');
  J params = pick_args(arguments, {"cell"});
  params["formula"] = formula;
  auto r = run_engine_command(backend, "formulas.evaluate", std::move(params));
  if (!r) return r;
  J out = J::object();
  out["formula"] = std::move(formula);
  out["result"] = std::move(*r);
  return out;
}

// data.filterBy acts on the current selection, so a given `range` is first selected with
// selection.set. If that selection fails, the filter is not attempted. The changed selection stays
// in place after the call.
Outcome filter(McpBackend& backend, const J& arguments) {
  if (const J* range = arg(arguments, "range")) {
    J select = J::object();
    select["range"] = *range;
    if (auto r = run_engine_command(backend, "selection.set", std::move(select)); !r) return r;
  }
  return run_engine_command(backend, "data.filterBy",
                            pick_args(arguments, {"column", "values", "custom", "top", "blanks", "clear"}));
}

// An explicit `path` goes straight to file.save. Otherwise document.inspect is asked for the
// workbook's path; only a present, non-null path leads to file.save with no params. A missing
// path, or a non-object inspect result, yields kNeverSaved.
Outcome save_workbook(McpBackend& backend, const J& arguments) {
  if (arg(arguments, "path")) return run_engine_command(backend, "file.save", pick_args(arguments, {"path"}));
  auto inspected = backend.call("document.inspect", J::object());
  if (!inspected) return inspected;
  if (inspected->is_object()) {
    auto p = inspected->find("path");
    if (p != inspected->end() && !p->is_null()) return run_engine_command(backend, "file.save", J::object());
  }
  return std::unexpected(std::string(kNeverSaved));
}

// Calls ui.screenshot directly rather than through engine.execute. `path` is forwarded as given,
// or as null when the key is absent.
Outcome screenshot(McpBackend& backend, const J& arguments) {
  if (!backend.has_ui()) return std::unexpected(std::string(kNoUi));
  J params = J::object();
  params["path"] = arguments.contains("path") ? arguments["path"] : J(nullptr);
  return backend.call("ui.screenshot", std::move(params));
}

// pick_args forwards only the argument names listed for each tool, so extra keys never reach the
// engine. list_commands, inspect_workbook and read_range call backend methods directly. screenshot
// also calls a backend method directly. The remaining tools run engine commands through
// engine.execute.
Outcome run_tool(McpBackend& backend, std::string_view tool, const J& arguments) {
  if (tool == "execute_command") {
    const J* params = arg(arguments, "params");
    return run_engine_command(backend, arg_text(arguments, "command"), params ? *params : J::object());
  }
  if (tool == "list_commands") return backend.call("engine.commands", pick_args(arguments, {"search"}));
  if (tool == "inspect_workbook") return backend.call("document.inspect", J::object());
  if (tool == "read_range")
    return backend.call("sheet.read", pick_args(arguments, {"range", "sheet", "formulas", "formatted"}));
  if (tool == "write_range") return run_engine_command(backend, "range.setValues", pick_args(arguments, {"range", "values"}));
  if (tool == "set_cell") return run_engine_command(backend, "cell.set", pick_args(arguments, {"cell", "input"}));
  if (tool == "get_cell") return run_engine_command(backend, "cell.get", pick_args(arguments, {"cell"}));
  if (tool == "evaluate_formula") return evaluate_formula(backend, arguments);
  if (tool == "select") return run_engine_command(backend, "selection.set", pick_args(arguments, {"range", "active"}));
  if (tool == "format_range") return format_range(backend, arguments);
  if (tool == "insert_chart")
    return run_engine_command(backend, "insert.chart", pick_args(arguments, {"range", "type", "subtype", "title", "at"}));
  if (tool == "create_table")
    return run_engine_command(backend, "insert.table", pick_args(arguments, {"range", "style", "header", "name"}));
  if (tool == "sort_range") return sort_keys(backend, arguments);
  if (tool == "filter") return filter(backend, arguments);
  if (tool == "open_workbook") return run_engine_command(backend, "file.open", pick_args(arguments, {"path"}));
  if (tool == "save_workbook") return save_workbook(backend, arguments);
  if (tool == "new_workbook") return run_engine_command(backend, "file.new", pick_args(arguments, {"sample"}));
  if (tool == "undo") return run_engine_command(backend, "edit.undo", pick_args(arguments, {"steps"}));
  if (tool == "redo") return run_engine_command(backend, "edit.redo", pick_args(arguments, {"steps"}));
  if (tool == "screenshot") return screenshot(backend, arguments);
  if (tool == "list_functions")
    return run_engine_command(backend, "formulas.functions", pick_args(arguments, {"search", "category"}));
  // The argument check refuses every other name before a tool runs; this guards direct callers.
  return std::unexpected("unknown tool `" + std::string(tool) + "`");
}
}  // namespace

// `content` is always present as an array, even when empty, and `isError` is always written, so
// the reply shape does not vary.
nlohmann::json ToolResult::to_json() const {
  J out = J::object();
  out["content"] = J::array();
  for (const J& item : content) out["content"].push_back(item);
  out["isError"] = is_error;
  return out;
}

// Wraps a command as {"command": id, "params": params} for the backend's engine.execute method.
// The tools, and the functions resource in protocol.cpp, reach the engine this way.
std::expected<nlohmann::json, std::string> run_engine_command(McpBackend& backend, std::string_view id,
                                                              nlohmann::json params) {
  J call = J::object();
  call["command"] = std::string(id);
  call["params"] = std::move(params);
  return backend.call("engine.execute", std::move(call));
}

// Copies only the listed names that are present and non-null. For example,
// {"range":"A1","values":[[1]],"x":2} picked with {"range","values"} gives
// {"range":"A1","values":[[1]]}. An empty result object lets the command use its defaults.
nlohmann::json pick_args(const nlohmann::json& arguments, std::initializer_list<std::string_view> names) {
  J out = J::object();
  for (std::string_view n : names)
    if (const J* v = arg(arguments, n)) out[std::string(n)] = *v;
  return out;
}

// The value is shown as pretty-printed JSON text with isError false.
ToolResult value_result(const nlohmann::json& value) { return ToolResult{{text_item(json::to_pretty_text(value))}, false}; }

// The text is shown as-is with isError true, so the client sees a failed tool call rather than a
// protocol error.
ToolResult error_result(std::string text) { return ToolResult{{text_item(std::move(text))}, true}; }

// Non-object arguments are replaced by an empty object so that arg() can call find safely. Any
// failure comes back as an error result prefixed with the tool name. For example, "filter: " is
// followed by the engine's message.
ToolResult call_tool(McpBackend& backend, std::string_view tool, const nlohmann::json& arguments) {
  const J empty = J::object();
  auto r = run_tool(backend, tool, arguments.is_object() ? arguments : empty);
  if (!r) return error_result(std::string(tool) + ": " + r.error());
  return value_result(*r);
}

}  // namespace tabryn::mcp
