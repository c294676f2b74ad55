// Copy, cut, paste and paste special through the engine's commands.
#include <string>

#include "cmd/edit_commands.h"
#include "edit_test_fixture.h"
#include "tabryn/engine/ops/clipboard_reader.h"
#include "tabryn/engine/ops/paste_modes.h"

namespace tabryn::edit_testing {
namespace {

// Adds helpers: set writes a value block from its top-left cell, select makes a one-range
// selection with its first cell in both cell fields, and pasted runs edit.pasteSpecial and returns
// the reply.
class ClipboardCommands : public EditTest {
 protected:
  void set(const char* range, nlohmann::json values) { ok("range.setValues", {{"range", range}, {"values", values}}); }
  void select(const char* a1) {
    auto r = RangeRef::parse(a1);
    doc().selection = Selection{{*r}, r->start, r->start};
  }
  std::string pasted(nlohmann::json p) { return ok("edit.pasteSpecial", std::move(p)); }
};

TEST_F(ClipboardCommands, CopyHandsOutTheTabText) {
  set("B2", {{1, 2}, {3, 4}});
  // Columns are joined by tabs and each row, the last included, ends in a newline.
  EXPECT_EQ(ok("edit.copy", {{"range", "B2:C3"}}), R"({"range":"B2:C3","text":"1\t2\n3\t4\n"})");
  ASSERT_TRUE(e.clipboard);
  EXPECT_FALSE(e.clipboard->cut);
  // The record holds the document's own workbook pointer.
  EXPECT_EQ(e.clipboard->book, doc().book);  // shared, not copied
  // The one undo step is the range.setValues made by set.
  EXPECT_TRUE(doc().undo.size() == 1);       // the copy made no undo step of its own
}

TEST_F(ClipboardCommands, CopyQuotesAndSkipsHiddenRows) {
  set("A1", {{"say \"hi\"", "a\tb", "c\rd"}, {"hidden", "", ""}, {"x", "", ""}});
  auto wb = std::make_shared<Workbook>(book());
  wb->sheet_mut(0)->rows[1].hidden = true;
  doc().book = wb;
  EXPECT_EQ(ok("edit.copy", {{"range", "A1:C3"}}),
            R"({"range":"A1:C3","text":"\"say \"\"hi\"\"\"\t\"a\tb\"\tc\rd\nx\t\t\n"})");
}

TEST_F(ClipboardCommands, WholeLinesAreTrimmedToTheData) {
  // On an empty sheet the whole column C is cut down to C1 alone, giving a single empty line.
  EXPECT_EQ(ok("edit.copy", {{"range", "C:C"}}), R"({"range":"C1","text":"\n"})");
  set("A1", {{1, 2, 3, 4, 5}});
  set("A5", {{1}});
  // With data in A1:E1 and A5, rows 2:3 are trimmed to columns A:E and column C to rows 1:5, while
  // the record keeps the requested C:C.
  EXPECT_EQ(nlohmann::json::parse(ok("edit.copy", {{"range", "2:3"}}))["range"], "A2:E3");
  EXPECT_EQ(nlohmann::json::parse(ok("edit.copy", {{"range", "C:C"}}))["range"], "C1:C5");
  EXPECT_EQ(e.clipboard->requested_range, *RangeRef::parse("C:C"));
}

TEST_F(ClipboardCommands, HtmlOnlyWhenAskedAndSmall) {
  set("A1", {{1}});
  // HTML is added only for the boolean true and only for a small block; A1:CV101, 100 columns by
  // 101 rows, gets none.
  EXPECT_TRUE(nlohmann::json::parse(ok("edit.copy", {{"range", "A1:B2"}, {"html", true}})).contains("html"));
  EXPECT_FALSE(nlohmann::json::parse(ok("edit.copy", {{"range", "A1:B2"}, {"html", "yes"}})).contains("html"));
  EXPECT_FALSE(nlohmann::json::parse(ok("edit.copy", {{"range", "A1:CV101"}, {"html", true}})).contains("html"));
}

TEST_F(ClipboardCommands, SeveralRanges) {
  set("A1", {{1, "b1", 10}, {2, "b2", 20}, {3, "b3", 30}});
  ok("cell.set", {{"cell", "C3"}, {"input", "=A3*100"}});
  ok("edit.copy", {{"range", "D9"}});
  // Cut over several ranges is refused, and the refusal leaves the earlier D9 record in place.
  EXPECT_EQ(fails("edit.cut", {{"range", "A1:A2,C1:C2"}}), "This action won't work on multiple selections.");
  EXPECT_EQ(e.clipboard->range, *RangeRef::parse("D9"));  // the previous record stays
  // C1:C3 and A1:A3 are packed in sheet order into the two-column block A1:B3, and C3's =A3*100 is
  // packed as its value 300.
  EXPECT_EQ(ok("edit.copy", {{"range", "C1:C3,A1:A3"}}), R"({"range":"A1:B3","text":"1\t10\n2\t20\n3\t300\n"})");
  const Sheet& packed = *e.clipboard->book->sheets[0];
  // In the packed book, row 2 column 1 is B3, the packed C3, and it holds no formula.
  EXPECT_FALSE(packed.cells.get(2, 1)->formula);  // values, not formulas
  EXPECT_NE(e.clipboard->book, doc().book);
  EXPECT_EQ(value("B1"), "b1");                   // the document itself is untouched
  EXPECT_EQ(e.clipboard->ranges.size(), 2u);

  struct Case {
    const char* ranges;
    const char* block;  // "" when refused
  } cases[] = {
      {"A1:B1,A4:B5", "A1:B3"},
      {"A1:A3,B2:B4", ""},
      {"A1:B2,B1:C2", ""},
      {"A1:A2,A1:A2", ""},
      {"XFC1:XFD1,A1:A1", "A1:C1"},
      {"A3:B3,A1:B1", "A1:B2"},
  };
  // Ranges with the same rows, or the same columns, are packed side by side or stacked in sheet
  // order. A1:B1 and A4:B5 make three rows, and XFC1:XFD1 with A1:A1 make three columns. Ranges
  // that share neither, overlap or repeat are refused.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ranges);
    auto r = run("edit.copy", {{"range", c.ranges}});
    // The empty string marks a case that is refused.
    if (*c.block) {
      ASSERT_TRUE(r);
      EXPECT_EQ((*r)["range"], c.block);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().text(), "This action won't work on multiple selections.");
    }
  }
  // A link paste of a several-range copy is refused.
  ok("edit.copy", {{"range", "A1:A3,C1:C3"}});
  // The records of both A1:A3 and C1:C3 are kept, and a link paste of them is refused.
  EXPECT_EQ(fails("edit.pasteSpecial", {{"link", true}}), "This action won't work on multiple selections.");
}

