// Inserting, deleting and moving rows, columns and cells, and the sheet management commands, through
// the engine's commands: references follow, refusals leave nothing behind, each command is one step.
#include <string>

#include "cmd/families.h"
#include "edit_test_fixture.h"
#include "tabryn/engine/command.h"

namespace tabryn::edit_testing {
namespace {

class SheetStructure : public EditTest {
 protected:
  // Writes one cell through the "cell.set" command on the sheet at the given index.
  void put(const char* a1, const std::string& input, size_t sheet = 0) {
    ok("cell.set", {{"cell", a1}, {"input", input}, {"sheet", sheet}});
  }
  // Fills each row with its own number, so after a shift a cell's value tells which row it came
  // from.
  void numbers(const char* column, int from, int to) {
    for (int i = from; i <= to; ++i) put((std::string(column) + std::to_string(i)).c_str(), std::to_string(i));
  }
  // Returns the cell's formula with "=" in front, so expectations read as typed.
  std::string f(const char* a1, size_t sheet = 0) { return "=" + formula(a1, sheet); }
  // The sheet names in order, joined by commas.
  std::string sheet_names() {
    std::string out;
    for (const SheetRef& s : book().sheets) out += (out.empty() ? "" : ",") + s->name;
    return out;
  }
};

TEST(SheetTable, EighteenRowsInOrder) {
  struct Row {
    const char* id;
    const char* label;
    bool undoable;
  } expected[] = {
      {"home.insertRows", "Insert Sheet Rows", true},
      {"home.insertColumns", "Insert Sheet Columns", true},
      {"home.deleteRows", "Delete Sheet Rows", true},
      {"home.deleteColumns", "Delete Sheet Columns", true},
      {"sheet.moveColumns", "Move Columns", true},
      {"home.insertCells", "Insert Cells\xE2\x80\xA6", true},
      {"home.insertCopiedCells", "Insert Copied Cells", true},
      {"home.deleteCells", "Delete Cells\xE2\x80\xA6", true},
      {"home.insertSheet", "Insert Sheet", true},
      {"home.deleteSheet", "Delete Sheet", true},
      {"sheet.rename", "Rename Sheet", true},
      {"sheet.move", "Move or Copy Sheet\xE2\x80\xA6", true},
      {"sheet.tabColor", "Tab Color", true},
      {"sheet.hide", "Hide Sheet", true},
      {"sheet.unhide", "Unhide Sheet\xE2\x80\xA6", true},
      {"sheet.activate", "Activate Sheet", false},
      {"sheet.next", "Next Sheet", false},
      {"sheet.previous", "Previous Sheet", false},
  };
  const auto rows = cmd::sheet::commands();
  ASSERT_EQ(rows.size(), std::size(expected));
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(expected[i].id);
    EXPECT_EQ(rows[i].id, expected[i].id);
    EXPECT_EQ(rows[i].label, expected[i].label);
    // Every command in the family is journaled; only the three navigation commands are not
    // undoable.
    EXPECT_TRUE(rows[i].journal);
    EXPECT_EQ(rows[i].undoable, expected[i].undoable);
  }
  // The family's rows stand together in the master table, in the same order.
  const auto& table = command::table();
  auto first = std::find_if(table.begin(), table.end(), [](const CommandDef& d) { return d.id == "home.insertRows"; });
  ASSERT_LE(std::distance(first, table.end()), std::ptrdiff_t(table.size()));
  // The GE check ensures at least all eighteen rows follow the found entry, so first[i] stays
  // inside the table; a missing id gives a distance of zero and fails here.
  ASSERT_GE(std::distance(first, table.end()), std::ptrdiff_t(std::size(expected)));
  for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(first[std::ptrdiff_t(i)].id, expected[i].id);
  // The row for "home.insertCopiedCells" is enabled only by the clipboard check.
  EXPECT_EQ(rows[6].enabled, command::enabled_needs_clipboard);
}

TEST_F(SheetStructure, DeletedRowsRewriteEveryReferenceToTheSheet) {
  numbers("A", 1, 10);
  ok("home.insertSheet", {{"name", "Sheet2"}});
  struct Case {
    const char* before;
    const char* after;
    const char* shows;
  } cases[] = {
      {"=Sheet1!A10", "=Sheet1!A7", "10"},
      {"=Sheet1!$A$10", "=Sheet1!$A$7", "10"},
      {"=Sheet1!A4", "=#REF!", "#REF!"},
      {"=SUM(Sheet1!A1:A10)", "=SUM(Sheet1!A1:A7)", "43"},
      {"=SUM(Sheet1!A4:A10)", "=SUM(Sheet1!A3:A7)", "40"},
      {"=SUM(Sheet1!A1:A4)", "=SUM(Sheet1!A1:A2)", "3"},
      {"=SUM(Sheet1!A3:A5)", "=SUM(#REF!)", "#REF!"},
      {"=SUM(Sheet1!B:B)", "=SUM(Sheet1!B:B)", "0"},
      {"=SUM(Sheet1!4:10)", "=SUM(Sheet1!3:7)", "40"},
      {"=sheet1!A10", "=sheet1!A7", "10"},
      {"=A10", "=A10", "0"},
  };
  // The formulas go into C1 to C11 of the second sheet, which refer to Sheet1.
  for (size_t i = 0; i < std::size(cases); ++i) put(("C" + std::to_string(i + 1)).c_str(), cases[i].before, 1);
  const size_t undo_before = doc().undo.size();
  // The sheet is named rather than given by index; the command replies null and adds exactly one
  // undo step.
  EXPECT_EQ(ok("home.deleteRows", {{"rows", "3:5"}, {"sheet", "Sheet1"}}), "null");
  EXPECT_EQ(doc().undo.size(), undo_before + 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].before);
    const std::string at = "C" + std::to_string(i + 1);
    EXPECT_EQ(f(at.c_str(), 1), cases[i].after);
    EXPECT_EQ(value(at.c_str(), 1), cases[i].shows);
  }
  // Rows 3 to 5 are gone, so row 6 now sits at row 3.
  EXPECT_EQ(value("A3"), "6");
  ok("edit.undo");
  EXPECT_EQ(f("C1", 1), "=Sheet1!A10");
  EXPECT_EQ(value("A3"), "3");
}

