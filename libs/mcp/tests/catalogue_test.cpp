// The tool catalogue: order, names, hints and the schema shapes clients read.
#include <gtest/gtest.h>

#include <set>

#include "tabryn/jsonfmt/value_text.h"
#include "tabryn/mcp/tool_catalogue.h"

namespace tabryn::mcp {
namespace {

using J = nlohmann::json;

// A linear scan by name that returns a pointer into tools, or nullptr when the name is missing;
// the pointer is valid only while that array lives.
const J* find_tool(const J& tools, std::string_view name) {
  for (const J& t : tools)
    if (t["name"] == name) return &t;
  return nullptr;
}

TEST(Catalogue, TwentyOneToolsInOrderWithTruthfulHints) {
  const J tools = tool_list();
  // The size is asserted first so that indexing names[i] in the loop stays within its 21 entries.
  ASSERT_EQ(tools.size(), kToolCount);
  const char* names[] = {"execute_command", "list_commands", "inspect_workbook", "read_range", "write_range",
                         "set_cell",        "get_cell",      "evaluate_formula", "select",     "format_range",
                         "insert_chart",    "create_table",  "sort_range",       "filter",     "open_workbook",
                         "save_workbook",   "new_workbook",  "undo",             "redo",       "screenshot",
                         "list_functions"};
  // Six tools are read-only and eleven are destructive; the other four (select, insert_chart,
  // open_workbook, new_workbook) are in neither set, so both hints must be false for them.
  const std::set<std::string> read_only = {"list_commands", "inspect_workbook", "read_range", "get_cell",
                                           "evaluate_formula", "list_functions"};
  // Tools that may overwrite cells, formats or files.
  const std::set<std::string> destructive = {"execute_command", "write_range", "set_cell", "format_range",
                                             "create_table",    "sort_range",  "filter",   "save_workbook",
                                             "undo",            "redo",        "screenshot"};
  for (size_t i = 0; i < tools.size(); ++i) {
    const J& t = tools[i];
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(t["name"], names[i]);
    const J& a = t["annotations"];
    EXPECT_EQ(a["title"], t["title"]);
    EXPECT_EQ(a["openWorldHint"], false);
    // The expected value is a bool compared with the JSON hint, so a hint that is missing or not a
    // boolean fails.
    EXPECT_EQ(a["readOnlyHint"], read_only.contains(names[i]));
    EXPECT_EQ(a["destructiveHint"], destructive.contains(names[i]));
    EXPECT_EQ(t["inputSchema"]["additionalProperties"], false);
    EXPECT_EQ(t["inputSchema"]["type"], "object");
    // A schema without required names has no "required" key at all.
    if (t["inputSchema"].contains("required")) {
      // When the key is present, an empty list is not accepted.
      EXPECT_FALSE(t["inputSchema"]["required"].empty());
    }
  }
  // A second call yields an equal list, so the catalogue is built the same way every time.
  EXPECT_EQ(tool_list(), tools);
}

TEST(Catalogue, ExactTextsOfSmallTools) {
  const J tools = tool_list();
  // The compact text sorts keys alphabetically at every level; the ~ delimiter is needed because
  // the text "(default 1)" followed by a quote would end a plain raw string.
  EXPECT_EQ(json::to_compact_text(*find_tool(tools, "undo")),
            R"({"annotations":{"destructiveHint":true,"openWorldHint":false,"readOnlyHint":false,"title":"Undo"},)"
            R"("description":"Undo the last change(s) to the active workbook.","inputSchema":{"additionalProperties":false,)"
            R"~("properties":{"steps":{"description":"Number of steps (default 1)","minimum":0,"type":"integer"}},)~"
            R"("type":"object"},"name":"undo","title":"Undo"})");
  // A tool with no arguments still has an empty properties object and no required key.
  EXPECT_EQ(json::to_compact_text((*find_tool(tools, "inspect_workbook"))["inputSchema"]),
            R"({"additionalProperties":false,"properties":{},"type":"object"})");
  EXPECT_EQ(json::to_compact_text((*find_tool(tools, "set_cell"))["inputSchema"]),
            R"({"additionalProperties":false,"properties":{"cell":{"description":"Cell, e.g. \"B7\" or \"Sheet2!C3\"","type":"string"},)"
            R"("input":{"description":"Typed input: number, text or =formula","type":["string","number","boolean"]}},)"
            R"("required":["cell","input"],"type":"object"})");
  const std::string evaluate = (*find_tool(tools, "evaluate_formula"))["description"];
  // The ~ delimiter is used for the same reason: the expected text holds a closing parenthesis
  // followed by a quote.
  EXPECT_NE(evaluate.find(R"~("=VLOOKUP(\"x\",A:B,2,FALSE)")~"), std::string::npos);
  const std::string execute = (*find_tool(tools, "execute_command"))["description"];
  // The escaped bytes are compared byte for byte, so the description must hold exactly that UTF-8
  // sequence.
  EXPECT_TRUE(execute.starts_with("Run ANY Tabryn command by id with JSON params \xE2\x80\x94 every"));
}

TEST(Catalogue, NestedSchemas) {
  const J tools = tool_list();
  const J& format = (*find_tool(tools, "format_range"))["inputSchema"]["properties"];
  const J& borders = format["borders"];
  // borders has no type of its own; the oneOf alone decides, taking either a preset name from an
  // 18-entry enum or an object that requires preset.
  EXPECT_FALSE(borders.contains("type"));
  ASSERT_EQ(borders["oneOf"].size(), 2u);
  EXPECT_EQ(borders["oneOf"][0]["enum"].size(), 18u);
  EXPECT_EQ(json::to_compact_text(borders["oneOf"][1]["required"]), R"(["preset"])");
  EXPECT_EQ(borders["oneOf"][1]["properties"]["style"]["description"], "thin|medium|thick|dashed|dotted|double|hair\xE2\x80\xA6");
  EXPECT_EQ(json::to_compact_text(format["fontSize"]),
            R"({"description":"Font size in points","maximum":409,"minimum":1,"type":"number"})");
  const J& keys = (*find_tool(tools, "sort_range"))["inputSchema"]["properties"]["keys"];
  EXPECT_EQ(keys["minItems"], 1);
  // items is a single schema with one member, its oneOf, rather than an array of per-position
  // schemas.
  EXPECT_EQ(keys["items"].size(), 1u);
  EXPECT_EQ(json::to_compact_text(keys["items"]["oneOf"][1]),
            R"({"additionalProperties":false,"properties":{"column":{"description":"Column letter, e.g. \"B\"","type":"string"},)"
            R"("order":{"description":"Sort order","enum":["asc","desc"],"type":"string"}},"required":["column"],"type":"object"})");
  // Chart types are an enum of 17 names.
  EXPECT_EQ((*find_tool(tools, "insert_chart"))["inputSchema"]["properties"]["type"]["enum"].size(), 17u);
  EXPECT_EQ(json::to_compact_text((*find_tool(tools, "write_range"))["inputSchema"]["properties"]["values"]),
            R"({"description":"Rows of cell values","items":{"items":{"type":["string","number","boolean","null"]},"type":"array"},"type":"array"})");
}

}  // namespace
}  // namespace tabryn::mcp