TEST_F(ClipboardCommands, ClearClipboardEmptiesBoth) {
  ok("edit.copy", {{"range", "A1"}});
  ok("edit.formatPainter");
  EXPECT_EQ(ok("edit.clearClipboard"), "null");
  // Both the clipboard record and the format painter are reset, so a later paste special finds
  // nothing.
  EXPECT_FALSE(e.clipboard);
  EXPECT_FALSE(e.format_painter);
  EXPECT_EQ(fails("edit.pasteSpecial"),
            "command `edit.pasteSpecial` is not available right now: the clipboard is empty");
}

TEST_F(ClipboardCommands, PasteRepeatsOverALargerSelection) {
  set("A1", {{1, 2}, {3, 4}});
  ok("edit.copy", {{"range", "A1:B2"}});
  select("D1:G4");
  // D1:G4 holds exactly two by two copies of the 2x2 block, so G4 gets B2's 4 and F3 gets A1's 1.
  EXPECT_EQ(ok("edit.paste"), R"({"pasted":"D1:G4"})");
  EXPECT_EQ(value("G4"), "4");
  EXPECT_EQ(value("F3"), "1");
  select("D6:F9");  // width 3 is no multiple of 2: once
  // D6:F9 is 3 wide, which 2 does not divide, so one copy goes at the top-left.
  EXPECT_EQ(ok("edit.paste"), R"({"pasted":"D6:E7"})");
  EXPECT_EQ(value("F6"), "");
  select("D11:G14");  // "at" pastes once
  // An explicit position pastes one copy even though this selection would tile.
  EXPECT_EQ(ok("edit.paste", {{"at", "D11"}}), R"({"pasted":"D11:E12"})");
  EXPECT_EQ(value("F11"), "");
}

