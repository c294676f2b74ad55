// Every formula and defined name following a structural edit of one sheet.
#include <string>

#include <gtest/gtest.h>

#include "tabryn/formula/structural_edit.h"
#include "tabryn/model/formula_cell.h"
#include "tabryn/model/workbook.h"

namespace tabryn {
namespace {

using SE = StructuralEdit;

// Both helpers dereference the parse result unchecked, so every A1 text passed here must parse.
RangeRef range(const char* a1) { return *RangeRef::parse(a1); }
CellRef cell(const char* a1) { return *CellRef::parse(a1); }

// Sheet1 comes from make at index 0, then Sheet2 and Sheet3 follow at 1 and 2; a case's home index
// picks among these.
Workbook three_sheets() {
  Workbook wb = Workbook::make();
  wb.push_sheet(Sheet::make("Sheet2"));
  wb.push_sheet(Sheet::make("Sheet3"));
  return wb;
}

// Insert{4, 2, Rows} puts two rows before zero-based row 4 (A1 row 5): A4 stays, A5 becomes A7 and
// A3:A10 stretches to A3:A12. Delete{4, 2, Rows} removes rows 5-6, so A7 becomes A5 and A6:A10
// keeps its surviving rows 7-10 as A5:A8. Inserting ten columns moves XEQ to XFA and clips the end
// at XFD; a range starting at XFA is pushed off entirely.
TEST(RewriteFormulaRefs, ReferenceCases) {
  struct Case {
    const char* name;
    size_t home;          // sheet holding the formula
    const char* formula;  // as entered
    SE edit;              // on Sheet1
    const char* after;
  } cases[] = {
      {"row above the insertion stays", 0, "=A4", SE::Insert{4, 2, Axis::Rows}, "A4"},
      {"cell moves down", 0, "=A5", SE::Insert{4, 2, Axis::Rows}, "A7"},
      {"absolute cell moves too", 0, "=$A$5", SE::Insert{4, 2, Axis::Rows}, "$A$7"},
      {"insertion inside stretches", 0, "=SUM(A3:A10)", SE::Insert{4, 2, Axis::Rows}, "SUM(A3:A12)"},
      {"insertion at the start moves", 0, "=SUM(A5:A10)", SE::Insert{4, 2, Axis::Rows}, "SUM(A7:A12)"},
      {"whole rows move", 0, "=SUM(5:10)", SE::Insert{4, 2, Axis::Rows}, "SUM(7:12)"},
      {"whole columns ignore row insertion", 0, "=SUM(B:C)", SE::Insert{4, 2, Axis::Rows}, "SUM(B:C)"},
      {"other sheet's reference stays", 0, "=Sheet2!A5", SE::Insert{4, 2, Axis::Rows}, "Sheet2!A5"},
      {"qualified from another sheet follows", 1, "=Sheet1!A5", SE::Insert{4, 2, Axis::Rows}, "Sheet1!A7"},
      {"qualifier case ignored", 1, "=sheet1!A5", SE::Insert{4, 2, Axis::Rows}, "sheet1!A7"},
      {"unqualified on another sheet stays", 1, "=A5", SE::Insert{4, 2, Axis::Rows}, "A5"},
      {"deleted cell", 0, "=A5+A6", SE::Delete{4, 2, Axis::Rows}, "#REF!+#REF!"},
      {"cell after deletion moves up", 0, "=A7", SE::Delete{4, 2, Axis::Rows}, "A5"},
      {"range losing its end shrinks", 0, "=SUM(A1:A5)", SE::Delete{4, 2, Axis::Rows}, "SUM(A1:A4)"},
      {"range wholly deleted", 0, "=SUM(A5:A6)", SE::Delete{4, 2, Axis::Rows}, "SUM(#REF!)"},
      {"range losing its start", 0, "=SUM(A6:A10)", SE::Delete{4, 2, Axis::Rows}, "SUM(A5:A8)"},
      {"first row deleted", 0, "=SUM(A1:A3)", SE::Delete{0, 1, Axis::Rows}, "SUM(A1:A2)"},
      {"rest of a formula stays", 0, "=SUM(A5,B1)", SE::Delete{4, 1, Axis::Rows}, "SUM(#REF!,B1)"},
      {"clipped at the last column", 0, "=SUM(XEQ1:XFD1)", SE::Insert{0, 10, Axis::Cols}, "SUM(XFA1:XFD1)"},
      {"pushed off the sheet", 0, "=SUM(XFA1:XFD1)+XFA1", SE::Insert{0, 10, Axis::Cols}, "SUM(#REF!)+#REF!"},
      {"full-width range clipped", 0, "=SUM(A1:XFD1)", SE::Insert{0, 10, Axis::Cols}, "SUM(K1:XFD1)"},
      {"cells shifted right", 0, "=C2+SUM(C2:C3)+SUM(C1:C3)", SE::InsertCells{range("B2:B3"), Axis::Cols},
       "D2+SUM(D2:D3)+SUM(C1:C3)"},
      {"cells deleted upward", 0, "=A3+A2", SE::DeleteCells{range("A2:A2"), Axis::Rows}, "A2+#REF!"},
      {"3-D reference stays", 0, "=SUM(Sheet1:Sheet3!A5)", SE::Insert{4, 2, Axis::Rows}, "SUM(Sheet1:Sheet3!A5)"},
      {"move of a contained range", 0, "=SUM(A1:A3)+A2+A4", SE::Move{range("A1:A3"), cell("A2")},
       "SUM(A2:A4)+A3+A4"},
      {"partly outside a move stays", 0, "=SUM(A1:A4)", SE::Move{range("A1:A3"), cell("C1")}, "SUM(A1:A4)"},
      {"move to another sheet", 1, "=Sheet1!B2", SE::MoveToSheet{"Sheet3", range("A1:C3"), cell("E5")}, "Sheet3!F6"},
      {"unparsable text kept", 0, "=SUM(", SE::Insert{0, 1, Axis::Rows}, "SUM("},
  };
  // Each case gets a fresh workbook, so edits from one case never leak into the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workbook wb = three_sheets();
    // The formula sits at row 0, column 7 (H1), which no row edit here moves; the column and move
    // cases read it back at the same spot, so rewrite_formula_refs changes only formula text and
    // never relocates cells.
    wb.sheet_mut(c.home)->set_cell(0, 7, Cell(Value(), FormulaRef(Formula::parse(c.formula)), 0));
    wb.rewrite_formula_refs("Sheet1", c.edit);
    const Cell* out = wb.sheets[c.home]->cells.get(0, 7);
    ASSERT_NE(out, nullptr);
    // The rewritten text carries no leading '='.
    EXPECT_EQ(out->formula->text, c.after);
  }
}

// Only the Sheet1-qualified reference follows the insert; the unqualified A5 stays, and the
// unparsable text is left as entered. The qualified name also loses its leading '=' once
// rewritten.
TEST(RewriteFormulaRefs, DefinedNamesMatchOnlyByName) {
  Workbook wb = three_sheets();
  wb.names.push_back({"Bare", std::nullopt, "A5", "", false});
  wb.names.push_back({"Named", 0, "=Sheet1!$A$5", "", false});
  wb.names.push_back({"Broken", std::nullopt, "SUM(", "", false});
  wb.rewrite_formula_refs("Sheet1", SE::Insert{4, 2, Axis::Rows});
  EXPECT_EQ(wb.names[0].formula, "A5");
  EXPECT_EQ(wb.names[1].formula, "Sheet1!$A$7");
  EXPECT_EQ(wb.names[2].formula, "SUM(");
}

// The same array formula anchored at A5:B6 sits on Sheet1 and on Sheet2. Its Sheet1-qualified text
// moves on both, while the array range is shifted only on Sheet1, the sheet holding it.
TEST(RewriteFormulaRefs, ArrayRangesFollowOnlyTheirOwnSheet) {
  Workbook wb = three_sheets();
  for (size_t s : {0u, 1u}) {
    Formula f = Formula::parse("=Sheet1!C5:D6*2");
    f.array = range("A5:B6");
    wb.sheet_mut(s)->set_cell(4, 0, Cell(Value(), FormulaRef(std::move(f)), 0));
  }
  wb.rewrite_formula_refs("Sheet1", SE::Insert{4, 2, Axis::Rows});
  // The anchor cell itself is not moved here (the structural edit moves cells); only its record.
  const Formula& on_edited = *wb.sheets[0]->cells.get(4, 0)->formula;
  EXPECT_EQ(on_edited.text, "Sheet1!C7:D8*2");
  EXPECT_EQ(on_edited.array, range("A7:B8"));
  const Formula& elsewhere = *wb.sheets[1]->cells.get(4, 0)->formula;
  EXPECT_EQ(elsewhere.text, "Sheet1!C7:D8*2");
  EXPECT_EQ(elsewhere.array, range("A5:B6"));

  // "=1" has no references, so only the array record can change; deleting rows 5-6 removes its
  // whole range, leaving no array range.
  Workbook gone = three_sheets();
  Formula f = Formula::parse("=1");
  f.array = range("A5:B6");
  gone.sheet_mut(0)->set_cell(0, 0, Cell(Value(), FormulaRef(std::move(f)), 0));
  gone.rewrite_formula_refs("Sheet1", SE::Delete{4, 2, Axis::Rows});
  EXPECT_EQ(gone.sheets[0]->cells.get(0, 0)->formula->array, std::nullopt);
}

// Sheets and bands are compared by pointer, so an unchanged one must keep the very same record.
// Sheet1 has no formulas and Sheet3 is empty. On Sheet2, the row-0 formula points at Sheet3 and
// stays, while the row-200 one moves Sheet1!A9 to A11.
TEST(RewriteFormulaRefs, UntouchedSheetsAndBandsStayShared) {
  Workbook wb = three_sheets();
  wb.sheet_mut(0)->set_cell(0, 0, Cell(Value::number(1)));
  wb.sheet_mut(1)->set_cell(0, 0, Cell(Value(), FormulaRef(Formula::parse("=Sheet3!A1")), 0));
  wb.sheet_mut(1)->set_cell(200, 0, Cell(Value(), FormulaRef(Formula::parse("=Sheet1!A9")), 0));
  const Workbook before = wb;
  wb.rewrite_formula_refs("Sheet1", SE::Insert{4, 2, Axis::Rows});
  EXPECT_EQ(wb.sheets[0].get(), before.sheets[0].get());  // no formulas
  EXPECT_EQ(wb.sheets[2].get(), before.sheets[2].get());  // nothing at all
  ASSERT_NE(wb.sheets[1].get(), before.sheets[1].get());
  // Band 0 holds only an unchanged formula and stays shared; band 3 was rewritten.
  EXPECT_EQ(wb.sheets[1]->cells.bands()[0].band, before.sheets[1]->cells.bands()[0].band);
  // Row 200 lies in band number 3 (rows 192-255); it is index 1 in bands(), so only bands that
  // hold cells are listed.
  EXPECT_NE(wb.sheets[1]->cells.bands()[1].band, before.sheets[1]->cells.bands()[1].band);
  EXPECT_EQ(wb.sheets[1]->cells.get(200, 0)->formula->text, "Sheet1!A11");

  // A rewrite that changes nothing leaves every sheet shared.
  const Workbook again = wb;
  // The only Sheet3 reference is A1 at row index 0, above the insert at 10, so nothing is
  // rewritten.
  wb.rewrite_formula_refs("Sheet3", SE::Insert{10, 1, Axis::Rows});
  for (size_t s = 0; s < 3; ++s) EXPECT_EQ(wb.sheets[s].get(), again.sheets[s].get());
}

}  // namespace
}  // namespace tabryn
