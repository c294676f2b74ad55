// The hidden JSON stores, the watch window, custom views and the window and view-mode commands.
#include <memory>
#include <string>
#include <vector>

#include "edit_test_fixture.h"
#include "tabryn/engine/ops/hidden_names.h"
#include "tabryn/engine/ops/hidden_store.h"

namespace tabryn {
namespace {

using edit_testing::EditTest;

// Builds a defined name. With no scope it belongs to the workbook; with an index it is
// sheet-level, as in the "sheet-level name first" case.
DefinedName named(std::string name, std::string formula, std::optional<size_t> scope = std::nullopt) {
  return DefinedName{.name = std::move(name), .scope = scope, .formula = std::move(formula)};
}

// The store is read from the first name matching "_tb_scripts" exactly, whatever its scope. Any
// fault in that name gives {}, even when a later name holds good data. The formula must be one
// quoted string with inner quotes doubled. White space after the JSON inside the quotes is
// accepted, but other trailing text is not.
TEST(HiddenStoreTest, ReadsTheFirstNameOfTheStoreOnly) {
  struct Case {
    const char* name;
    std::vector<DefinedName> names;
    const char* expected;
  };
  const Case cases[] = {
      {"no store", {named("Other", R"("{""a"":1}")")}, "{}"},
      {"another letter case", {named("_TB_SCRIPTS", R"("{""a"":1}")")}, "{}"},
      {"sheet-level name first", {named("_tb_scripts", R"("{""a"":1}")", 0)}, R"({"a":1})"},
      {"first not quoted decides", {named("_tb_scripts", "{}x"), named("_tb_scripts", R"("{""a"":1}")")}, "{}"},
      {"single quote", {named("_tb_scripts", "\"")}, "{}"},
      {"value then more", {named("_tb_scripts", R"("{}x")")}, "{}"},
      {"value then white space", {named("_tb_scripts", "\"[1] \"")}, "[1]"},
      {"doubled quotes inside", {named("_tb_scripts", R"("{""k"":""a\""b""}")")}, R"({"k":"a\"b"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(json::to_compact_text(store::read_hidden_store(c.names, kScriptsStoreName)), c.expected);
  }
}

TEST(HiddenStoreTest, WriteReplacesEveryNameOfTheStoreAndRoundTrips) {
  Workbook wb = Workbook::make();
  // Of these four names, the write removes both exact "_tb_watch" names, at sheet and workbook
  // level. The differently cased one and Rate stay, and one new name is added, leaving 3.
  wb.names = {named("_tb_watch", "1", 0), named("_TB_WATCH", "2"), named("_tb_watch", "3"), named("Rate", "2")};
  const nlohmann::json value{{"b", "say \"hi\" \\ ok"}, {"a", 1}};
  store::write_hidden_store(wb, kWatchStoreName, value);
  ASSERT_EQ(wb.names.size(), 3u);
  EXPECT_EQ(wb.names[0].name, "_TB_WATCH");
  EXPECT_EQ(wb.names[1].name, "Rate");
  const DefinedName& s = wb.names[2];
  EXPECT_EQ(s.name, "_tb_watch");
  EXPECT_FALSE(s.scope);
  EXPECT_TRUE(s.hidden);
  // The kept names stay in order and the new name goes last, at workbook level and hidden. The
  // JSON is compact with keys sorted ("a" before "b"), wrapped in quotes, with each quote doubled
  // and JSON's own backslash escapes kept.
  EXPECT_EQ(s.formula, R"("{""a"":1,""b"":""say \""hi\"" \\ ok""}")");
  // Reading back what was written gives the original value.
  EXPECT_EQ(store::read_hidden_store(wb.names, kWatchStoreName), value);
}

class ExtraViewsTest : public EditTest {};

TEST_F(ExtraViewsTest, WatchWindowListsCellsByTheirSheetAndWritesOnlyOnChange) {
  ok("cell.set", {{"cell", "B5"}, {"input", "=1/0"}});
  ok("cell.set", {{"cell", "A1"}, {"input", "7"}});
  // Takes the undo depth before the first watch call. The check at the end shows that no list
  // change added an undo step.
  const size_t undo = doc().undo.size();
  struct Step {
    const char* name;
    nlohmann::json params;
    const char* expected;
  };
  // Each step's expected text is the whole list after that call. Adding text already present adds
  // nothing, and "remove" matches the exact text. A range is listed under its own text but shows
  // A1's value, and formula is null for a constant.
  const Step steps[] = {
      {"a formula with an error", {{"add", "Sheet1!B5"}}, R"([{"cell":"Sheet1!B5","formula":"=1/0","value":"#DIV/0!"}])"},
      {"the same text again", {{"add", "Sheet1!B5"}}, R"([{"cell":"Sheet1!B5","formula":"=1/0","value":"#DIV/0!"}])"},
      {"a range shows A1, an unknown sheet the active one",
       {{"add", "Sheet1!A1:B2"}},
       R"([{"cell":"Sheet1!B5","formula":"=1/0","value":"#DIV/0!"},{"cell":"Sheet1!A1:B2","formula":null,"value":"7"}])"},
      {"added and removed in one call", {{"add", "Nope!C3"}, {"remove", "Nope!C3"}},
       R"([{"cell":"Sheet1!B5","formula":"=1/0","value":"#DIV/0!"},{"cell":"Sheet1!A1:B2","formula":null,"value":"7"}])"},
      {"removed", {{"remove", "Sheet1!B5"}}, R"([{"cell":"Sheet1!A1:B2","formula":null,"value":"7"}])"},
      {"an empty cell", {{"add", "nope!C3"}},
       R"([{"cell":"Sheet1!A1:B2","formula":null,"value":"7"},{"cell":"nope!C3","formula":null,"value":""}])"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(ok("formulas.watchWindow", s.params), s.expected);
  }
  const WorkbookRef before = doc().book;
  // A call with neither add nor remove commits nothing, so the workbook pointer stays the same.
  ok("formulas.watchWindow", nlohmann::json::object());
  EXPECT_EQ(doc().book, before);
  EXPECT_EQ(doc().undo.size(), undo);
  EXPECT_TRUE(doc().dirty());
}

TEST_F(ExtraViewsTest, CustomViewSavesAndShowsSheetSelectionZoomAndPanes) {
  // Each saved view holds the sheet index, selection text, zoom, and panes as [rows, columns] or
  // null. Freezing at C3 gives [2,2].
  EXPECT_EQ(ok("view.customViews", {{"save", "v1"}}), R"({"v1":{"freeze":null,"selection":"A1","sheet":0,"zoom":100}})");
  ok("selection.set", {{"range", "B2:C3,E:E,4:6"}});
  ok("view.zoom", {{"percent", 150}});
  ok("view.freezePanes", {{"cell", "C3"}});
  EXPECT_EQ(ok("view.customViews", {{"save", "wide"}}),
            R"({"v1":{"freeze":null,"selection":"A1","sheet":0,"zoom":100},)"
            R"("wide":{"freeze":[2,2],"selection":"B2:C3,E:E,4:6","sheet":0,"zoom":150}})");
  // Inserting a sheet and changing the zoom move away from the saved state, so the show below has
  // something to restore.
  ok("home.insertSheet");
  ok("view.zoom", {{"percent", 80}});
  ok("view.customViews", {{"show", "wide"}});
  // Showing "wide" makes sheet 0 active again and restores all three selection ranges, the 150
  // zoom and the panes.
  EXPECT_EQ(book().active_sheet, 0u);
  ASSERT_EQ(doc().selection.ranges.size(), 3u);
  EXPECT_EQ(doc().selection.ranges[1].fmt_a1(), "E:E");
  EXPECT_EQ(sheet(0).zoom, 150);
  EXPECT_EQ(sheet(0).freeze, (std::pair<uint32_t, uint32_t>{2, 2}));
  // Showing v1 clears the panes and sets the zoom back to 100.
  ok("view.customViews", {{"show", "v1"}});
  EXPECT_FALSE(sheet(0).freeze);
  EXPECT_EQ(sheet(0).zoom, 100);

  EXPECT_EQ(fails("view.customViews", {{"show", "gone"}}), "invalid parameters for `view.customViews`: no such view");
  // A "save" that is no text counts as absent, so the delete is the action.
  EXPECT_EQ(ok("view.customViews", {{"save", 3}, {"delete", "wide"}}),
            R"({"v1":{"freeze":null,"selection":"A1","sheet":0,"zoom":100}})");
}

TEST_F(ExtraViewsTest, CustomViewOnAMissingSheetAppliesNothing) {
  // Writes the store into a copy of the workbook, so the view entries can hold values the command
  // would not save.
  auto wb = std::make_shared<Workbook>(book());
  store::write_hidden_store(*wb, kCustomViewsStoreName,
                            {{"edited", {{"freeze", {0, 0}}, {"selection", "C3"}, {"sheet", 4}, {"zoom", 1000}}},
                             {"clamped", {{"freeze", {0, 0}}, {"zoom", 1000}}}});
  doc().book = wb;
  // The view names sheet 4, which does not exist. The show fails before applying anything, so
  // sheet 0 keeps zoom 100 and no panes.
  EXPECT_EQ(fails("view.customViews", {{"show", "edited"}}), "invalid parameters for `sheet`: no such sheet");
  EXPECT_EQ(sheet(0).zoom, 100);
  EXPECT_FALSE(sheet(0).freeze);
  // With no "sheet" key the view applies to sheet 0, and the stored zoom of 1000 comes out as 400.
  ok("view.customViews", {{"show", "clamped"}});
  EXPECT_EQ(sheet(0).zoom, 400);
  // Panes of zero rows and columns are panes all the same.
  EXPECT_EQ(sheet(0).freeze, (std::pair<uint32_t, uint32_t>{0, 0}));
}

TEST_F(ExtraViewsTest, NewWindowIsAnUnsavedCopyWithoutPath) {
  doc().path = std::filesystem::path("books") / "sales.json";
  ok("cell.set", {{"cell", "A1"}, {"input", "1"}});
  // The copy becomes the active document at index 1.
  EXPECT_EQ(ok("view.newWindow"), R"({"index":1})");
  const Document& copy = e.documents[1];
  EXPECT_FALSE(copy.path);
  // The copy has no path, is named after the file with ":2" added, and is clean even though the
  // first document was edited.
  EXPECT_EQ(copy.name, "sales.json:2");
  EXPECT_FALSE(copy.dirty());
  ok("cell.set", {{"cell", "A1"}, {"input", "2"}});
  // Reads document 0 directly. The edit made in the active copy leaves the original's A1 at 1.
  EXPECT_EQ(e.documents[0].book->sheets[0]->cell_value(0, 0).as_number(), 1);
  EXPECT_EQ(ok("view.switchWindows"), R"([{"active":false,"hidden":false,"index":0,"title":"sales.json"},)"
                                      R"({"active":true,"hidden":false,"index":1,"title":"sales.json:2"}])");
}

TEST_F(ExtraViewsTest, HidingAndUnhidingWindowsMovesTheActiveDocument) {
  // With a single document, hiding it lists index 0 as hidden and it stays active.
  ok("view.hideWindow");
  EXPECT_EQ(e.active, 0u);
  EXPECT_EQ(e.hidden_windows, std::vector<uint64_t>{0});
  ok("view.unhideWindow");
  EXPECT_TRUE(e.hidden_windows.empty());
  ok("view.newWindow");
  ok("view.newWindow");
  // Each new window adds ":2" to the name of the active document. The second copy is made from
  // "Book1:2", which gives "Book1:2:2".
  EXPECT_EQ(e.documents[2].name, "Book1:2:2");
  struct Step {
    const char* id;
    nlohmann::json params;
    size_t active;
    std::vector<uint64_t> hidden;
  };
  // Traced from active 2: each hide appends the active index and moves to another document, and
  // the third hide leaves 0 active even though every window is hidden. An unhide with no index
  // takes the last hidden one and makes it active. An index that is not hidden changes nothing and
  // is not refused.
  const Step steps[] = {
      {"view.hideWindow", {}, 0, {2}},
      {"view.hideWindow", {}, 1, {2, 0}},
      {"view.hideWindow", {}, 0, {2, 0, 1}},
      {"view.unhideWindow", {}, 1, {2, 0}},
      {"view.unhideWindow", {{"index", 7}}, 1, {2, 0}},
      {"view.unhideWindow", {{"index", 2}}, 2, {0}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.id) + json::to_compact_text(s.params));
    ok(s.id, s.params);
    EXPECT_EQ(e.active, s.active);
    EXPECT_EQ(e.hidden_windows, s.hidden);
  }
  // Closing a document takes its index out of the list and moves the higher ones down.
  e.hidden_windows = {0, 2, 1, 2};
  e.close_document(1);
  EXPECT_EQ(e.hidden_windows, (std::vector<uint64_t>{0, 1, 1}));
}

TEST_F(ExtraViewsTest, SplitTogglesFrozenPanesAndViewModesKeepADocumentClean) {
  ok("selection.set", {{"range", "C4"}});
  // Splitting at C4 freezes the 3 rows above and the 2 columns to the left of the active cell. A
  // second split removes the panes.
  ok("view.split");
  EXPECT_EQ(sheet(0).freeze, (std::pair<uint32_t, uint32_t>{3, 2}));
  ok("view.split");
  EXPECT_FALSE(sheet(0).freeze);

  ok("home.insertSheet");
  // Setting saved to the current book marks the document clean, so the check below shows that view
  // modes leave it clean.
  doc().saved = doc().book;
  // With no sheet given, the mode goes to the second sheet, as the check below shows. Naming
  // Sheet1 changes sheet 0 instead.
  EXPECT_EQ(ok("view.pageLayout"), R"({"view":"pageLayout"})");
  EXPECT_EQ(ok("view.pageBreakPreview", {{"sheet", "Sheet1"}}), R"({"view":"pageBreakPreview"})");
  EXPECT_EQ(sheet(1).view, ViewMode::pageLayout);
  EXPECT_EQ(sheet(0).view, ViewMode::pageBreakPreview);
  EXPECT_FALSE(doc().dirty());
  // An unknown sheet name is refused with the name quoted.
  EXPECT_EQ(fails("view.normal", {{"sheet", "Nope"}}), "invalid parameters for `sheet`: no sheet named `Nope`");
}

}  // namespace
}  // namespace tabryn