TEST_F(ClipboardCommands, TransposeShiftsEachFormulaByItsOwnDisplacement) {
  ok("cell.set", {{"cell", "A1"}, {"input", "a"}});
  ok("cell.set", {{"cell", "B1"}, {"input", "=B2"}});
  ok("cell.set", {{"cell", "C1"}, {"input", "c"}});
  ok("edit.copy", {{"range", "A1:C1"}});
  // A1:C1 turned into a column at E1 fills E1:E3. B1 lands at E2, one row down and three columns
  // right, so its B2 becomes E3.
  EXPECT_EQ(pasted({{"transpose", true}, {"at", "E1"}}), R"({"pasted":"E1:E3"})");
  EXPECT_EQ(formula("E2"), "E3");
  EXPECT_EQ(value("E3"), "c");
}

TEST_F(ClipboardCommands, CutMovesCellsAndReferences) {
  set("A1", {{1}, {2}, {3}});
  ok("cell.set", {{"cell", "C1"}, {"input", "=SUM(A1:A3)"}});
  ok("cell.set", {{"cell", "A3"}, {"input", "=A1*10"}});
  ok("edit.cut", {{"range", "A1:A3"}});
  // Cutting alone changes nothing: C1 still sums 1+2+10 = 13, with A3 = A1*10.
  EXPECT_EQ(value("C1"), "13");
  // The block moves from A1:A3 to A2:A4; C1's range follows it, and the moved formula names A2,
  // where A1's cell went.
  EXPECT_EQ(ok("edit.paste", {{"at", "A2"}}), R"({"pasted":"A2:A4"})");
  EXPECT_EQ(value("A1"), "");
  EXPECT_EQ(value("A2"), "1");
  EXPECT_EQ(formula("C1"), "SUM(A2:A4)");
  EXPECT_EQ(formula("A4"), "A2*10");  // the moved formula follows the moved cell it names
  EXPECT_EQ(value("C1"), "13");
  // After a cut is pasted the record is gone, and one undo brings back the earlier references.
  EXPECT_FALSE(e.clipboard);  // a cut pastes once
  ok("edit.undo");
  EXPECT_EQ(formula("C1"), "SUM(A1:A3)");
}

TEST_F(ClipboardCommands, CutPastedAsValuesCopiesAndKeepsTheRecord) {
  set("A1", {{1}, {2}, {3}});
  ok("edit.cut", {{"range", "A1:A3"}});
  // A cut pasted as values acts as a copy: the source keeps its cells and the record stays.
  pasted({{"what", "values"}, {"at", "C1"}});
  EXPECT_EQ(value("A1"), "1");
  EXPECT_EQ(value("C3"), "3");
  EXPECT_TRUE(e.clipboard);
}

