/*
 * Checks the CLI's command runners against an engine. Programmatic calls refuse file dialogs and
 * drop form dialogs, and run_command turns failures into texts. formulas.evaluate works at a
 * chosen cell of the active sheet, the --sheet option resolves names before indexes, and the
 * listing filter searches ids, labels and menus. WithDialogs turns dialogs on for one test and
 * sets them off at scope exit.
 */
#include <gtest/gtest.h>

#include "cli.h"
#include "listings.h"
#include "runner.h"
#include "tabryn/core/cow.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/files/front_end.h"

using namespace tabryn;
using nlohmann::json;

namespace {

// A front end that answers dialogs, so the file commands queue their requests instead of failing.
struct WithDialogs {
  WithDialogs() { files::set_dialogs_available(true); }
  ~WithDialogs() { files::set_dialogs_available(false); }
};

// An engine with one workbook whose sheets are named as given.
std::unique_ptr<Engine> engine_with_sheets(std::initializer_list<const char*> names) {
  auto engine = cli::new_engine_with_workbook();
  Workbook& wb = make_mut(engine->documents[engine->active].book);
  // The fresh workbook's own sheets are dropped, so the list holds exactly the given names in
  // order.
  wb.sheets.clear();
  for (const char* n : names) wb.push_sheet(Sheet::make(n));
  // Copying the edited book into saved makes the new sheet list the document's saved state.
  engine->documents[engine->active].saved = engine->documents[engine->active].book;
  return engine;
}

}  // namespace

TEST(Runner, RefusesFileDialogsAndKeepsThemOutOfTheJournal) {
  WithDialogs dialogs;
  auto engine = cli::new_engine_with_workbook();
  // The journal size is taken first so the test can show that the refused call added no entry.
  const size_t journal = engine->journal.size();
  auto r = engine::run_programmatic(*engine, "file.open", json::object());
  // With dialogs available the command could queue an open dialog. The programmatic path refuses
  // instead, and its error names the missing path or base64.
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(),
            "invalid parameters for `file.open`: missing `path` or `base64`: programmatic calls never open dialogs");
  EXPECT_EQ(engine->journal.size(), journal);
  EXPECT_TRUE(engine->ui_requests.empty());

  // A command failing for its own reason keeps its own error.
  auto missing = engine::run_programmatic(*engine, "file.open", json{{"path", "no/such/dir/book.json"}});
  ASSERT_FALSE(missing);
  // A nonexistent path fails in the open itself, so its text must not carry the
  // programmatic-dialog note.
  EXPECT_EQ(missing.error().text().find("programmatic"), std::string::npos);
}

TEST(Runner, DropsFormDialogRequests) {
  WithDialogs dialogs;
  Engine engine;
  // file.options succeeds programmatically, yet the form dialog it would ask for is not left in
  // ui_requests.
  auto r = engine::run_programmatic(engine, "file.options", json::object());
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_TRUE(engine.ui_requests.empty());
}

TEST(Runner, CliRunnerGivesErrorTexts) {
  Engine engine;
  auto r = cli::run_command(engine, "no.such", json::object());
  ASSERT_FALSE(r);
  // run_command reports errors as plain strings, where run_programmatic's errors are objects read
  // through text().
  EXPECT_EQ(r.error(), "unknown command `no.such`");
  auto inspect = cli::run_command(engine, "document.inspect", json::object());
  ASSERT_FALSE(inspect);
  // document.inspect on an engine with no workbook fails and names that cause.
  EXPECT_NE(inspect.error().find("no workbook open"), std::string::npos);
}

