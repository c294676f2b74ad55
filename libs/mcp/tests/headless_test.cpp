// The in-process backend on a real engine: its method names, refusals and the command list.
#include <gtest/gtest.h>

#include "tabryn/engine/command.h"
#include "tabryn/engine/files/front_end.h"
#include "tabryn/jsonfmt/value_text.h"
#include "tabryn/mcp/backend.h"
#include "tabryn/mcp/command_list.h"
#include "tabryn/mcp/tool_calls.h"

namespace tabryn::mcp {
namespace {

using J = nlohmann::json;

// A fresh backend answers ping and, before any command has run, has an empty journal.
TEST(Headless, MethodNamesAndRefusals) {
  HeadlessBackend backend;
  EXPECT_EQ(backend.describe(), "headless (in-process engine, no window)");
  EXPECT_FALSE(backend.has_ui());
  EXPECT_EQ(backend.call("ping", nullptr).value(), "pong");
  EXPECT_EQ(backend.call("engine.journal", nullptr).value(), J::array());
  const std::string no_ui =
      ": no UI in headless mode: start the app with `tabryn --control 7979` and run the MCP server with "
      "`tabryn-cli mcp --connect 7979`";
  // Every method under "ui." (the bare prefix too) and app.screenshotNow is refused, with the
  // method name placed before the shared explanation.
  for (std::string m : {"ui.screenshot", "ui.", "app.screenshotNow"}) {
    SCOPED_TRACE(m);
    EXPECT_EQ(backend.call(m, J::object()).error(), m + no_ui);
  }
  // engine.execute checks its own shape first: a missing command, non-object params, then an
  // unknown command id; any other unknown name is reported as an unknown method.
  EXPECT_EQ(backend.call("engine.execute", J::object()).error(), "engine.execute: missing `command`");
  EXPECT_EQ(backend.call("engine.execute", J::parse(R"({"command":"cell.set","params":5})")).error(),
            "engine.execute: `params` of `cell.set` must be an object");
  EXPECT_EQ(backend.call("engine.execute", J::parse(R"({"command":"no.such"})")).error(), "unknown command `no.such`");
  EXPECT_EQ(backend.call("no.such", J::object()).error(), "unknown method `no.such`");
  // A command id is a method too; its failure is the engine's text.
  EXPECT_EQ(backend.call("document.inspect", nullptr).error(),
            "command `document.inspect` is not available right now: no workbook open");
}

TEST(Headless, CommandsRunOnTheOwnedEngine) {
  HeadlessBackend backend;
  // A workbook has to be open before cell commands can run, as the refusal at the end of the
  // previous test shows.
  backend.engine().new_workbook();
  auto set = backend.call("engine.execute", J::parse(R"({"command":"cell.set","params":{"cell":"B2","input":"=6*7"}})"));
  ASSERT_TRUE(set) << set.error();
  auto read = backend.call("sheet.read", J::parse(R"({"range":"B2"})"));
  ASSERT_TRUE(read) << read.error();
  // The formula is evaluated on set, and the value reads back as the float 42.0.
  EXPECT_EQ(json::to_compact_text((*read)["values"]), "[[42.0]]");
  auto journal = backend.call("engine.journal", J::object());
  ASSERT_TRUE(journal);
  // Only cell.set was journalled; the sheet.read call in between added no entry.
  ASSERT_EQ(journal->size(), 1u);
  EXPECT_EQ(json::to_compact_text((*journal)[0]), R"({"command":"cell.set","params":{"cell":"B2","input":"=6*7"}})");
  // A command id is also a method name.
  auto inspect = backend.call("document.inspect", nullptr);
  ASSERT_TRUE(inspect) << inspect.error();
  // The workbook that new_workbook creates is titled Book1.
  EXPECT_EQ((*inspect)["title"], "Book1");
}

TEST(Headless, ProgrammaticCallsNeverOpenDialogs) {
  HeadlessBackend backend;
  backend.engine().new_workbook();
  // Whatever the engine does without a dialog, a programmatic call never succeeds by asking for one.
  for (bool dialogs : {false, true}) {
    SCOPED_TRACE(dialogs);
    // The global dialog flag is reset to false straight after the call, before any ASSERT can
    // leave the test, so later tests never see it set to true.
    files::set_dialogs_available(dialogs);
    auto open = backend.call("engine.execute", J::parse(R"({"command":"file.open","params":{}})"));
    files::set_dialogs_available(false);
    ASSERT_FALSE(open);
    EXPECT_TRUE(open.error().starts_with("invalid parameters for `file.open`: missing `path` or `base64`")) << open.error();
    // With dialogs available, the refusal also says that programmatic calls never open them.
    if (dialogs) {
      EXPECT_EQ(open.error(),
                "invalid parameters for `file.open`: missing `path` or `base64`: programmatic calls never open dialogs");
    }
    EXPECT_TRUE(backend.engine().ui_requests.empty());
  }
  // Both failed file.open calls left the journal empty.
  EXPECT_EQ(backend.call("engine.journal", nullptr).value(), J::array());
  // A form dialog's request is dropped and the command succeeds.
  if (command::find_command("formulas.defineName") != nullptr) {
    EXPECT_TRUE(backend.call("formulas.defineName", J::object()).has_value());
    EXPECT_TRUE(backend.engine().ui_requests.empty());
  }
}

TEST(CommandList, SearchAndEnabledState) {
  Engine engine;
  const size_t rows = command::table().size();
  // Both a missing search and an empty one return every row of the command table, in table order.
  auto all = command_list(engine, std::nullopt);
  ASSERT_EQ(all.size(), rows);
  EXPECT_EQ(command_list(engine, std::string()).size(), rows);
  for (size_t i = 0; i < all.size(); ++i) {
    const J& e = all[i];
    EXPECT_EQ(e["id"], std::string(command::table()[i].id));
    EXPECT_TRUE(e.contains("shortcut"));
    // disabled_reason is present exactly when the command is disabled, and every entry carries a
    // shortcut key.
    EXPECT_EQ(e.contains("disabled_reason"), !e["enabled"].get<bool>());
  }
  auto undo = command_list(engine, std::string("edit.undo"));
  ASSERT_FALSE(undo.empty());
  // On an engine with nothing to undo, edit.undo is listed as disabled, with a text reason.
  EXPECT_EQ(undo[0]["enabled"], false);
  EXPECT_TRUE(undo[0]["disabled_reason"].is_string());
  // The backend lowers the search text itself.
  HeadlessBackend backend;
  // Searching "EDIT.UNDO" through the backend gives the same entries as the lowercase search,
  // because the backend lowers the text itself.
  auto upper = backend.call("engine.commands", J::parse(R"({"search":"EDIT.UNDO"})"));
  ASSERT_TRUE(upper);
  EXPECT_EQ(*upper, undo);
  // A search value that is not a string is ignored, so every command is listed.
  auto not_text = backend.call("engine.commands", J::parse(R"({"search":5})"));
  ASSERT_TRUE(not_text);
  EXPECT_EQ(not_text->size(), rows);
}

// The sort tool on a real engine: short keys reach the data sort and the rows move.
TEST(Headless, SortRangeToolSortsRows) {
  HeadlessBackend backend;
  backend.engine().new_workbook();
  // Scores are entered as typed text; the descending sort on B orders them 3, 2, 1, so the names
  // should read c, b, a below the header.
  const char* cells[][2] = {{"A1", "Name"}, {"B1", "Score"}, {"A2", "b"}, {"B2", "2"},
                            {"A3", "c"},    {"B3", "3"},     {"A4", "a"}, {"B4", "1"}};
  for (const auto& [cell, input] : cells) {
    // A command id is called directly as the method name, without going through engine.execute.
    ASSERT_TRUE(backend.call("cell.set", J{{"cell", cell}, {"input", input}}));
  }
  // The short key "B desc" names the column and the order in one string; with header true, row 1
  // stays in place.
  ToolResult r = call_tool(backend, "sort_range", J::parse(R"({"range":"A1:B4","header":true,"keys":["B desc"]})"));
  ASSERT_FALSE(r.is_error) << json::to_compact_text(r.content);
  auto read = backend.call("sheet.read", J::parse(R"({"range":"A1:A4"})"));
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(json::to_compact_text((*read)["values"]), R"([["Name"],["c"],["b"],["a"]])");
}

}  // namespace
}  // namespace tabryn::mcp