TEST_F(ClipboardCommands, CutFollowsItsSheetThroughInsertionsAndRenames) {
  ok("cell.set", {{"cell", "A1"}, {"input", "5"}});
  auto wb = std::make_shared<Workbook>(book());
  wb->push_sheet(Sheet::make("Other"));
  doc().book = wb;
  // Other!B1 names Sheet1!A1, so the test can check that references follow the moved cell.
  ok("cell.set", {{"sheet", "Other"}, {"cell", "B1"}, {"input", "=Sheet1!A1"}});
  ok("edit.cut", {{"range", "A1"}});
  // A sheet is put in front and the source is renamed: the record's index and name are stale.
  auto moved = std::make_shared<Workbook>(book());
  moved->sheets.insert(moved->sheets.begin(), std::make_shared<const Sheet>(Sheet::make("Front")));
  moved->sheet_mut(1)->name = "Data";
  // After Front is inserted at index 0, index 2 is Other, and its C1 names the renamed source as
  // Data!A1.
  moved->sheet_mut(2)->set_cell(0, 2, Cell(Value(), FormulaRef(Formula::parse("=Data!A1")), 0));
  moved->sheet_mut(0)->set_cell(0, 0, Cell(Value::number(9)));
  doc().book = moved;
  // The cut is taken from the sheet now named Data at index 1 and pasted at A3 of Front.
  ok("edit.paste", {{"at", "A3"}});  // the active sheet (index 0, "Front") is the target
  EXPECT_EQ(value("A3", 0), "5");
  EXPECT_EQ(value("A1", 1), "");   // the cut cell left its own sheet
  EXPECT_EQ(value("A1", 0), "9");  // not the sheet now at the record's old index
  // The reference to Data!A1 follows the cell to Front!A3.
  EXPECT_EQ(formula("C1", 2), "Front!A3");

  // The source sheet deleted: the move is refused.
  ok("cell.set", {{"cell", "A1"}, {"input", "7"}});
  ok("edit.cut", {{"range", "A1"}});
  auto without = std::make_shared<Workbook>(book());
  // The last cut came from Front, the first sheet, which is erased here.
  without->sheets.erase(without->sheets.begin());
  doc().book = without;
  EXPECT_EQ(fails("edit.paste"), "The copied sheet no longer exists.");
}

TEST_F(ClipboardCommands, Operations) {
  struct Case {
    const char* name;
    nlohmann::json target;  // entered with range.setValues (strings starting "=" are formulas)
    nlohmann::json source;
    const char* op;
    const char* value;    // shown after
    const char* formula;  // after ("" none)
  } cases[] = {
      {"add", 10, 3, "add", "13", ""},
      {"subtract", 10, 3, "subtract", "7", ""},
      {"multiply", 10, 3, "multiply", "30", ""},
      {"divide", 10, 4, "divide", "2.5", ""},
      {"empty source add", 10, nullptr, "add", "10", ""},
      {"empty source multiply", 10, nullptr, "multiply", "0", ""},
      {"empty source divide", 10, nullptr, "divide", "#DIV/0!", ""},
      {"empty target subtract", nullptr, 3, "subtract", "-3", ""},
      {"text that reads as a number", "'12", 5, "add", "17", ""},
      {"text target kept", "abc", 5, "add", "abc", ""},
      {"error target kept", "#N/A", 5, "add", "#N/A", ""},
      {"boolean target replaced", true, 5, "add", "5", ""},
      {"pasted text stands", 10, "'5", "add", "5", ""},
      {"overflow", 1e308, 10, "multiply", "#NUM!", ""},
      {"negative zero", 0, -5, "multiply", "0", ""},
      {"unknown operation pastes plainly", "abc", 5, "power", "abc", ""},
      {"unknown operation over a number", 10, 5, "power", "5", ""},
      {"formula target wrapped", "=A5", 2, "multiply", "8", "(A5)*2"},
  };
  // Each case starts with a cleared record, an empty A1:C5 and A5 = 4; it puts the target at A1
  // and the source at C1, copies C1 and pastes its values onto A1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    e.clipboard.reset();
    ok("edit.clearAll", {{"range", "A1:C5"}});
    ok("cell.set", {{"cell", "A5"}, {"input", "4"}});
    set("A1", {{c.target}});
    set("C1", {{c.source}});
    ok("edit.copy", {{"range", "C1"}});
    pasted({{"what", "values"}, {"operation", c.op}, {"at", "A1"}});
    // An empty source counts as 0, so add leaves 10 and divide gives #DIV/0!. '12 reads as 12,
    // giving 17. Text and error targets stay, and 1e308*10 gives #NUM!. A formula target is
    // wrapped as (A5)*2 and shows 4*2 = 8.
    EXPECT_EQ(value("A1"), c.value);
    EXPECT_EQ(formula("A1"), c.formula);
  }
  // A pasted formula is never combined.
  ok("cell.set", {{"cell", "A1"}, {"input", "10"}});
  ok("cell.set", {{"cell", "C1"}, {"input", "=A5"}});
  ok("edit.copy", {{"range", "C1"}});
  pasted({{"what", "formulas"}, {"operation", "add"}, {"at", "A1"}});
  // Formulas are moved rather than combined: C1's =A5 shifted two columns left leaves the sheet
  // and becomes #REF!.
  EXPECT_EQ(formula("A1"), "#REF!");  // C1's =A5 moved two columns left
}