TEST(Runner, EvaluateAtCells) {
  auto engine = engine_with_sheets({"Data", "Other"});
  // C3 holds 7 on the active Data sheet, so a formula can read a cell.
  ASSERT_TRUE(cli::run_command(*engine, "cell.set", json{{"cell", "C3"}, {"input", "7"}}));
  struct Case {
    json params;
    json value;
  } cases[] = {
      {json{{"formula", "=1+2"}}, json(3)},
      {json{{"formula", "=1/4"}}, json(0.25)},
      {json{{"formula", "=1/0"}}, json{{"error", "#DIV/0!"}}},
      {json{{"formula", "=SEQUENCE(2,2)"}}, json::array({json::array({1, 2}), json::array({3, 4})})},
      {json{{"formula", "=C3*2"}}, json(14)},
      {json{{"formula", "=ROW()"}, {"cell", "B9"}}, json(9)},
      {json{{"formula", "=ROW()"}, {"cell", "data!B4"}}, json(4)},
      {json{{"formula", "=\"a\""}}, json("a")},
  };
  // ROW() reports the row of the given cell, and a sheet prefix matches case-insensitively
  // (data!B4 names Data). Array results come back as rows of values, and errors as an object with
  // an error string.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params.dump());
    auto r = cli::run_command(*engine, "formulas.evaluate", c.params);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, c.value);
  }
  auto missing = cli::run_command(*engine, "formulas.evaluate", json::object());
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("missing `formula`"), std::string::npos);
  // The position is on the active sheet: a cell of another sheet, or of none, is refused.
  for (const char* cell : {"Nope!A1", "Other!A1"}) {
    auto bad = cli::run_command(*engine, "formulas.evaluate", json{{"formula", "=1"}, {"cell", cell}});
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().find("names a sheet other than the one this command works on"), std::string::npos);
  }
}

// With sheets Data, Other, Third and one named 2, a sheet name wins over an index, so "2" picks
// the sheet named 2 at index 3. "0", "+1" and "3" are zero-based indexes, and names match
// case-insensitively. Negative, out-of-range and overflowing numbers fail.
TEST(Runner, SheetOptionIsAnIndexUnlessASheetHasThatName) {
  struct Case {
    const char* option;
    size_t active;  // SIZE_MAX: fails
  } cases[] = {
      {"0", 0}, {"+1", 1}, {"data", 0}, {"2", 3}, {"3", 3}, {"OTHER", 1}, {"-1", SIZE_MAX}, {"9", SIZE_MAX},
      {"99999999999999999999999", SIZE_MAX},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    auto engine = engine_with_sheets({"Data", "Other", "Third", "2"});
    // Sheet 2 is made active before each case so a failed call can be seen to leave it there.
    engine->documents[engine->active].activate_sheet(2);
    auto r = cli::activate_sheet(*engine, std::string(c.option));
    if (c.active == SIZE_MAX) {
      EXPECT_FALSE(r);
      EXPECT_EQ(engine->documents[engine->active].book->active_sheet, 2u);
    } else {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(engine->documents[engine->active].book->active_sheet, c.active);
    }
  }
}

TEST(Listings, FilterByIdLabelAndMenu) {
  Engine engine;
  auto all = command::catalogue(command::table(), engine);
  // An absent or empty filter returns the whole catalogue, and a filter with no hit returns
  // nothing.
  EXPECT_EQ(cli::filter_listing(all, std::nullopt).size(), all.size());
  EXPECT_EQ(cli::filter_listing(all, std::string()).size(), all.size());
  EXPECT_TRUE(cli::filter_listing(all, std::string("zzz")).empty());
  auto save = cli::filter_listing(all, std::string("save"));
  ASSERT_FALSE(save.empty());
  // For the word "save", the id file.save is expected first among the hits.
  EXPECT_EQ(save.front().id, "file.save");
  for (const auto& c : save) {
    SCOPED_TRACE(c.id);
    bool hit = c.id.find("save") != std::string::npos || c.label.find("Save") != std::string::npos;
    // Each hit must show the word in its id, its label or one of its menu entries.
    for (const auto& m : c.menu) hit = hit || m.find("Save") != std::string::npos || m.find("save") != std::string::npos;
    EXPECT_TRUE(hit);
  }
  // Only ids, labels and menus are searched: a word of the synopsis alone finds nothing.
  EXPECT_TRUE(cli::filter_listing(all, std::string("xlsx|csv|tsv")).empty());
}