TEST_F(SheetStructure, SeveralSpansDeleteLastFirstAndInsertionsStretch) {
  numbers("A", 1, 12);
  // Spans are removed last first, so "8:8" still means the original row 8: rows 1, 2, 5, 6, 7, 9
  // remain, putting 9 in A6 and 5 in A3.
  ok("home.deleteRows", {{"rows", "3:4,8:8"}});
  EXPECT_EQ(value("A6"), "9");
  EXPECT_EQ(value("A3"), "5");
  ok("edit.undo");
  put("C1", "=A5");
  put("C2", "=SUM(A3:A10)");
  put("C3", "=SUM(5:10)");
  // Two rows before row 5: A5 moves to A7, A3:A10 spans the insertion and stretches to A12, and
  // rows 5:10 start at it and move whole to 7:12.
  ok("home.insertRows", {{"rows", "5:6"}});
  EXPECT_EQ(f("C1"), "=A7");
  EXPECT_EQ(f("C2"), "=SUM(A3:A12)");
  EXPECT_EQ(f("C3"), "=SUM(7:12)");
  EXPECT_EQ(value("A7"), "5");
}

TEST_F(SheetStructure, LineRefusalsLeaveNothingBehind) {
  struct Case {
    const char* id;
    nlohmann::json params;
    const char* error;
  } cases[] = {
      {"home.insertRows", {{"rows", "3:5,8:8"}}, "invalid parameters for `rows`: not a range: 3:5,8:8"},
      {"home.deleteRows", {{"rows", "3:5,,7:7"}}, "invalid parameters for `rows`: not a range: "},
      {"home.deleteColumns", {{"cols", "B"}}, "invalid parameters for `cols`: not a range: B"},
      {"home.insertRows",
       {{"rows", "1048576:1048576"}, {"count", 2}},
       "invalid parameters for `home.insertRows`: the inserted lines would extend past the end of the worksheet"},
  };
  put("A1", "1");
  // The book pointer is kept so the check below shows the document still holds the very same book
  // object.
  const auto before = doc().book;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(fails(c.id, c.params), c.error);
    EXPECT_EQ(doc().book, before);
  }
  // With a value in the last row, any row insertion would push it off the sheet and is refused.
  put("A1048576", "x");
  EXPECT_EQ(fails("home.insertRows", {{"rows", "2:2"}}),
            "To prevent possible loss of data, Tabryn cannot shift nonblank cells off of the worksheet.");
}