TEST_F(ClipboardCommands, ModesAndFlags) {
  // "notes" is accepted as another name for the comments mode.
  EXPECT_EQ(paste::parse_mode("notes"), paste::PasteMode::comments);
  ok("edit.copy", {{"range", "A1"}});
  // Mode names are case-sensitive, and an unknown one is a parameter error.
  EXPECT_EQ(fails("edit.pasteSpecial", {{"what", "Values"}}),
            "invalid parameters for `edit.pasteSpecial`: unknown `what`: Values");
  // A number given as what is accepted, and the paste at B1 succeeds.
  EXPECT_EQ(ok("edit.pasteSpecial", {{"what", 3}, {"at", "B1"}}), R"({"pasted":"B1"})");

  // Formats from an empty source position give style 0; skipBlanks leaves the target alone.
  const uint32_t pct = style_with_format("0%");
  put("B2", Cell(Value::number(1), pct));
  ok("edit.copy", {{"range", "A2"}});
  // A2 is empty, so pasting its formats leaves B2 with style 0.
  pasted({{"what", "formats"}, {"at", "B2"}});
  EXPECT_EQ(cell("B2")->style, 0u);
  put("B2", Cell(Value::number(1), pct));
  // With skipBlanks the empty source leaves B2 and its style alone.
  pasted({{"skipBlanks", true}, {"at", "B2"}});
  EXPECT_EQ(cell("B2")->style, pct);
  // "all" from an empty source clears the target.
  pasted({{"at", "B2"}});
  // The default mode from an empty source removes B2 altogether.
  EXPECT_EQ(cell("B2"), nullptr);

  // valuesAndNumberFormats: the value and the source's number format on the target's style.
  put("D1", Cell(Value::number(0.5), pct));
  ok("cell.set", {{"cell", "D2"}, {"input", "=D1*2"}});
  ok("edit.copy", {{"range", "D1:D2"}});
  // D1 holds 0.5 with 0% and D2 = D1*2 = 1. E1 gets the 0% format, and E2 gets the value 1 without
  // a formula.
  pasted({{"what", "valuesAndNumberFormats"}, {"at", "E1"}});
  EXPECT_EQ(num_fmt("E1"), "0%");
  EXPECT_EQ(formula("E2"), "");
  EXPECT_EQ(value("E2"), "1");
  pasted({{"link", true}, {"at", "F1"}});
  // A link paste writes a reference to each source cell at its own place.
  EXPECT_EQ(formula("F1"), "D1");
  EXPECT_EQ(formula("F2"), "D2");
}

TEST_F(ClipboardCommands, LinkAcrossSheetsQuotesTheName) {
  auto wb = std::make_shared<Workbook>(book());
  wb->push_sheet(Sheet::make("My Sheet"));
  doc().book = wb;
  ok("cell.set", {{"sheet", "My Sheet"}, {"cell", "B2"}, {"input", "3"}});
  doc().activate_sheet(1);
  select("B2");
  ok("edit.copy");
  doc().activate_sheet(0);
  pasted({{"link", true}, {"at", "A1"}, {"sheet", "Sheet1"}});
  // The sheet name holds a space, so the reference quotes it.
  EXPECT_EQ(formula("A1"), "'My Sheet'!B2");
  EXPECT_EQ(value("A1"), "3");
  pasted({{"link", true}, {"what", "comments"}, {"at", "A2"}});
  // A link paste with the comments mode writes nothing at A2.
  EXPECT_EQ(cell("A2"), nullptr);
}

