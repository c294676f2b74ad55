// Tool calls on a recording backend: which backend calls each tool makes, and what the agent reads.
#include <gtest/gtest.h>

#include "fake_backend.h"
#include "tabryn/mcp/tool_calls.h"

namespace tabryn::mcp {
namespace {

using J = nlohmann::json;
using Calls = std::vector<std::string>;

// Reads the text of the first content item. at(0) throws on empty content, which gtest reports as
// a failure rather than undefined behaviour.
std::string text_of(const ToolResult& r) { return r.content.at(0)["text"].get<std::string>(); }

// A fresh backend per case means `calls` holds only what that one tool did. The table shows how
// arguments are mapped. A null argument is dropped (`sheet` in read_range). Keys come out sorted.
// Missing params are sent as {}. evaluate_formula puts "=" in front of the formula, so "SUM(1,2)"
// becomes "=SUM(1,2)" and "" becomes "=". filter with a `range` first selects it, then filters
// without the range.
TEST(ToolCalls, EachToolReachesItsBackendCalls) {
  struct Case {
    std::string tool;
    std::string args;
    Calls calls;
  };
  const Case cases[] = {
      {"execute_command", R"({"command":"home.bold"})", {"home.bold {}"}},
      {"execute_command", R"({"command":"home.bold","params":{"range":"A1"}})", {R"(home.bold {"range":"A1"})"}},
      {"list_commands", R"({"search":"Sort"})", {R"(engine.commands {"search":"Sort"})"}},
      {"inspect_workbook", R"({})", {"document.inspect {}"}},
      {"read_range", R"({"formatted":true,"range":"A1:B2","sheet":null})",
       {R"(sheet.read {"formatted":true,"range":"A1:B2"})"}},
      {"write_range", R"({"range":"A1","values":[[1,"x",null]]})", {R"(range.setValues {"range":"A1","values":[[1,"x",null]]})"}},
      {"set_cell", R"({"cell":"B2","input":42})", {R"(cell.set {"cell":"B2","input":42})"}},
      {"get_cell", R"({"cell":"B2"})", {R"(cell.get {"cell":"B2"})"}},
      {"evaluate_formula", R"~({"formula":"SUM(1,2)","cell":"C3"})~", {R"~(formulas.evaluate {"cell":"C3","formula":"=SUM(1,2)"})~"}},
      {"evaluate_formula", R"({"formula":""})", {R"(formulas.evaluate {"formula":"="})"}},
      {"select", R"({"range":"A1:B2,D4","active":"D4"})", {R"(selection.set {"active":"D4","range":"A1:B2,D4"})"}},
      {"insert_chart", R"({"range":"A1:C6","type":"pie","title":"T"})", {R"(insert.chart {"range":"A1:C6","title":"T","type":"pie"})"}},
      {"create_table", R"({"range":"A1:D20","header":false})", {R"(insert.table {"header":false,"range":"A1:D20"})"}},
      {"filter", R"({"column":"C","values":["a",1]})", {R"(data.filterBy {"column":"C","values":["a",1]})"}},
      {"filter", R"({"column":"C","range":"A1:D9","clear":true})",
       {R"(selection.set {"range":"A1:D9"})", R"(data.filterBy {"clear":true,"column":"C"})"}},
      {"open_workbook", R"({"path":"/tmp/a.xlsx"})", {R"(file.open {"path":"/tmp/a.xlsx"})"}},
      {"save_workbook", R"({"path":"/tmp/b.json"})", {R"(file.save {"path":"/tmp/b.json"})"}},
      {"new_workbook", R"({"sample":"sales"})", {R"(file.new {"sample":"sales"})"}},
      {"new_workbook", R"({})", {"file.new {}"}},
      {"undo", R"({"steps":2})", {R"(edit.undo {"steps":2})"}},
      {"redo", R"({})", {"edit.redo {}"}},
      {"list_functions", R"({"category":"Math & Trig"})", {R"(formulas.functions {"category":"Math & Trig"})"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool + " " + c.args);
    testing::FakeBackend backend;
    ToolResult r = call_tool(backend, c.tool, J::parse(c.args));
    // On failure, prints the tool's own error text to show why the call was refused.
    EXPECT_FALSE(r.is_error) << text_of(r);
    EXPECT_EQ(backend.calls, c.calls);
  }
}

// A successful evaluate_formula gives text holding the formula and its result, pretty-printed. A
// failure's text is prefixed with the tool name. A non-object answer, such as a string, is shown
// as its JSON text including the quotes.
TEST(ToolCalls, ResultsAndFailuresAsTheAgentReadsThem) {
  testing::FakeBackend backend;
  backend.answers["formulas.evaluate"] = J(3);
  ToolResult r = call_tool(backend, "evaluate_formula", J::parse(R"({"formula":"=1+2"})"));
  EXPECT_EQ(json::to_compact_text(r.to_json()),
            R"({"content":[{"text":"{\n  \"formula\": \"=1+2\",\n  \"result\": 3\n}","type":"text"}],"isError":false})");

