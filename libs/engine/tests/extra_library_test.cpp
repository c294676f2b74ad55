// The function library commands (categories, recently used functions, names into the editor,
// add-ins) and the theme, border and cell style shortcuts.
#include <string>
#include <vector>

#include "edit_test_fixture.h"

namespace tabryn {
namespace {

using edit_testing::EditTest;

class ExtraLibraryTest : public EditTest {};

// Recently used names come from the journal, so a fresh document lists none.
TEST_F(ExtraLibraryTest, RecentlyUsedWalksCellEntriesNewestFirst) {
  EXPECT_EQ(ok("formulas.recentlyUsed"), "[]");
  // "hello" is no formula and "=1+" does not parse, so neither adds a name. run is used because
  // such input may be refused.
  const char* inputs[] = {"=SUM(A1:A3)", "=ROUND(AVERAGE(B1:B3),2)", "=SUM(C1)", "hello", "=1+"};
  for (const char* input : inputs) run("cell.set", {{"cell", "D1"}, {"input", input}});
  // Newest entry first and each name once. The older SUM is dropped, and within a formula the
  // outer call comes before the inner one (ROUND before AVERAGE).
  EXPECT_EQ(ok("formulas.recentlyUsed"), R"(["SUM","ROUND","AVERAGE"])");
  // Entries are pushed straight into the journal without running them. The "==" entry still yields
  // MAX, but the range.fill input adds no MIN, since only cell.set entries are read.
  e.journal.push_back({"cell.set", {{"cell", "D1"}, {"input", "==MAX(1,2)"}}});
  e.journal.push_back({"range.fill", {{"input", "=MIN(1)"}}});
  EXPECT_EQ(ok("formulas.recentlyUsed"), R"(["MAX","SUM","ROUND","AVERAGE"])");
}

// Entries whose calls are all known already are passed over without a parse; a new name hidden
// beside known ones, behind a prefix or in other letter case must still be found.
TEST_F(ExtraLibraryTest, RecentlyUsedFindsNewNamesBesideKnownOnes) {
  struct Case {
    std::vector<std::string> inputs;  // oldest first
    const char* names;
  };
  // The cases cover lowercase names, which come out in upper case; a space before the parenthesis;
  // "SUM(" inside a string literal, which is no call; the _xlfn. prefix, which is dropped; and a
  // quoted sheet name with parentheses, which adds nothing.
  const Case cases[] = {
      {{"=sum(A1)+len(\"x\")", "=SUM(A2)"}, R"(["SUM","LEN"])"},
      {{"=SUM (A1)+ABS(-1)", "=SUM(A2)"}, R"(["SUM","ABS"])"},
      {{"=IF(TRUE,\"SUM(\",MIN(1))", "=SUM(A2)"}, R"(["SUM","IF","MIN"])"},
      {{"=_xlfn.CONCAT(\"a\")+sum(1)", "=CONCAT(\"b\")+SUM(2)"}, R"(["CONCAT","SUM"])"},
      {{"=MAX(1)+'My (Sheet)'!A1", "=MAX(2)"}, R"(["MAX"])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names);
    // The journal is cleared per case so only that case's inputs are read.
    e.journal.clear();
    for (const std::string& input : c.inputs) e.journal.push_back({"cell.set", {{"cell", "D1"}, {"input", input}}});
    EXPECT_EQ(ok("formulas.recentlyUsed"), c.names);
  }
}

TEST_F(ExtraLibraryTest, CategoriesListTheCatalogueAndNeedNoWorkbook) {
  struct Case {
    const char* id;
    nlohmann::json params;
    const char* category;
  };
  // moreFunctions falls back to Statistical both with no category and with a non-string one.
  const Case cases[] = {
      {"formulas.dateTime", nlohmann::json::object(), "DateTime"},
      {"formulas.lookupReference", nlohmann::json::object(), "Lookup"},
      {"formulas.moreFunctions", nlohmann::json::object(), "Statistical"},
      {"formulas.moreFunctions", {{"category", 5}}, "Statistical"},
      {"formulas.moreFunctions", {{"category", "Engineering"}}, "Engineering"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string listed = ok(c.id, c.params);
    EXPECT_EQ(listed, ok("formulas.functions", {{"category", c.category}}));
    // The list is more than the two characters of "[]".
    EXPECT_GT(listed.size(), 2u);
  }
  // An engine with no workbook still answers catalogue commands, but recentlyUsed needs a
  // document.
  Engine bare;
  EXPECT_TRUE(bare.run_command("formulas.financial", nullptr));
  EXPECT_EQ(bare.run_command_text("formulas.recentlyUsed", nullptr).error(),
            "command `formulas.recentlyUsed` is not available right now: no workbook open");
  EXPECT_EQ(json::to_compact_text(*bare.run_command("home.addIns", nullptr)),
            "{\"addIns\":[],\"hint\":\"Use tabryn-cli mcp or Automate \xE2\x80\xBA scripts\"}");
}

// The command does not edit the cell itself. It asks the front end to open the editor with "="
// plus the name.
TEST_F(ExtraLibraryTest, UseInFormulaAsksTheEditorForTheName) {
  EXPECT_EQ(ok("formulas.useInFormula", {{"name", "Rate"}}), "null");
  ASSERT_EQ(e.ui_requests.size(), 1u);
  EXPECT_EQ(e.ui_requests[0].name, "editCell");
  EXPECT_EQ(json::to_compact_text(e.ui_requests[0].params), R"({"text":"=Rate"})");
  // No undo step is recorded because nothing in the workbook changed.
  EXPECT_TRUE(doc().undo.empty());
  EXPECT_EQ(fails("formulas.useInFormula", {{"name", 1}}), "invalid parameters for `formulas.useInFormula`: missing `name`");
}

TEST_F(ExtraLibraryTest, DrawBorderChoosesThePresetByEdge) {
  struct Case {
    nlohmann::json params;
    bool top, bottom, left, right;  // borders of B2 inside B2:C3
  };
  // B2 is the top-left cell of B2:C3. With edge "left" only its left border is set, and "outline"
  // gives it just the outer top and left edges. "Top", in this letter case, and an empty object
  // both give all four edges.
  const Case cases[] = {
      {{{"edge", "left"}, {"preset", "none"}}, false, false, true, false},
      {{{"edge", "outline"}}, true, false, true, false},
      {{{"edge", "Top"}}, true, true, true, true},
      {nlohmann::json::object(), true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(json::to_compact_text(c.params));
    nlohmann::json p = c.params;
    p["range"] = "B2:C3";
    ok("home.drawBorder", p);
    const Borders& b = book().styles.style(cell("B2")->style).borders;
    EXPECT_EQ(b.top.style != BorderStyle::None, c.top);
    EXPECT_EQ(b.bottom.style != BorderStyle::None, c.bottom);
    EXPECT_EQ(b.left.style != BorderStyle::None, c.left);
    EXPECT_EQ(b.right.style != BorderStyle::None, c.right);
    // Each case is undone so the next starts without borders.
    ok("edit.undo");
  }
}

TEST_F(ExtraLibraryTest, ThemeShortcutsKeepWhatTheyDoNotSet) {
  const Theme before = book().theme;
  // Setting only the major font leaves the minor font, colours and theme name as they were.
  ok("pageLayout.themeFonts", {{"major", "Georgia"}});
  EXPECT_EQ(book().theme.major_font, "Georgia");
  EXPECT_EQ(book().theme.minor_font, before.minor_font);
  EXPECT_EQ(book().theme.colors, before.colors);
  EXPECT_EQ(book().theme.name, before.name);

  nlohmann::json colors = nlohmann::json::array();
  // Twelve colours alternate, so odd indexes such as 1 get #102030, stored as 0x102030.
  for (int i = 0; i < 12; ++i) colors.push_back(i % 2 ? "#102030" : "#A0B0C0");
  ok("pageLayout.themeColors", {{"colors", colors}});
  EXPECT_EQ(book().theme.name, before.name);
  EXPECT_EQ(book().theme.colors[1], 0x102030u);
  // The error names `pageLayout.theme`, not `pageLayout.themeColors`.
  EXPECT_EQ(fails("pageLayout.themeColors", {{"name", "No Such"}}),
            "invalid parameters for `pageLayout.theme`: unknown theme `No Such`");
}

TEST_F(ExtraLibraryTest, NewCellStyleKeepsOneStylePerNameIgnoringCase) {
  ok("home.bold", {{"range", "A1"}});
  // Column D (index 3) gets an italic copy of style 0 by swapping in an edited workbook, so empty
  // cells such as D7 take that column style.
  auto wb = std::make_shared<Workbook>(book());
  Style italic = wb->styles.style(0);
  italic.font.italic = true;
  wb->sheet_mut(0)->cols[3].style = wb->styles.intern(italic);
  doc().book = wb;

  ok("home.newCellStyle", {{"name", "Accent"}, {"fromCell", "A1"}});
  ok("home.newCellStyle", {{"name", "Other"}, {"fromCell", "B1"}});
  // "ACCENT" replaces "Accent" regardless of letter case. It keeps the new spelling, moves behind
  // "Other", and takes D7's italic, non-bold style.
  EXPECT_EQ(ok("home.newCellStyle", {{"name", "ACCENT"}, {"fromCell", "D7"}}), R"({"name":"ACCENT"})");
  ASSERT_EQ(book().cell_styles.size(), 2u);
  EXPECT_EQ(book().cell_styles[0].first, "Other");
  EXPECT_EQ(book().cell_styles[1].first, "ACCENT");
  EXPECT_TRUE(book().cell_styles[1].second.font.italic);
  EXPECT_FALSE(book().cell_styles[1].second.font.bold);
  EXPECT_EQ(fails("home.newCellStyle", {{"name", 3}}), "invalid parameters for `home.newCellStyle`: missing `name`");
}

}  // namespace
}  // namespace tabryn