TEST_F(ClipboardCommands, ValidationCommentsAndMerges) {
  auto wb = std::make_shared<Workbook>(book());
  Sheet& s = *wb->sheet_mut(0);
  Validation v;
  v.ranges = {*RangeRef::parse("A1:A2")};
  v.kind = ValidationKind::Custom;
  v.f1 = "=A1>B1";
  s.validations.push_back(v);
  Comment note;
  note.text = "note";
  s.comments[{0, 0}] = note;
  s.merges.push_back(*RangeRef::parse("B1:C1"));
  s.set_cell(0, 0, Cell(Value::number(1)));
  Validation old;
  old.ranges = {*RangeRef::parse("E1:G3")};
  s.validations.push_back(old);
  doc().book = wb;
  ok("edit.copy", {{"range", "A1:C2"}});
  // A1:C2 pasted at F2 covers F2:H3, five columns right and one row down. The validation on A1
  // goes to F2 with A1>B1 shifted to F2>G2, the comment goes to F2, and the merge B1:C1 goes to
  // G2:H2.
  pasted({{"at", "F2"}});
  const Sheet& out = sheet();
  // The old validation is cut around the pasted cells; each pasted cell got its own.
  size_t own = 0;
  for (const Validation& x : out.validations) {
    if (x.kind == ValidationKind::Custom && x.ranges.size() == 1 && x.ranges[0] == *RangeRef::parse("F2")) {
      EXPECT_EQ(x.f1, "=F2>G2");
      ++own;
    }
    for (const RangeRef& r : x.ranges) {
      // The old validation on E1:G3 must no longer cover G3, which lies inside the pasted area.
      if (x.kind == ValidationKind::Any) {
        EXPECT_FALSE(r.contains(*CellRef::parse("G3")));
      }
    }
  }
  EXPECT_EQ(own, 1u);
  EXPECT_EQ(out.comments.at(*CellRef::parse("F2")).text, "note");
  EXPECT_NE(std::find(out.merges.begin(), out.merges.end(), *RangeRef::parse("G2:H2")), out.merges.end());
}

TEST_F(ClipboardCommands, ColumnWidthsAndAllExceptBorders) {
  auto wb = std::make_shared<Workbook>(book());
  Sheet& s = *wb->sheet_mut(0);
  // Column A is 30 wide and hidden, and column B has no entry.
  s.cols[0].size = 30.0f;
  s.cols[0].hidden = true;
  Style bordered = wb->styles.style(0);
  bordered.borders.left.style = BorderStyle::Thin;
  const uint32_t b = wb->styles.intern(bordered);
  Style bold = wb->styles.style(0);
  bold.font.bold = true;
  const uint32_t f = wb->styles.intern(bold);
  s.set_cell(0, 0, Cell(Value::number(1), f));
  s.set_cell(0, 3, Cell(Value::number(2), b));
  doc().book = wb;
  ok("edit.copy", {{"range", "A1:B1"}});
  pasted({{"what", "columnWidths"}, {"at", "D1"}});
  // Column D takes A's settings, E gets no entry because B has none, and D1's value 2 is left.
  EXPECT_TRUE(sheet().cols.at(3).hidden);
  EXPECT_FALSE(sheet().cols.contains(4));
  EXPECT_EQ(value("D1"), "2");
  pasted({{"what", "allExceptBorders"}, {"at", "D1"}});
  const Style& st = book().styles.style(cell("D1")->style);
  EXPECT_TRUE(st.font.bold);
  // D1 takes A1's bold and value but keeps the thin left border it already had.
  EXPECT_EQ(st.borders.left.style, BorderStyle::Thin);
  EXPECT_EQ(value("D1"), "1");
}

TEST_F(ClipboardCommands, PasteIntoALockedCellIsRefused) {
  ok("cell.set", {{"cell", "A1"}, {"input", "1"}});
  ok("edit.copy", {{"range", "A1"}});
  auto wb = std::make_shared<Workbook>(book());
  wb->sheet_mut(0)->protection = SheetProtection{};
  doc().book = wb;
  const auto before = doc().book;
  // The copy was made before protection was switched on; the paste is refused and the workbook
  // pointer is unchanged.
  EXPECT_FALSE(run("edit.pasteSpecial", {{"at", "B1"}}));
  EXPECT_EQ(doc().book, before);
}