  backend.answers["cell.set"] = std::unexpected(std::string("invalid parameters for `cell.set`: bad cell"));
  r = call_tool(backend, "set_cell", J::parse(R"({"cell":"ZZZ0","input":"x"})"));
  EXPECT_TRUE(r.is_error);
  EXPECT_EQ(text_of(r), "set_cell: invalid parameters for `cell.set`: bad cell");

  backend.answers["selection.set"] = std::unexpected(std::string("bad range"));
  backend.calls.clear();
  r = call_tool(backend, "filter", J::parse(R"({"column":"C","range":"??"})"));
  EXPECT_EQ(text_of(r), "filter: bad range");
  EXPECT_EQ(backend.calls, (Calls{R"(selection.set {"range":"??"})"}));

  backend.answers["sheet.read"] = J("a string");
  EXPECT_EQ(text_of(call_tool(backend, "read_range", J::object())), "\"a string\"");
}

// With no `path`, save_workbook first inspects the document. A null path is refused before
// file.save is tried. A known path leads to file.save {}, without passing the path on. An inspect
// failure is reported under the tool's name.
TEST(ToolCalls, SaveWithoutPathAsksForTheDocumentsFile) {
  testing::FakeBackend never_saved;
  never_saved.answers["document.inspect"] = J::parse(R"({"path":null,"title":"Book1"})");
  ToolResult r = call_tool(never_saved, "save_workbook", J::object());
  EXPECT_TRUE(r.is_error);
  EXPECT_EQ(text_of(r), R"(save_workbook: this workbook has never been saved: pass `path` (e.g. "/tmp/book.xlsx"))");
  EXPECT_EQ(never_saved.calls, (Calls{"document.inspect {}"}));

  testing::FakeBackend saved;
  saved.answers["document.inspect"] = J::parse(R"({"path":"/tmp/x.json"})");
  saved.answers["file.save"] = J::parse(R"({"bytes":10,"path":"/tmp/x.json"})");
  r = call_tool(saved, "save_workbook", J::object());
  EXPECT_FALSE(r.is_error);
  EXPECT_EQ(saved.calls, (Calls{"document.inspect {}", "file.save {}"}));

  testing::FakeBackend none;
  none.answers["document.inspect"] = std::unexpected(std::string("no workbook open"));
  EXPECT_EQ(text_of(call_tool(none, "save_workbook", J::object())), "save_workbook: no workbook open");
}

// The fake's `ui` flag decides whether screenshot may run. Headless, it is refused without any
// backend call; with a window, it becomes ui.screenshot with the same arguments.
TEST(ToolCalls, ScreenshotNeedsAWindow) {
  testing::FakeBackend headless;
  EXPECT_TRUE(call_tool(headless, "screenshot", J::parse(R"({"path":"a.png"})")).is_error);
  EXPECT_TRUE(headless.calls.empty());
  testing::FakeBackend app;
  app.ui = true;
  EXPECT_FALSE(call_tool(app, "screenshot", J::parse(R"({"path":"a.png"})")).is_error);
  EXPECT_EQ(app.calls, (Calls{R"(ui.screenshot {"path":"a.png"})"}));
}

// Steps run in a fixed order whatever the argument order: bold, then fontSize, then alignment,
// then borders. fontSize 12 is sent as 12.0. The result lists the applied commands and the range.
TEST(MultiStep, FormatRangeRunsStepsInFixedOrder) {
  testing::FakeBackend backend;
  ToolResult r = call_tool(
      backend, "format_range",
      J::parse(R"({"borders":{"preset":"all","style":null},"bold":true,"horizontalAlign":"center","fontSize":12,"range":"A1:B2"})"));
  EXPECT_EQ(backend.calls, (Calls{R"(home.bold {"on":true,"range":"A1:B2"})", R"(home.fontSize {"range":"A1:B2","size":12.0})",
                                  R"(home.alignCenter {"range":"A1:B2"})",
                                  R"(home.borders {"preset":"all","range":"A1:B2","style":null})"}));
  EXPECT_EQ(text_of(r), "{\n  \"applied\": [\n    \"home.bold\",\n    \"home.fontSize\",\n    \"home.alignCenter\",\n"
                        "    \"home.borders\"\n  ],\n  \"range\": \"A1:B2\"\n}");

  backend.calls.clear();
  // "justify" maps to home.justify, and a bare borders string is sent as its `preset`.
  call_tool(backend, "format_range", J::parse(R"({"range":"A1","horizontalAlign":"justify","borders":"outside"})"));
  EXPECT_EQ(backend.calls, (Calls{R"(home.justify {"range":"A1"})", R"(home.borders {"preset":"outside","range":"A1"})"}));
}

// With bold, fontSize 500 and fillColor, bold succeeds and fontSize fails, so fillColor is never
// tried and exactly 2 calls are made. The error names the failing step and lists what was applied
// before it.
TEST(MultiStep, FormatRangeStopsAtTheFirstFailure) {
  testing::FakeBackend backend;
  backend.answers["home.fontSize"] = std::unexpected(std::string("Font size must be between 1 and 409."));
  ToolResult r = call_tool(backend, "format_range", J::parse(R"({"range":"A1","bold":true,"fontSize":500,"fillColor":"#FF0000"})"));
  EXPECT_TRUE(r.is_error);
  EXPECT_EQ(text_of(r), R"(format_range: home.fontSize: Font size must be between 1 and 409. (applied before the failure: ["home.bold"]))");
  EXPECT_EQ(backend.calls.size(), 2u);

  // The fontSize failure preset stays in `answers`. With only `bold` given, the bold step fails
  // first and the applied list is empty.
  backend.answers["home.bold"] = std::unexpected(std::string("no workbook open"));
  EXPECT_EQ(text_of(call_tool(backend, "format_range", J::parse(R"({"range":"A1","bold":true})"))),
            "format_range: home.bold: no workbook open (applied before the failure: [])");

  backend.calls.clear();
  // A range with no formatting options is refused before any call, and the error lists every
  // accepted option.
  EXPECT_EQ(text_of(call_tool(backend, "format_range", J::parse(R"({"range":"A1"})"))),
            "format_range: nothing to apply: give at least one of bold, italic, underline, fontName, fontSize, "
            "fontColor, fillColor, numberFormat, horizontalAlign, wrapText, borders");
  EXPECT_TRUE(backend.calls.empty());
}

// In the string form of a key, the first word is the column and the second the order. "DESC" and
// "descending" give desc; an unrecognised word such as "down" gives asc. Further words are
// ignored. An all-blank key gives an empty column. The object form is passed on as is, including a
// null order. An empty `keys` list is refused with no call.
TEST(MultiStep, SortKeysShortAndObjectForms) {
  struct Case {
    std::string args;
    std::string call;  // empty: refused before any call
  };
  const Case cases[] = {
      {R"({"keys":["B"]})", R"(data.sort {"keys":[{"column":"B","order":"asc"}]})"},
      {R"({"keys":["c DESC"]})", R"(data.sort {"keys":[{"column":"c","order":"desc"}]})"},
      {R"({"keys":["  B\u3000descending extra "]})", R"(data.sort {"keys":[{"column":"B","order":"desc"}]})"},
      {R"({"keys":["B down"]})", R"(data.sort {"keys":[{"column":"B","order":"asc"}]})"},
      {R"({"keys":["   "]})", R"(data.sort {"keys":[{"column":"","order":"asc"}]})"},
      {R"({"keys":[{"column":"B"}],"range":"A1:C9","header":true})",
       R"(data.sort {"header":true,"keys":[{"column":"B","order":"asc"}],"range":"A1:C9"})"},
      {R"({"keys":[{"column":"B","order":null}]})", R"(data.sort {"keys":[{"column":"B","order":null}]})"},
      {R"({"keys":[]})", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    testing::FakeBackend backend;
    ToolResult r = call_tool(backend, "sort_range", J::parse(c.args));
    if (c.call.empty()) {
      EXPECT_EQ(text_of(r), "sort_range: `keys` needs at least one sort level");
      EXPECT_TRUE(backend.calls.empty());
    } else {
      EXPECT_EQ(backend.calls, (Calls{c.call}));
    }
  }
}

}  // namespace
}  // namespace tabryn::mcp