TEST_F(SheetStructure, ProtectedSheetsRefuseUnlessAllowed) {
  put("A5", "1");
  // The protection is set on a copy of the book swapped into the document directly, not through a
  // command.
  auto wb = std::make_shared<Workbook>(book());
  wb->sheet_mut(0)->protection = SheetProtection{};
  wb->sheet_mut(0)->protection->insert_rows = true;
  wb->sheet_mut(0)->protection->delete_rows = true;
  doc().book = wb;
  const char* refusal = "The cell or chart you're trying to change is on a protected sheet.";
  // Column insertion is not among the allowed actions.
  EXPECT_EQ(fails("home.insertColumns", {{"cols", "B:B"}}), refusal);
  // Row records without a style count as locked.
  EXPECT_EQ(fails("home.deleteRows", {{"rows", "2:2"}}), refusal);
  // Row insertion is allowed, and A5 moves to A6.
  ok("home.insertRows", {{"rows", "2:2"}});
  EXPECT_EQ(value("A6"), "1");
}

TEST_F(SheetStructure, CellShiftsFollowTheirBand) {
  put("B2", "b2");
  put("B4", "b4");
  put("E20", "=B2");
  put("E21", "=SUM(B1:B3)");
  put("E22", "=B1");
  // Inserting B2:C3 and shifting right moves rows 2 and 3 from column B two columns right; B4 lies
  // outside the band and stays.
  ok("home.insertCells", {{"range", "B2:C3"}, {"shift", "right"}});
  EXPECT_EQ(value("D2"), "b2");
  EXPECT_EQ(value("B4"), "b4");
  EXPECT_EQ(f("E20"), "=D2");
  // SUM(B1:B3) and B1 reach outside the shifted band and keep their text.
  EXPECT_EQ(f("E21"), "=SUM(B1:B3)");
  EXPECT_EQ(f("E22"), "=B1");
  ok("edit.undo");
  // The shift value is case-sensitive; "Right" is not recognized and the cells shift down by two.
  ok("home.insertCells", {{"range", "B2:C3"}, {"shift", "Right"}});  // not "right": shifts down
  EXPECT_EQ(value("B4"), "b2");
  EXPECT_EQ(f("E20"), "=B4");
  ok("edit.undo");
  put("E23", "=B5");
  put("E24", "=SUM(B1:B10)");
  // Deleting B2:B3 shifts cells up: a reference into the block becomes #REF!, B5 moves to B3, and
  // B1:B10, which holds the whole column band, shrinks to B1:B8.
  ok("home.deleteCells", {{"range", "B2:B3"}});
  EXPECT_EQ(f("E20"), "=#REF!");
  EXPECT_EQ(f("E23"), "=B3");
  EXPECT_EQ(f("E24"), "=SUM(B1:B8)");
  EXPECT_EQ(value("B2"), "b4");
}

TEST_F(SheetStructure, CellShiftsRefuseToSplitATable) {
  auto wb = std::make_shared<Workbook>(book());
  Table t;
  t.name = "T";
  t.range = *RangeRef::parse("A1:C5");
  t.columns = {{.name = "a"}, {.name = "b"}, {.name = "c"}};
  wb->sheet_mut(0)->tables.push_back(t);
  doc().book = wb;
  // A shift that would move only part of a table is refused.
  const char* refusal = "This operation isn't allowed: it would shift cells in a table on your worksheet.";
  EXPECT_EQ(fails("home.deleteCells", {{"range", "A1:A1"}}), refusal);
  EXPECT_EQ(fails("home.insertCells", {{"range", "A4:B4"}}), refusal);
  // A block below the table shifts nothing in it, and deleting the whole table range removes the
  // table.
  ok("home.insertCells", {{"range", "A10:B10"}});
  ok("home.deleteCells", {{"range", "A1:C5"}});
  EXPECT_TRUE(sheet().tables.empty());
}