TEST_F(ClipboardCommands, TextPaste) {
  // With no text and no record there is nothing to paste.
  EXPECT_EQ(fails("edit.paste"), "Nothing to paste.");
  select("A1");
  // The reply gives the block's size, and the pasted block becomes the selection with its top-left
  // cell active.
  EXPECT_EQ(ok("edit.paste", {{"text", "1\t2"}, {"at", "C3"}}), R"({"cols":2,"rows":1})");
  EXPECT_EQ(value("D3"), "2");
  EXPECT_EQ(doc().selection.ranges.front(), *RangeRef::parse("C3:D3"));
  EXPECT_EQ(doc().selection.active, *CellRef::parse("C3"));

  // The trailing newline ends the last row without adding one, and the widest row sets cols: three
  // by two.
  EXPECT_EQ(ok("edit.paste", {{"text", "a\tb\tc\nd\n"}, {"at", "A10"}}), R"({"cols":3,"rows":2})");
  EXPECT_EQ(ok("edit.paste", {{"text", ""}}), R"({"cols":0,"rows":0})");
  // A formula that does not parse stays as its text, under the cell's own style.
  const uint32_t pct = style_with_format("0%");
  put("A20", Cell(Value::number(1), pct));
  ok("edit.paste", {{"text", "=1+*2"}, {"at", "A20"}});
  // "=1+*2" does not parse, so it is stored as text.
  EXPECT_EQ(value("A20"), "=1+*2");
  EXPECT_EQ(cell("A20")->style, pct);
  // The sheet's last row: only the first row is written, rows still counts all.
  EXPECT_EQ(ok("edit.paste", {{"text", "1\n2\n3\n"}, {"at", "B1048576"}}), R"({"cols":1,"rows":3})");
  EXPECT_EQ(doc().selection.ranges.front(), *RangeRef::parse("B1048576"));
}

TEST_F(ClipboardCommands, TextPasteWithRecordedNumbers) {
  const std::string html = "<table><tr><td x:num=\"1234\">1,234 kg</td></tr></table>";
  // The HTML records 1234 for the cell, so B2 gets that number with a format that shows the " kg"
  // suffix.
  ok("edit.paste", {{"text", "1,234 kg\r\n"}, {"html", html}, {"at", "B2"}});
  EXPECT_EQ(value("B2"), "1234");
  EXPECT_EQ(num_fmt("B2"), "#,##0\" kg\"");
  // HTML over kMaxHtmlBytes is ignored, and B3 gets the plain text.
  const std::string huge(clipboard::kMaxHtmlBytes + 1, ' ');
  ok("edit.paste", {{"text", "1,234 kg"}, {"html", html + huge}, {"at", "B3"}});
  EXPECT_EQ(value("B3"), "1,234 kg");
}

TEST_F(ClipboardCommands, PasteRecognisesItsOwnText) {
  ok("cell.set", {{"cell", "A1"}, {"input", "=1+1"}});
  const auto copied = nlohmann::json::parse(ok("edit.copy", {{"range", "A1"}}));
  std::string text = copied["text"];
  // The text is changed to end in "\r\n", yet it is still taken for the copy's own text, and the
  // record is pasted with its formula.
  text.back() = '\r';
  text += '\n';
  ok("edit.paste", {{"text", text}, {"at", "B1"}});
  EXPECT_EQ(formula("B1"), "1+1");  // the record was pasted
  // Text that does not match the record is pasted plainly and the record stays.
  ok("edit.paste", {{"text", "3\n"}, {"at", "C1"}});
  EXPECT_EQ(formula("C1"), "");
  EXPECT_TRUE(e.clipboard);
}

TEST_F(ClipboardCommands, SourceEditsAfterTheCopyDoNotReachThePaste) {
  ok("cell.set", {{"cell", "A1"}, {"input", "1"}});
  ok("edit.copy", {{"range", "A1"}});
  ok("cell.set", {{"cell", "A1"}, {"input", "2"}});
  ok("edit.paste", {{"at", "B1"}});
  // The paste uses A1 as it was at the copy, 1, not the later 2.
  EXPECT_EQ(value("B1"), "1");
}

}  // namespace
}  // namespace tabryn::edit_testing
