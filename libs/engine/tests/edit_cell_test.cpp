// "cell.set": entry of values and formulas with the reply after recalculation, the missing entry,
// array formulas over the selection, tables, protection, and the journal and undo step it leaves.
#include "edit_test_fixture.h"
#include "tabryn/engine/commit_checks.h"

namespace tabryn::edit_testing {
namespace {

using CellSet = EditTest;

TEST_F(CellSet, EntersValuesAndFormulasAndAnswersTheShownValue) {
  // The reply gives the cell in A1 form without its sheet and the value as shown text, so the
  // number 5 comes back as the string "5".
  EXPECT_EQ(ok("cell.set", {{"cell", "A1"}, {"value", 5}}), R"({"cell":"A1","value":"5"})");
  // With A1 holding 5 the formula gives 5*2+1 = 11; formula() returns the stored text without its
  // leading "=".
  EXPECT_EQ(ok("cell.set", {{"cell", "B2"}, {"input", "=A1*2+1"}}), R"({"cell":"B2","value":"11"})");
  EXPECT_EQ(formula("B2"), "A1*2+1");
  // Dependents follow an edit of their precedent.
  EXPECT_EQ(ok("cell.set", {{"cell", "A1"}, {"input", 10}}), R"({"cell":"A1","value":"10"})");
  // No command touched B2, yet it now reads 10*2+1 = 21.
  EXPECT_EQ(value("B2"), "21");
  // An error result is still an ok reply, and the error shows as its text.
  EXPECT_EQ(ok("cell.set", {{"cell", "C1"}, {"input", "=1/0"}}), R"({"cell":"C1","value":"#DIV/0!"})");
  // A sheet-qualified cell is accepted and the reply drops the sheet prefix; a JSON boolean shows
  // as TRUE.
  EXPECT_EQ(ok("cell.set", {{"cell", "Sheet1!D1"}, {"input", true}}), R"({"cell":"D1","value":"TRUE"})");
  // `input` wins over `value`; without a cell the active cell is used.
  EXPECT_EQ(ok("cell.set", {{"input", "x"}, {"value", "y"}}), R"({"cell":"A1","value":"x"})");

  // Each of the six successful cell.set calls above left one journal entry and one undo step; the
  // last step is checked for its label.
  ASSERT_EQ(e.journal.size(), 6u);
  EXPECT_EQ(e.journal[0].id, "cell.set");
  ASSERT_EQ(doc().undo.size(), 6u);
  EXPECT_EQ(doc().undo.back().label, "Enter Cell");
}

TEST_F(CellSet, NullInputClearsButKeepsTheStyle) {
  // A style with a percent number format, so the test can show that the cleared cell keeps it.
  const uint32_t pct = style_with_format("0.0%");
  put("B2", Cell(Value::number(3), pct));
  // A JSON null as input empties the value, and the reply shows the empty string.
  EXPECT_EQ(ok("cell.set", {{"cell", "B2"}, {"input", nullptr}}), R"({"cell":"B2","value":""})");
  // The cell stays stored because its style is not 0; only its value is emptied.
  ASSERT_NE(cell("B2"), nullptr);
  EXPECT_TRUE(cell("B2")->value.is_empty());
  EXPECT_EQ(cell("B2")->style, pct);
  // On a cell without style the entry removes the cell.
  ok("cell.set", {{"cell", "C3"}, {"input", 1}});
  // An empty string clears like null; C3 had style 0, so nothing of it is left stored.
  ok("cell.set", {{"cell", "C3"}, {"input", ""}});
  EXPECT_EQ(cell("C3"), nullptr);
}

TEST_F(CellSet, Errors) {
  struct Case {
    nlohmann::json params;
    const char* message;
  } cases[] = {
      {{{"cell", "B2"}}, "invalid parameters for `cell.set`: missing `input` (or `value`)"},
      {{{"cell", "B2"}, {"Input", 1}}, "invalid parameters for `cell.set`: missing `input` (or `value`)"},
      {{{"cell", "B2x"}, {"input", 1}}, "invalid parameters for `cell`: invalid cell reference `B2x` for `cell`"},
      {{{"sheet", "Nope"}, {"input", 1}}, "invalid parameters for `sheet`: no sheet named `Nope`"},
      {{{"cell", "B2"}, {"input", "=ROUND(1)"}}, "ROUND has too few arguments. Use ROUND(number, num_digits)"},
  };
  // A missing input names the command in the message, and a bad reference or sheet names the
  // parameter. "Input" is not recognised, so it counts as missing. A formula the parser refuses
  // passes its own message through.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(fails("cell.set", c.params), c.message);
  }
  // None of the refused calls left a trace: no undo step, no journal entry and no B2 cell.
  EXPECT_TRUE(doc().undo.empty());
  EXPECT_TRUE(e.journal.empty());
  EXPECT_EQ(cell("B2"), nullptr);

  // A default-constructed Engine has no workbook, so the command is refused as unavailable before
  // its parameters matter.
  Engine none;
  auto r = none.run_command("cell.set", {{"input", 1}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "command `cell.set` is not available right now: no workbook open");
}

TEST_F(CellSet, ArrayFormulaOverTheSelection) {
  ok("range.setValues", {{"range", "A5"}, {"values", {{1, 2}, {3, 4}}}});
  ok("cell.set", {{"cell", "C3"}, {"input", "old"}});
  // The selection is B2:C3; CellRef is zero-based row then column, so {1,1} is B2, and C3 lies
  // inside the selection.
  const Selection sel{{*RangeRef::parse("B2:C3")}, CellRef{1, 1}, CellRef{1, 1}};
  doc().selection = sel;
  const size_t undo_before = doc().undo.size();

  // The reply names C3, whose value is B6*2 = 4*2 = 8, the bottom-right of the block A5:B6 =
  // {1,2;3,4} doubled.
  EXPECT_EQ(ok("cell.set", {{"cell", "C3"}, {"input", "=A5:B6*2"}, {"array", true}}),
            R"({"cell":"C3","value":"8"})");
  ASSERT_NE(cell("B2"), nullptr);
  ASSERT_TRUE(cell("B2")->formula);
  // The anchor B2 holds the formula text and the whole array range B2:C3; its own value is A5*2 =
  // 2.
  EXPECT_EQ(cell("B2")->formula->text, "A5:B6*2");
  EXPECT_EQ(value("B2"), "2");
  EXPECT_EQ(cell("B2")->formula->array, RangeRef::parse("B2:C3"));
  // The array takes over C3, so the earlier "old" text is gone and C3 is either absent or
  // unoccupied.
  EXPECT_FALSE(cell("C3") && cell("C3")->is_occupied());  // the old text went
  EXPECT_EQ(doc().selection, sel);
  // The selection is left as it was, and the whole array entry is a single undo step.
  EXPECT_EQ(doc().undo.size(), undo_before + 1);

  // A target outside the selection makes a one-cell array; a non-boolean flag is no flag.
  ok("cell.set", {{"cell", "E5"}, {"input", "=ROW()"}, {"array", true}});
  // E5 lies outside B2:C3, so the array covers only E5.
  EXPECT_EQ(cell("E5")->formula->array, RangeRef::parse("E5"));
  // "yes" is a string, not a boolean, so F5 gets an ordinary formula with no array range.
  ok("cell.set", {{"cell", "F5"}, {"input", "=ROW()"}, {"array", "yes"}});
  EXPECT_FALSE(cell("F5")->formula->array);
  // Writing into the array's area other than its anchor is refused by the commit.
  EXPECT_EQ(fails("cell.set", {{"cell", "C2"}, {"input", 1}}), commit::kPartialArrayMessage);
}

TEST_F(CellSet, ArraysAndTables) {
  // Building a copied workbook and installing it adds the table without a command or an undo step.
  auto wb = std::make_shared<Workbook>(book());
  Table t;
  t.name = "T1";
  t.range = *RangeRef::parse("A1:B4");
  wb->sheet_mut(0)->tables.push_back(t);
  doc().book = wb;
  // The active cell {2,1} is B3 and C4 lies inside B3:C4, so the array would span B3:C4, which
  // overlaps the table T1 on A1:B4.
  doc().selection = Selection{{*RangeRef::parse("B3:C4")}, CellRef{2, 1}, CellRef{2, 1}};
  EXPECT_EQ(fails("cell.set", {{"cell", "C4"}, {"input", "=1"}, {"array", true}}),
            "Multi-cell array formulas aren't allowed in tables.");
  // With a one-cell selection at B3 the array is just B3, and a one-cell array inside the table is
  // accepted.
  doc().selection = Selection::at(CellRef{2, 1});
  EXPECT_TRUE(run("cell.set", {{"cell", "B3"}, {"input", "=1"}, {"array", true}}));
}

TEST_F(CellSet, ProtectedSheets) {
  // A copy of style 0 with locked turned off, interned into the new workbook so B2 (row 1, column
  // 1) can carry it.
  Style unlocked = book().styles.style(0);
  unlocked.protection.locked = false;
  auto wb = std::make_shared<Workbook>(book());
  const uint32_t open = wb->styles.intern(unlocked);
  wb->sheet_mut(0)->set_cell(1, 1, Cell(Value(), open));
  // A default SheetProtection switches protection on for the sheet. A1 does not carry the unlocked
  // style and is refused; B2 carries it and takes the entry.
  wb->sheet_mut(0)->protection = SheetProtection{};
  doc().book = wb;
  EXPECT_EQ(fails("cell.set", {{"cell", "A1"}, {"input", 1}}), commit::kProtectedMessage);
  EXPECT_EQ(ok("cell.set", {{"cell", "B2"}, {"input", 1}}), R"({"cell":"B2","value":"1"})");
}

}  // namespace
}  // namespace tabryn::edit_testing