TEST_F(SheetStructure, MoveColumnsCarriesReferencesAndReplies) {
  put("B1", "b");
  put("D1", "d");
  put("H1", "=B1");
  put("H2", "=D1");
  put("H3", "=SUM(B1:C1)");
  // The active cell is B7 (row index 6, column index 1) before the move.
  doc().selection = Selection::at({6, 1});
  // "before" is a column index in the original numbering: B:C moved in front of index 5 (F) lands
  // at D:E, and D:E move left into B:C.
  EXPECT_EQ(ok("sheet.moveColumns", {{"cols", "B:C"}, {"before", 5}}), R"({"cols":"D:E"})");
  EXPECT_EQ(value("D1"), "b");
  EXPECT_EQ(value("B1"), "d");
  EXPECT_EQ(f("H1"), "=D1");
  EXPECT_EQ(f("H2"), "=B1");
  EXPECT_EQ(f("H3"), "=SUM(D1:E1)");
  EXPECT_EQ(doc().selection.ranges.front().fmt_a1(), "D:E");
  // The active cell follows its column, from B7 to D7.
  EXPECT_EQ(doc().selection.active.fmt_a1(), "D7");
  const auto before = doc().book;
  // B:C in front of index 2 is already in place: the reply repeats the columns and the book object
  // is unchanged.
  EXPECT_EQ(ok("sheet.moveColumns", {{"cols", "B:C"}, {"before", 2}}), R"({"cols":"B:C"})");
  EXPECT_EQ(doc().book, before);
  EXPECT_EQ(fails("sheet.moveColumns", {{"cols", "B:C"}}), "invalid parameters for `sheet.moveColumns`: missing `before`");
  // Back again: D:E in front of B.
  EXPECT_EQ(ok("sheet.moveColumns", {{"cols", "D:E"}, {"before", 1}}), R"({"cols":"B:C"})");
  EXPECT_EQ(value("B1"), "b");
  EXPECT_EQ(value("D1"), "d");
  EXPECT_EQ(f("H1"), "=B1");
}

TEST_F(SheetStructure, SheetsInsertCopyDeleteAndRename) {
  ok("sheet.rename", {{"name", "Jan"}});
  EXPECT_EQ(ok("home.insertSheet", {{"name", "sheet2"}}), R"({"index":1,"name":"sheet2"})");
  // Without a name the first free "SheetN" name is taken; Sheet1 is free since the first sheet
  // became Jan.
  EXPECT_EQ(ok("home.insertSheet"), R"({"index":2,"name":"Sheet1"})");
  EXPECT_EQ(fails("home.insertSheet", {{"name", "HISTORY"}}).empty(), false);
  ok("sheet.rename", {{"sheet", 1}, {"name", "Feb"}});
  // The surrounding spaces are trimmed.
  ok("sheet.rename", {{"sheet", 2}, {"name", "  Mar  "}});
  EXPECT_EQ(sheet_names(), "Jan,Feb,Mar");
  ok("home.insertSheet", {{"name", "Data"}});
  put("A1", "=SUM(Jan:Mar!B2)", 3);
  put("A2", "=Jan!B2+1", 3);
  put("A3", "=Feb!A1*2", 3);
  // A position past the end appends the copy; each copy of Data gets the next free " (n)" suffix.
  ok("sheet.move", {{"sheet", "Data"}, {"to", 9}, {"copy", true}});
  ok("sheet.move", {{"sheet", "Data"}, {"to", 9}, {"copy", true}});
  EXPECT_EQ(sheet_names(), "Jan,Feb,Mar,Data,Data (2),Data (3)");
  ok("home.deleteSheet", {{"sheet", "Jan"}});
  // Deleting the first sheet of a 3D range shrinks it to Feb:Mar, while a plain reference to Jan
  // becomes #REF!.
  EXPECT_EQ(f("A1", 2), "=SUM(Feb:Mar!B2)");
  EXPECT_EQ(f("A2", 2), "=#REF!+1");
  ok("sheet.rename", {{"sheet", "Feb"}, {"name", "My Sheet"}});
  // The new name has a space, so it is quoted, in both the original Data sheet (index 2) and its
  // copy (index 3).
  EXPECT_EQ(f("A3", 2), "='My Sheet'!A1*2");
  EXPECT_EQ(f("A3", 3), "='My Sheet'!A1*2");
  // Undo reverses only the last command, the rename.
  ok("edit.undo");
  EXPECT_EQ(f("A3", 2), "=Feb!A1*2");
}

