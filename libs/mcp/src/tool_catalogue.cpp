// The tool catalogue. Descriptions are written for an AI agent and are reproduced exactly.
//
// Annotations state each tool's real effect: a tool that writes cells, formats or files is neither
// read-only nor announced as non-destructive, so a client that asks for confirmation before such
// calls does so (the screenshot writes a file at a path the agent chooses).
#include "tabryn/mcp/tool_catalogue.h"

#include <string>

namespace tabryn::mcp {

namespace {

using J = nlohmann::json;

// Shared by every tool property that takes a general A1 range, so all range descriptions read the
// same.
constexpr std::string_view kRangeText = R"~(A1-style range, e.g. "A1:D10", "B:B", "Sheet2!A1:C3")~";
// Shared by the single-cell properties of set_cell and get_cell.
constexpr std::string_view kCellText = R"~(Cell, e.g. "B7" or "Sheet2!C3")~";

// These texts are what an agent reads to choose tools and arguments, so changing a word changes
// agent behaviour. Argument names quoted here must match the schemas in tool_list and the names
// run_tool picks.
constexpr std::string_view kExecuteDescription =
    R"~(Run ANY Tabryn command by id with JSON params — every ribbon/menu action is a command. Find ids and parameter docs with list_commands. Examples: {"command":"cell.set","params":{"cell":"B2","input":"=SUM(A1:A9)"}}; {"command":"home.bold","params":{"range":"A1:C1"}}; {"command":"sheet.insert"}; {"command":"data.removeDuplicates","params":{"range":"A1:C20"}}. Most commands act on the current selection when `range` is omitted. Programmatic calls never open dialogs: missing required params give an error.)~";
constexpr std::string_view kListCommandsDescription =
    R"~(List Tabryn commands: id, label, ribbon path, shortcut, a parameter description (`params`) and whether it can run right now. Use it to discover what execute_command can do (e.g. search "sort", "border", "chart", "sheet").)~";
constexpr std::string_view kInspectDescription =
    R"~(Summary of the active workbook: title, path, dirty flag, sheets (name, used range, cell count, tables, charts, merges, filters, freeze panes), defined names, current selection and active cell, calculation mode and undo/redo history.)~";
// The `range`, `formulas` and `formatted` options named here are the arguments run_tool forwards
// to sheet.read. The separate `sheet` argument is described in the schema.
constexpr std::string_view kReadRangeDescription =
    R"~(Read cell values from a range as rows (2-D array). Numbers/booleans/strings are returned as JSON values, empty cells as null, errors as {"error":"#DIV/0!"}. Without `range`, reads the sheet's used range. formulas:true returns formula text ("=SUM(B2:B4)") for formula cells; formatted:true returns the displayed text ("$1,234.00", "12%").)~";
// Describes range.setValues; run_tool forwards only `range` and `values` for write_range.
constexpr std::string_view kWriteRangeDescription =
    R"~(Write a 2-D array of values starting at the top-left cell of `range` (rows of cells). Numbers, booleans, null (clears) and strings are accepted; strings starting with = are formulas ("=SUM(B2:B4)"), other strings are parsed like typed input ("12%", "1/2/2024", "$5"). One undo step. Example: {"range":"A1","values":[["Item","Cost"],["Rent",1200]]}.)~";
constexpr std::string_view kSetCellDescription =
    R"~(Enter one cell exactly as if typed: a number, text, or a formula starting with = ("=AVERAGE(B2:B9)"). Dependent cells recalculate. Returns the command result; use get_cell to read the computed value.)~";
constexpr std::string_view kGetCellDescription =
    R"~(Details of one cell: computed value and type, formula, display text, raw input, spill range, style, merge, comment and hyperlink.)~";
// The text says the leading = is optional; evaluate_formula enforces that by adding it when
// absent. The `cell` argument is passed on to formulas.evaluate.
constexpr std::string_view kEvaluateDescription =
    R"~(Evaluate a formula against the active sheet WITHOUT changing any cell, e.g. "=SUM(B2:B10)/COUNT(B2:B10)" or "=VLOOKUP(\"x\",A:B,2,FALSE)". `cell` sets the formula's position for relative references and ROW()/COLUMN().)~";
constexpr std::string_view kSelectDescription =
    R"~(Set the selection (what commands without a `range` param act on). Multiple areas with commas: "A1:B2,D4". A "Sheet2!A1" prefix switches sheets.)~";
// Covers format_range_schema's properties. The tool is routed to format_range in run_tool.
constexpr std::string_view kFormatDescription =
    R"~(Apply several formats to a range in one call: bold, italic, underline, font name/size, font color, fill color, number format, horizontal alignment, wrap, borders. Colors are "#RRGGBB" (fontColor also "auto", fillColor also "none"). numberFormat is a name (General, Number, Currency, Accounting, Comma, Percentage, Short Date, Long Date, Time, Fraction, Scientific, Text) or a format code ("#,##0.00", "0%", "yyyy-mm-dd"). Each property runs one command; the result lists them.)~";
constexpr std::string_view kChartDescription =
    R"~(Insert a chart from a data range (first row/column used as series names and categories). Returns the chart id.)~";
constexpr std::string_view kTableDescription =
    R"~(Format a range as a table (structured references, banded rows, filter buttons). The first row is the header by default.)~";
// Explains both key forms that sort_range_schema accepts through its oneOf on `keys` items.
constexpr std::string_view kSortDescription =
    R"~(Sort a range by one or more columns. keys: [{"column":"B","order":"desc"}, …] or just ["B"]. Without `range` the current region around the selection is sorted; header detection is automatic unless `header` is given.)~";
// Matches filter(): a given `range` is selected before data.filterBy runs, and `column`, `values`,
// `custom`, `top`, `blanks` and `clear` are forwarded.
constexpr std::string_view kFilterDescription =
    R"~(Filter rows by a column (turns on AutoFilter on the current region, or `range`, when needed). Give `values` (keep rows whose cell text is one of them), `custom` ({op:">", value:"10", op2?, value2?, and?}), `top` ({count, bottom?, percent?}), or clear:true to remove this column's filter.)~";
constexpr std::string_view kOpenDescription =
    R"~(Open a workbook file (.xlsx, .xlsm, .xls, .xlsb, .ods, .csv, .tsv, .txt, .json) and make it active. Legacy .xls imports values, formulas and number formats; XLSB and ODS import worksheet data and cached formula values only; check the returned warnings.)~";
// Without `path`, save_workbook first checks that the workbook has a recorded path and fails with
// kNeverSaved otherwise.
constexpr std::string_view kSaveDescription =
    R"~(Save the active workbook. The format follows the extension (.xlsx default; .csv/.tsv save the active sheet; .json; .html). Without `path` saves to the workbook's current file.)~";
constexpr std::string_view kNewDescription =
    R"~(Create a new workbook and make it active: blank, or a built-in sample ("budget", "sales", "grades").)~";
// screenshot() refuses to run when the backend has no UI; the command line shown here matches
// kNoUi in tool_calls.cpp.
constexpr std::string_view kScreenshotDescription =
    R"~(Save a PNG screenshot of the Tabryn window to `path`. Desktop app only (`tabryn-cli mcp --connect 7979`).)~";
constexpr std::string_view kFunctionsDescription =
    R"~(List worksheet functions: name, category, signature and description. Filter with `search` (name or description) or `category`.)~";

// Built twice in format_range_schema: once as the bare string choice for `borders`, and once as
// the `preset` field of the object choice. The 18 names are therefore listed in one place.
J border_preset() {
  return enum_property("Border preset",
                       {"bottom", "top", "left", "right", "none", "all", "outside", "thickOutside", "thickBottom",
                        "doubleBottom", "topBottom", "topThickBottom", "topDoubleBottom", "insideHorizontal",
                        "insideVertical", "inside", "diagonalDown", "diagonalUp"});
}

// Turns a list of names into a JSON array of strings. It is used for JSON Schema type unions such
// as ["string","number"], for enum values, and for `required` lists.
J type_list(std::initializer_list<std::string_view> types) {
  J out = J::array();
  for (auto t : types) out.push_back(std::string(t));
  return out;
}

// Only `range` is required; every formatting property is optional. fontSize is limited to 1
// through 409 points. `borders` accepts either a preset name or an object in which `preset` is
// required and `style` and `color` are optional.
J format_range_schema() {
  J p = J::object();
  p["range"] = string_property(kRangeText);
  p["bold"] = boolean_property("Bold on/off");
  p["italic"] = boolean_property("Italic on/off");
  p["underline"] = boolean_property("Single underline on/off");
  p["fontName"] = string_property(R"~(Font family, e.g. "Calibri")~");
  p["fontSize"] = J{{"type", "number"}, {"minimum", 1}, {"maximum", 409}, {"description", "Font size in points"}};
  p["fontColor"] = string_property(R"~(Text color "#RRGGBB" or "auto")~");
  p["fillColor"] = string_property(R"~(Background color "#RRGGBB" or "none")~");
  p["numberFormat"] = string_property("Number format name or code");
  p["horizontalAlign"] = enum_property("Horizontal alignment", {"left", "center", "right", "justify"});
  p["wrapText"] = boolean_property("Wrap text on/off");
  J border_object = J::object();
  border_object["preset"] = border_preset();
  border_object["style"] = string_property("thin|medium|thick|dashed|dotted|double|hair…");
  border_object["color"] = string_property(R"~(Border color "#RRGGBB")~");
  p["borders"] = J{{"description", "A border preset name, or {preset, style?, color?}"},
                   {"oneOf", J::array({border_preset(), object_schema(std::move(border_object), {"preset"})})}};
  return object_schema(std::move(p), {"range"});
}

// `keys` is the only required property and must hold at least one level, most significant first.
// Each level is either a bare column letter or an object requiring `column`, with `order` limited
// to asc or desc.
J sort_range_schema() {
  J key_object = J::object();
  key_object["column"] = string_property(R"~(Column letter, e.g. "B")~");
  key_object["order"] = enum_property("Sort order", {"asc", "desc"});
  J items = J::object();
  items["oneOf"] = J::array(
      {string_property(R"~(Column letter, e.g. "B" (ascending))~"), object_schema(std::move(key_object), {"column"})});
  J p = J::object();
  p["range"] = string_property(kRangeText);
  p["keys"] = J{{"type", "array"}, {"minItems", 1}, {"description", "Sort levels, most significant first"},
                {"items", std::move(items)}};
  p["header"] = boolean_property("The first row is a header (kept in place)");
  return object_schema(std::move(p), {"keys"});
}

// Only `column` is required. `custom` and `top` are declared as plain objects whose inner fields
// appear only in their descriptions, so the schema does not constrain their contents.
J filter_schema() {
  J p = J::object();
  p["column"] = string_property(R"~(Column letter, e.g. "C")~");
  p["range"] = string_property("Data range to filter (default: the current region of the selection)");
  p["values"] = J{{"type", "array"},
                  {"items", J{{"type", type_list({"string", "number", "boolean"})}}},
                  {"description", "Values to keep"}};
  p["custom"] = J{
      {"type", "object"},
      {"description",
       R"~(Custom criteria: {op: "="|"<>"|">"|">="|"<"|"<="|"beginsWith"|"contains"…, value, op2?, value2?, and?: bool})~"}};
  p["top"] = J{{"type", "object"}, {"description", "Top/bottom N: {count, bottom?: bool, percent?: bool}"}};
  p["blanks"] = boolean_property("Also keep blank cells");
  p["clear"] = boolean_property("Clear this column's filter");
  return object_schema(std::move(p), {"column"});
}

}  // namespace

// readOnlyHint is true only for ReadOnly, and destructiveHint only for Destructive. Additive
// therefore sets both false, marking a tool that changes state without being flagged destructive.
// openWorldHint is false for every tool. The title is written both at the top level and inside the
// annotations.
nlohmann::json make_tool(std::string_view name, std::string_view title, std::string_view description,
                         nlohmann::json input_schema, ToolEffect effect) {
  J annotations = J::object();
  annotations["title"] = std::string(title);
  annotations["readOnlyHint"] = effect == ToolEffect::ReadOnly;
  annotations["destructiveHint"] = effect == ToolEffect::Destructive;
  annotations["openWorldHint"] = false;
  J tool = J::object();
  tool["name"] = std::string(name);
  tool["title"] = std::string(title);
  tool["description"] = std::string(description);
  tool["inputSchema"] = std::move(input_schema);
  tool["annotations"] = std::move(annotations);
  return tool;
}

// additionalProperties is false, so a schema-checking client rejects unknown keys. `required` is
// left out entirely when the list is empty rather than written as an empty array.
nlohmann::json object_schema(nlohmann::json properties, std::initializer_list<std::string_view> required) {
  J s = J::object();
  s["type"] = "object";
  s["properties"] = std::move(properties);
  s["additionalProperties"] = false;
  if (required.size() != 0) s["required"] = type_list(required);
  return s;
}

nlohmann::json string_property(std::string_view description) {
  return J{{"type", "string"}, {"description", std::string(description)}};
}

nlohmann::json boolean_property(std::string_view description) {
  return J{{"type", "boolean"}, {"description", std::string(description)}};
}

// The description follows the enum list, so the allowed values appear together in the schema.
nlohmann::json enum_property(std::string_view description, std::initializer_list<std::string_view> values) {
  return J{{"type", "string"}, {"enum", type_list(values)}, {"description", std::string(description)}};
}

// Shared by undo and redo. The minimum of 0 allows zero steps; omitting the argument leaves the
// default to the engine command.
nlohmann::json steps_property() {
  return J{{"type", "integer"}, {"minimum", 0}, {"description", "Number of steps (default 1)"}};
}

// Tools are listed in push order, which is the order a client shows them. Every name here is
// handled by a branch in run_tool, so adding a tool needs both a catalogue entry and a run_tool
// branch.
nlohmann::json tool_list() {
  using enum ToolEffect;
  // Builds a properties object from name/schema pairs, copying each schema. If a name appears
  // twice, the later entry replaces the earlier one.
  auto props = [](std::initializer_list<std::pair<std::string_view, J>> l) {
    J p = J::object();
    for (auto& [k, v] : l) p[std::string(k)] = v;
    return p;
  };
  J tools = J::array();
  // Marked Destructive because any command id can be run through it, including ones that overwrite
  // cells or files.
  tools.push_back(make_tool(
      "execute_command", "Execute command", kExecuteDescription,
      object_schema(props({{"command", string_property(R"~(Command id, e.g. "cell.set", "home.fillColor", "insert.chart")~")},
                           {"params", J{{"type", "object"},
                                        {"description", "Command parameters (see the `params` field of list_commands); "
                                                        "omit or {} for defaults"}}}}),
                    {"command"}),
      Destructive));
  // Read-only: it only asks the backend's engine.commands method for the command list, optionally
  // filtered by `search`.
  tools.push_back(make_tool(
      "list_commands", "List commands", kListCommandsDescription,
      object_schema(props({{"search", string_property("Case-insensitive substring matched against id, label and ribbon path")}}), {}),
      ReadOnly));
  tools.push_back(make_tool("inspect_workbook", "Inspect workbook", kInspectDescription, object_schema(J::object(), {}),
                            ReadOnly));
  tools.push_back(make_tool(
      "read_range", "Read range", kReadRangeDescription,
      object_schema(props({{"range", string_property(kRangeText)},
                           {"sheet", string_property("Sheet name (default: the active sheet)")},
                           {"formulas", boolean_property("Return formulas instead of computed values for formula cells")},
                           {"formatted", boolean_property("Return display text with number formats applied")}}),
                    {}),
      ReadOnly));
  // Each row of `values` is an array of cells, and each cell may be a string, number, boolean or
  // null; null clears the cell, as the description says.
  tools.push_back(make_tool(
      "write_range", "Write range", kWriteRangeDescription,
      object_schema(
          props({{"range", string_property(R"~(Top-left cell or range, e.g. "A1" or "Sheet2!B3")~")},
                 {"values", J{{"type", "array"},
                              {"description", "Rows of cell values"},
                              {"items", J{{"type", "array"},
                                          {"items", J{{"type", type_list({"string", "number", "boolean", "null"})}}}}}}}}),
          {"range", "values"}),
      Destructive));
  // `input` accepts a string, number or boolean, and both `cell` and `input` are required.
  tools.push_back(make_tool(
      "set_cell", "Set cell", kSetCellDescription,
      object_schema(props({{"cell", string_property(kCellText)},
                           {"input", J{{"type", type_list({"string", "number", "boolean"})},
                                       {"description", "Typed input: number, text or =formula"}}}}),
                    {"cell", "input"}),
      Destructive));
  tools.push_back(make_tool("get_cell", "Get cell", kGetCellDescription,
                            object_schema(props({{"cell", string_property(kCellText)}}), {"cell"}), ReadOnly));
  // Read-only because formulas.evaluate is described as leaving every cell unchanged; only
  // `formula` is required.
  tools.push_back(make_tool(
      "evaluate_formula", "Evaluate formula", kEvaluateDescription,
      object_schema(props({{"formula", string_property("Formula text, with or without the leading =")},
                           {"cell", string_property("Evaluate as if in this cell (default: active cell)")}}),
                    {"formula"}),
      ReadOnly));
  // Additive: it changes only the selection and active cell, not cell contents.
  tools.push_back(make_tool(
      "select", "Select", kSelectDescription,
      object_schema(props({{"range", string_property(kRangeText)},
                           {"active", string_property("Active cell inside the selection (default: top-left of the last area)")}}),
                    {"range"}),
      Additive));
  tools.push_back(make_tool("format_range", "Format range", kFormatDescription, format_range_schema(), Destructive));
  // Additive because it adds a chart without changing the source data; `range` and `type` are
  // required.
  tools.push_back(make_tool(
      "insert_chart", "Insert chart", kChartDescription,
      object_schema(
          props({{"range", string_property(R"~(Source data range including headers, e.g. "A1:C6")~")},
                 {"type", enum_property("Chart type", {"column", "bar", "line", "pie", "doughnut", "area", "scatter",
                                                       "bubble", "radar", "combo", "histogram", "waterfall", "funnel",
                                                       "treemap", "sunburst", "boxWhisker", "stock"})},
                 {"subtype", enum_property("Variant (optional)", {"clustered", "stacked", "stacked100", "markers"})},
                 {"title", string_property("Chart title")},
                 {"at", string_property("Top-left anchor cell (default: right of the data)")}}),
          {"range", "type"}),
      Additive));
  // Destructive because formatting a range as a table changes its cells' formatting and adds
  // filter buttons.
  tools.push_back(make_tool(
      "create_table", "Create table", kTableDescription,
      object_schema(props({{"range", string_property(R"~(Range including the header row, e.g. "A1:D20")~")},
                           {"style", string_property(R"~(Table style, e.g. "TableStyleMedium2" (default), "TableStyleLight9")~")},
                           {"header", boolean_property("First row holds headers (default true)")},
                           {"name", string_property("Table name (default Table1, Table2…)")}}),
                    {"range"}),
      Destructive));
  tools.push_back(make_tool("sort_range", "Sort range", kSortDescription, sort_range_schema(), Destructive));
  tools.push_back(make_tool("filter", "Filter", kFilterDescription, filter_schema(), Destructive));
  // Additive: it opens a file and makes it active, and the description makes `path` required.
  tools.push_back(make_tool("open_workbook", "Open workbook", kOpenDescription,
                            object_schema(props({{"path", string_property("File path")}}), {"path"}), Additive));
  // Destructive because saving can overwrite an existing file; `path` is optional here and handled
  // by save_workbook.
  tools.push_back(make_tool("save_workbook", "Save workbook", kSaveDescription,
                            object_schema(props({{"path", string_property("Destination path")}}), {}), Destructive));
  tools.push_back(make_tool(
      "new_workbook", "New workbook", kNewDescription,
      object_schema(props({{"sample", enum_property("Sample workbook", {"budget", "sales", "grades"})}}), {}), Additive));
  // undo and redo share steps_property and are both Destructive, since each changes the workbook's
  // contents.
  tools.push_back(make_tool("undo", "Undo", "Undo the last change(s) to the active workbook.",
                            object_schema(props({{"steps", steps_property()}}), {}), Destructive));
  tools.push_back(make_tool("redo", "Redo", "Redo the last undone change(s).",
                            object_schema(props({{"steps", steps_property()}}), {}), Destructive));
  // Destructive because it writes a file at a path the agent chooses. The schema requires `path`,
  // while screenshot() itself would forward null when it is absent.
  tools.push_back(make_tool("screenshot", "Screenshot", kScreenshotDescription,
                            object_schema(props({{"path", string_property("Output PNG path")}}), {"path"}), Destructive));
  // Read-only: it only lists worksheet functions through formulas.functions, filtered by `search`
  // or `category`.
  tools.push_back(make_tool(
      "list_functions", "List functions", kFunctionsDescription,
      object_schema(props({{"search", string_property("Substring of the name or description")},
                           {"category", string_property(R"~(Category, e.g. "Math & Trig", "Lookup & Reference")~")}}),
                    {}),
      ReadOnly));
  return tools;
}

}  // namespace tabryn::mcp
