// The extra commands' table: the rows in catalogue order between the inspection and the drawing
// families, and the rows that change nothing.
#include <algorithm>
#include <string>

#include "cmd/extra.h"
#include "cmd/families.h"
#include "edit_test_fixture.h"

namespace tabryn::edit_testing {
namespace {

using nlohmann::json;

// Joins the menu path with " > " and puts no separator before the first part. An empty menu gives
// "", which is what the rows with no menu expect.
std::string menu_text(const CommandDef& row) {
  std::string out;
  for (std::string_view m : row.menu) out += (out.empty() ? "" : " > ") + std::string(m);
  return out;
}

TEST(ExtraTable, FiftySevenRowsInCatalogueOrder) {
  // One expected table row. "always" picks enabled_always over enabled_needs_workbook. "journal"
  // and "undoable" are separate flags: the view rows are journalled but not undoable, and the
  // listing rows are neither. A null shortcut means the row must have none.
  struct Row {
    const char* id;
    const char* label;
    const char* menu;
    const char* synopsis;
    bool always;
    bool journal;
    bool undoable;
    const char* shortcut;
  } expected[] = {
      {"chart.addElement", "Add Chart Element", "Chart Design > Chart Layouts",
       "{chart?, element: title|legend|dataLabels|gridlines|axisTitles|smooth|trendline, on?: bool, position?: "
       "bottom|top|left|right; trendline: series?: index (default all), type?: "
       "linear|exponential|linearForecast|movingAverage|logarithmic|power|polynomial, order?: 2..6, period?: 2..255, "
       "forward?, backward?, displayEquation?, displayRSquared?}",
       false, true, true, nullptr},
      {"chart.quickLayout", "Quick Layout", "Chart Design > Chart Layouts", "{chart?, layout: 1..6}", false, true, true,
       nullptr},
      {"chart.changeColors", "Change Colors", "Chart Design > Chart Styles",
       "{chart?, palette: colorful|monochrome|accent1..accent6 | colors: [hex\xE2\x80\xA6]}", false, true, true,
       nullptr},
      {"chart.selectData", "Select Data\xE2\x80\xA6", "Chart Design > Data",
       "{chart?, range?: \"Sheet1!A1:D7\", byRows?: bool, categories?: \"Sheet1!A2:A7\" (Horizontal (Category) Axis "
       "Labels for every series; \"\" clears), removeSeries?: [index\xE2\x80\xA6]}",
       false, true, true, nullptr},
      {"chart.changeType", "Change Chart Type\xE2\x80\xA6", "Chart Design > Type", "{chart?, type, subtype?}", false,
       true, true, nullptr},
      {"chart.move", "Move Chart\xE2\x80\xA6", "Chart Design > Location",
       "{chart?, sheet?: name (moves to that sheet), at?: \"B2\"}", false, true, true, nullptr},
      {"chart.formatSelection", "Format Selection", "Format > Current Selection",
       "{chart?, series?: index, color?: hex}", false, true, true, nullptr},
      {"chart.shapeFill", "Shape Fill", "Format > Shape Styles", "{chart? | kind: shape, id?, series?, color: hex}",
       false, true, true, nullptr},
      {"chart.shapeOutline", "Shape Outline", "Format > Shape Styles", "{kind: shape, id?, color: hex}", false, true,
       true, nullptr},
      {"arrange.bringForward", "Bring Forward", "Page Layout > Arrange",
       "{kind: chart|image|shape, id, toFront?: bool}", false, true, true, nullptr},
      {"arrange.sendBackward", "Send Backward", "Page Layout > Arrange", "{kind: chart|image|shape, id, toBack?: bool}",
       false, true, true, nullptr},
      {"arrange.selectionPane", "Selection Pane", "Page Layout > Arrange",
       "{} \xE2\x86\x92 objects on the sheet in stacking order", false, false, false, nullptr},
      {"arrange.align", "Align", "Page Layout > Arrange",
       "{kind: chart|image|shape, ids: [..], align: left|center|right|top|middle|bottom}", false, true, true, nullptr},
      {"arrange.group", "Group", "Page Layout > Arrange",
       "{kind, ids} (moves objects together: aligns their anchors to the first)", false, true, true, nullptr},
      {"arrange.rotate", "Rotate", "Page Layout > Arrange",
       "{kind: shape, id, flip?: horizontal|vertical} (swaps width/height for 90\xC2\xB0 turns)", false, true, true,
       nullptr},
      {"view.normal", "Normal", "View > Workbook Views",
       "{sheet?} \xE2\x86\x92 {view} (per sheet, saved with the file)", false, true, false, nullptr},
      {"view.pageLayout", "Page Layout", "View > Workbook Views",
       "{sheet?} \xE2\x86\x92 {view}: pages on paper with rulers; headers and footers are edited in place (per sheet, "
       "saved with the file)",
       false, true, false, nullptr},
      {"view.pageBreakPreview", "Page Break Preview", "View > Workbook Views",
       "{sheet?} \xE2\x86\x92 {view} (per sheet, saved with the file)", false, true, false, nullptr},
      {"view.customViews", "Custom Views\xE2\x80\xA6", "View > Workbook Views",
       "{save?: name, show?: name, delete?: name} \xE2\x86\x92 list", false, true, false, nullptr},
      {"view.split", "Split", "View > Window",
       "{} (toggles a split at the active cell; shown as frozen panes in this version)", false, true, false, nullptr},
      {"view.newWindow", "New Window", "View > Window", "{} opens a second window on the same workbook (a linked copy)",
       false, true, false, nullptr},
      {"view.arrangeAll", "Arrange All", "View > Window", "{}", false, true, false, nullptr},
      {"view.hideWindow", "Hide", "View > Window", "{}", false, true, false, nullptr},
      {"view.unhideWindow", "Unhide\xE2\x80\xA6", "View > Window", "{index?}", false, true, false, nullptr},
      {"view.switchWindows", "Switch Windows", "View > Window", "{} \xE2\x86\x92 open windows", true, false, false,
       nullptr},
      {"view.ruler", "Ruler", "View > Show",
       "{on?} \xE2\x86\x92 {on}: rulers in Page Layout view (an application option)", false, true, false, nullptr},
      {"view.macros", "Macros", "View > Macros", "{} \xE2\x86\x92 scripts", false, false, false, nullptr},
      {"table.resize", "Resize Table", "Table Design > Properties", "{table?, range: \"A1:F20\"}", false, true, true,
       nullptr},
      {"table.removeDuplicates", "Remove Duplicates", "Table Design > Tools", "{table?, columns?}", false, true, true,
       nullptr},
      {"data.fromTextCsv", "From Text/CSV", "Data > Get & Transform Data",
       "{path | text, delimiter?: \",\", sheet?: new sheet name} \xE2\x86\x92 imports into a new sheet as a table",
       false, true, true, nullptr},
      {"data.getData", "Get Data", "Data > Get & Transform Data",
       "{path | text} (CSV/TSV/JSON array of objects) \xE2\x86\x92 new sheet table", false, true, true, nullptr},
      {"data.fromTableRange", "From Table/Range", "Data > Get & Transform Data",
       "{range?} \xE2\x86\x92 copies the table/range to a new sheet as a table", false, true, true, nullptr},
      {"data.queriesConnections", "Queries & Connections", "Data > Queries & Connections",
       "{} \xE2\x86\x92 imported tables", false, false, false, nullptr},
      {"automate.recordActions", "Record Actions", "Automate > Scripting Tools",
       "{stop?: bool, name?: script name when stopping}", false, true, false, nullptr},
      {"automate.newScript", "New Script", "Automate > Scripting Tools", "{name, commands: [{command, params}] }",
       false, true, true, nullptr},
      {"automate.allScripts", "All Scripts", "Automate > Scripting Tools", "{} \xE2\x86\x92 saved scripts", false,
       false, false, nullptr},
      {"automate.runScript", "Run Script", "", "{name}", false, true, true, nullptr},
      {"automate.deleteScript", "Delete Script", "", "{name}", false, true, true, nullptr},
      {"insert.checkbox", "Checkbox", "Insert > Cell Controls",
       "{range?} (TRUE/FALSE and empty cells draw as checkboxes, empty ones become FALSE, other values show as they "
       "are; click or Space toggles; Delete unchecks, then removes; Clear Formats removes and keeps the values)",
       false, true, true, nullptr},
      {"cell.toggleCheckbox", "Toggle Checkbox", "", "{cell?}", false, true, true, "Space"},
      {"pageLayout.themeColors", "Colors", "Page Layout > Themes", "{name: theme name | colors: [12 hex]}", false, true,
       true, nullptr},
      {"pageLayout.themeFonts", "Fonts", "Page Layout > Themes", "{major, minor}", false, true, true, nullptr},
      {"pageLayout.themeEffects", "Effects", "Page Layout > Themes",
       "{name} (chart effects preset; stored with the theme name)", false, true, true, nullptr},
      {"pageLayout.background", "Background", "Page Layout > Page Setup",
       "{path? | clear?: bool} (sheet background picture)", false, true, true, nullptr},
      {"home.drawBorder", "Draw Border", "Home > Font", "{range, edge: top|bottom|left|right|grid, style?, color?}",
       false, true, true, nullptr},
      {"home.newCellStyle", "New Cell Style\xE2\x80\xA6", "Home > Styles",
       "{name, fromCell?: \"A1\" (default: active cell)}", false, true, true, nullptr},
      {"home.addIns", "Add-ins", "Home > Add-ins",
       "{} \xE2\x86\x92 Tabryn extends through MCP and scripts instead of add-ins", true, false, false, nullptr},
      {"formulas.recentlyUsed", "Recently Used", "Formulas > Function Library",
       "{} \xE2\x86\x92 recently used functions in this workbook", false, false, false, nullptr},
      {"formulas.financial", "Financial", "Formulas > Function Library", "{}", true, false, false, nullptr},
      {"formulas.logical", "Logical", "Formulas > Function Library", "{}", true, false, false, nullptr},
      {"formulas.text", "Text", "Formulas > Function Library", "{}", true, false, false, nullptr},
      {"formulas.dateTime", "Date & Time", "Formulas > Function Library", "{}", true, false, false, nullptr},
      {"formulas.lookupReference", "Lookup & Reference", "Formulas > Function Library", "{}", true, false, false,
       nullptr},
      {"formulas.mathTrig", "Math & Trig", "Formulas > Function Library", "{}", true, false, false, nullptr},
      {"formulas.moreFunctions", "More Functions", "Formulas > Function Library",
       "{category?: Statistical|Engineering|Information|Database|Compatibility|Web|Cube}", true, false, false, nullptr},
      {"formulas.useInFormula", "Use in Formula", "Formulas > Defined Names",
       "{name} (inserts the name into the cell being edited)", false, true, true, nullptr},
      {"formulas.watchWindow", "Watch Window", "Formulas > Formula Auditing",
       "{add?: \"Sheet1!B5\", remove?: \"\xE2\x80\xA6\"} \xE2\x86\x92 watched cells with current values", false, false,
       false, nullptr},
  };
  // The whole command table. The extra family is found inside it by position, not read from its
  // own list.
  const std::vector<CommandDef>& table = command::table();
  // The family starts at chart.addElement. Every later check indexes from this iterator.
  const auto first =
      std::find_if(table.begin(), table.end(), [](const CommandDef& d) { return d.id == "chart.addElement"; });
  ASSERT_NE(first, table.end());
  // Requires room for every expected row plus one more. That makes first[size] safe to read for
  // the draw.pen check below.
  ASSERT_GE(table.end() - first, std::ptrdiff_t(std::size(expected)) + 1);
  // The inspection family stands right before, the drawing family right after.
  ASSERT_NE(first, table.begin());
  // Reading first[-1] is valid only because the check above rules out first being the table's
  // start. The row before the family must be the last row of the inspection family.
  EXPECT_EQ(first[-1].id, cmd::inspect::commands().back().id);
  EXPECT_EQ(first[std::ptrdiff_t(std::size(expected))].id, "draw.pen");
  // The family's own list has exactly as many rows as the expected table, so no extra row sits
  // anywhere else in the table.
  EXPECT_EQ(cmd::extra::commands().size(), std::size(expected));
  // Rows are compared in order, so a swapped pair fails on both rows even if each row's fields are
  // correct.
  for (size_t i = 0; i < std::size(expected); ++i) {
    const Row& want = expected[i];
    const CommandDef& got = first[std::ptrdiff_t(i)];
    SCOPED_TRACE(want.id);
    EXPECT_EQ(got.id, want.id);
    EXPECT_EQ(got.label, want.label);
    EXPECT_EQ(menu_text(got), want.menu);
    EXPECT_EQ(got.params, want.synopsis);
    // Compares function pointers. A row counts as "always" only if it uses enabled_always; any
    // other predicate must be enabled_needs_workbook.
    EXPECT_EQ(got.enabled, want.always ? &command::enabled_always : &command::enabled_needs_workbook);
    EXPECT_EQ(got.journal, want.journal);
    EXPECT_EQ(got.undoable, want.undoable);
    // Checks that a shortcut is present before comparing its text. Of the expected rows, only
    // cell.toggleCheckbox has one.
    EXPECT_EQ(got.shortcut.has_value(), want.shortcut != nullptr);
    if (want.shortcut && got.shortcut) {
      EXPECT_EQ(*got.shortcut, want.shortcut);
    }
    // Every row must have a run function, including the rows whose only job is to list or to
    // change nothing.
    EXPECT_NE(got.run, nullptr);
    // find_command must return a pointer to this very table row, not to a copy or to another row
    // with the same id.
    EXPECT_EQ(command::find_command(want.id), &got);
    // Ids are found exactly once in the whole table.
    EXPECT_EQ(std::count_if(table.begin(), table.end(), [&](const CommandDef& d) { return d.id == want.id; }), 1);
  }
}

TEST(ExtraTable, WorkbookRowsAreRefusedWithoutOneAndAlwaysRowsAreNot) {
  // A fresh Engine has no workbook, as the expected refusal text shows.
  Engine e;
  // Both ids are rows with "always" false in the table above. The refusal text must match what
  // CmdError::disabled builds for "no workbook open", word for word.
  EXPECT_EQ(e.run_command("formulas.recentlyUsed", json::object()).error().text(),
            CmdError::disabled("formulas.recentlyUsed", "no workbook open").text());
  EXPECT_EQ(e.run_command("view.arrangeAll", json::object()).error().text(),
            CmdError::disabled("view.arrangeAll", "no workbook open").text());
}

class ExtraNoOp : public EditTest {};

TEST_F(ExtraNoOp, ArrangeAllAndThemeEffectsChangeNothingButAreJournalled) {
  // Gives the undo list an entry before the cases run, so the size checks compare against a
  // history that is not empty.
  ASSERT_TRUE(run("cell.set", {{"cell", "A1"}, {"input", "1"}}));
  const struct Case {
    const char* id;
    json params;
  } cases[] = {
      {"view.arrangeAll", json::object()},
      {"view.arrangeAll", {{"anything", 5}}},
      {"pageLayout.themeEffects", {{"name", "Glow"}}},
      {"pageLayout.themeEffects", json::array({1, 2})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Keeps the shared pointer itself. Comparing pointers afterwards proves that no new workbook
    // version was committed, not merely that the contents are equal.
    const auto before = doc().book;
    const size_t undo = doc().undo.size(), redo = doc().redo.size(), journal = e.journal.size();
    EXPECT_EQ(ok(c.id, c.params), "null");
    EXPECT_EQ(doc().book, before);
    EXPECT_EQ(doc().undo.size(), undo);
    EXPECT_EQ(doc().redo.size(), redo);
    // Each case adds exactly one journal entry under its own id, even though nothing else changes.
    ASSERT_EQ(e.journal.size(), journal + 1);
    EXPECT_EQ(e.journal.back().id, c.id);
  }
}

}  // namespace
}  // namespace tabryn::edit_testing