TEST_F(SheetStructure, RenameReachesTextsOutsideCells) {
  ok("home.insertSheet", {{"name", "Report"}});
  auto wb = std::make_shared<Workbook>(book());
  Sheet& r = *wb->sheet_mut(1);
  Chart c;
  c.series.push_back(Series{.values = "Sheet1!$B$2:$B$5"});
  c.series[0].bubble_sizes = "Sheet1!C2:C5";
  c.pivot = "Sheet1!PivotTable1";
  c.source = "Sheet1!A1:C5";
  r.charts.push_back(c);
  r.sparklines.push_back(Sparkline{.cell = {0, 0}, .source = "Sheet1!B2:M2"});
  CondFormat cf;
  cf.ranges = {*RangeRef::parse("A1:A3")};
  cf.rule = CfRule::Expression{.formula = "A1>Sheet1!$Z$1"};
  r.cond_formats.push_back(cf);
  Validation v;
  v.ranges = {*RangeRef::parse("B1")};
  v.kind = ValidationKind::List;
  v.f1 = "=Sheet1!$A$1:$A$9";
  r.validations.push_back(v);
  r.hyperlinks[{0, 0}] = Hyperlink{.target = "Sheet1!A1"};
  PivotTable p;
  p.source = "Sheet1!$A$1:$C$5";
  r.pivots.push_back(p);
  doc().book = wb;
  // The new name has a space, so every rewritten reference below comes back quoted.
  ok("sheet.rename", {{"sheet", 0}, {"name", "New Data"}});
  const Sheet& now = sheet(1);
  EXPECT_EQ(now.charts[0].series[0].values, "'New Data'!$B$2:$B$5");
  EXPECT_EQ(*now.charts[0].series[0].bubble_sizes, "'New Data'!C2:C5");
  EXPECT_EQ(*now.charts[0].pivot, "'New Data'!PivotTable1");
  EXPECT_EQ(*now.charts[0].source, "'New Data'!A1:C5");
  EXPECT_EQ(now.sparklines[0].source, "'New Data'!B2:M2");
  EXPECT_EQ(now.cond_formats[0].rule.get_if<CfRule::Expression>()->formula, "A1>'New Data'!$Z$1");
  EXPECT_EQ(now.validations[0].f1, "='New Data'!$A$1:$A$9");
  EXPECT_EQ(now.hyperlinks.begin()->second.target, "'New Data'!A1");
  EXPECT_EQ(now.pivots[0].source, "'New Data'!$A$1:$C$5");
  // Names clash regardless of case.
  EXPECT_EQ(fails("sheet.rename", {{"sheet", 1}, {"name", "new data"}}), "That name is already taken. Try a different one.");
  // A sheet may take its own name in another case.
  ok("sheet.rename", {{"sheet", 0}, {"name", "NEW DATA"}});
  EXPECT_EQ(book().sheets[0]->name, "NEW DATA");
}

TEST_F(SheetStructure, NextAndPreviousSkipHiddenSheets) {
  ok("home.insertSheet");
  ok("home.insertSheet");
  ok("sheet.activate", {{"sheet", 0}});
  ok("sheet.hide", {{"sheet", 1}});
  // Next from sheet 0 skips the hidden sheet 1; at the last visible sheet it stays rather than
  // wrapping.
  ok("sheet.next");
  EXPECT_EQ(book().active_sheet, 2u);
  ok("sheet.next");
  EXPECT_EQ(book().active_sheet, 2u);
  ok("sheet.previous");
  EXPECT_EQ(book().active_sheet, 0u);
  // Unhide without a sheet replies null and asks the interface to choose, listing the hidden
  // sheets.
  EXPECT_EQ(ok("sheet.unhide"), "null");
  ASSERT_FALSE(e.ui_requests.empty());
  EXPECT_EQ(json::to_compact_text(e.ui_requests.back().params), R"({"sheets":["Sheet2"]})");
  ok("sheet.hide", {{"sheet", 2}});
  // With sheets 1 and 2 hidden, sheet 0 is the only visible one, so hiding or deleting it is
  // refused.
  EXPECT_EQ(fails("sheet.hide", {{"sheet", 0}}), "A workbook must contain at least one visible worksheet.");
  EXPECT_EQ(fails("home.deleteSheet", {{"sheet", 0}}), "A workbook must contain at least one visible worksheet.");
  auto wb = std::make_shared<Workbook>(book());
  wb->protected_structure = true;
  doc().book = wb;
  const char* locked = "The workbook is protected and cannot be changed.";
  EXPECT_EQ(fails("sheet.unhide", {{"sheet", 1}}), locked);
  EXPECT_EQ(fails("home.insertSheet"), locked);
  EXPECT_EQ(fails("sheet.rename", {{"name", "X"}}), locked);
  // Workbook structure protection does not stop a tab color change.
  ok("sheet.tabColor", {{"color", "#FF0000"}});
}

TEST_F(SheetStructure, RowEditsDropACopyOfTheSameDocument) {
  put("A1", "1");
  ok("edit.copy", {{"range", "A1"}});
  ASSERT_TRUE(e.clipboard);
  // A row edit on the document the copy came from clears the clipboard.
  ok("home.insertRows", {{"rows", "5:5"}});
  EXPECT_FALSE(e.clipboard);
}

TEST_F(SheetStructure, InsertCopiedCellsMakesRoomAndPastes) {
  put("B2", "1");
  put("C3", "4");
  put("E5", "e5");
  put("F6", "f6");
  ok("edit.copy", {{"range", "B2:C3"}});
  const size_t undo_before = doc().undo.size();
  // The 2x2 copied block is inserted at E5 with a default downward shift, pushing E5 and F6 two
  // rows down to E7 and F8.
  ok("home.insertCopiedCells", {{"at", "E5"}});
  EXPECT_EQ(value("E5"), "1");
  EXPECT_EQ(value("F6"), "4");
  EXPECT_EQ(value("E7"), "e5");
  EXPECT_EQ(value("F8"), "f6");
  EXPECT_EQ(doc().selection.ranges.front().fmt_a1(), "E5:F6");
  // Making room and pasting together add one undo step.
  EXPECT_EQ(doc().undo.size(), undo_before + 1);
  ok("edit.undo");
  EXPECT_EQ(value("E5"), "e5");

  ok("edit.cut", {{"range", "B2:C3"}});
  // A cut cell block is refused; only cut whole rows or columns can be inserted, and the clipboard
  // is kept.
  EXPECT_EQ(fails("home.insertCopiedCells", {{"at", "E5"}}),
            "Insert Cut Cells works on whole rows or columns; cut whole rows or columns, or use Paste.");
  ASSERT_TRUE(e.clipboard);
  EXPECT_EQ(fails("home.insertCopiedCells", {{"at", "E5"}, {"shift", "up"}}),
            "invalid parameters for `home.insertCopiedCells`: unknown `shift`: up (down or right)");
}

TEST_F(SheetStructure, InsertCopiedRowsAndAFailedPasteLeavesNothing) {
  numbers("A", 1, 12);
  ok("edit.copy", {{"range", "2:3"}});
  // Copied whole rows are inserted as whole rows before row 10, pushing the old row 10 down to row
  // 12.
  ok("home.insertCopiedCells", {{"at", "A10"}});
  EXPECT_EQ(value("A10"), "2");
  EXPECT_EQ(value("A11"), "3");
  EXPECT_EQ(value("A12"), "10");
  EXPECT_EQ(doc().selection.ranges.front().fmt_a1(), "10:11");
  ok("edit.undo");

  // Rows may be inserted on this protected sheet but its locked cells not written: the paste fails
  // after the insertion, and the command leaves nothing behind, its clipboard included.
  ok("edit.copy", {{"range", "2:3"}});
  auto wb = std::make_shared<Workbook>(book());
  wb->sheet_mut(0)->protection = SheetProtection{};
  wb->sheet_mut(0)->protection->insert_rows = true;
  doc().book = wb;
  const auto before = doc().book;
  const size_t undo_before = doc().undo.size();
  // The rows can be inserted but the paste into locked cells fails, and the whole command is
  // rolled back.
  EXPECT_FALSE(fails("home.insertCopiedCells", {{"at", "A10"}}).empty());
  EXPECT_EQ(doc().book, before);
  EXPECT_EQ(doc().undo.size(), undo_before);
  EXPECT_TRUE(e.clipboard);
}

TEST_F(SheetStructure, InsertCutRowsMovesThem) {
  numbers("A", 1, 10);
  put("C1", "=A2");
  ok("edit.cut", {{"range", "2:3"}});
  // The target row 3 lies inside the cut rows 2:3.
  EXPECT_EQ(fails("home.insertCopiedCells", {{"at", "A3"}}), "The cut rows or columns can't be inserted inside themselves.");
  // Rows 4 to 9 move up two, the cut rows land at 8 and 9 just above the old row 10, which stays
  // at A10.
  ok("home.insertCopiedCells", {{"at", "A10"}});
  EXPECT_EQ(value("A2"), "4");
  EXPECT_EQ(value("A8"), "2");
  EXPECT_EQ(value("A9"), "3");
  EXPECT_EQ(value("A10"), "10");
  // The reference follows the moved cell from A2 to A8.
  EXPECT_EQ(f("C1"), "=A8");
  EXPECT_EQ(doc().selection.ranges.front().fmt_a1(), "8:9");
  // Inserting cut rows uses up the clipboard.
  EXPECT_FALSE(e.clipboard);
}

}  // namespace
}  // namespace tabryn::edit_testing
