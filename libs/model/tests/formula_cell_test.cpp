/*
 * Exercises the formula record a cell holds. Formula::parse turns typed text into canonical text
 * plus a held tree, while a Formula built from bare text parses again on each expr() call. Cells
 * share one record through FormulaRef, and edit_text renders a cell as it would be typed.
 * respell_lambda_calls, run on one cell or across a Workbook, rewrites calls to LAMBDA defined
 * names into the names' own spelling and copies only what changes.
 */
#include "tabryn/model/formula_cell.h"

#include <gtest/gtest.h>

#include "tabryn/formula/parser.h"
#include "tabryn/model/workbook.h"

namespace tabryn {
namespace {

// When parsing succeeds the stored text is the tree's own to_text, so case and spacing are
// normalised. When it fails, the typed text minus its leading sign is kept, and there is no tree,
// expr or to_expr.
TEST(FormulaCell, ParseKeepsCanonicalTextOrTheTypedText) {
  Formula f = Formula::parse("=sum( a1 ,B2 )");
  ASSERT_TRUE(f.has_tree());
  EXPECT_EQ(f.text, f.expr()->to_text());
  EXPECT_EQ(f.text, "SUM(A1,B2)");
  EXPECT_FALSE(f.array);

  Formula bad = Formula::parse("=SUM(");
  EXPECT_EQ(bad.text, "SUM(");
  EXPECT_FALSE(bad.has_tree());
  EXPECT_FALSE(bad.expr());
  EXPECT_FALSE(bad.to_expr());

  EXPECT_EQ(Formula::parse("A1+1").text, "A1+1");
  // Even a doubled sign parses, to canonical text 1, while a lone sign leaves empty text and no
  // tree.
  Formula twice = Formula::parse("==1");
  EXPECT_EQ(twice.text, "1");
  EXPECT_TRUE(twice.has_tree());
  Formula lone = Formula::parse("=");
  EXPECT_EQ(lone.text, "");
  EXPECT_FALSE(lone.has_tree());
}

// A text-only record hands out a fresh but equal tree on each call, while a parsed record returns
// the very tree it holds.
TEST(FormulaCell, StoredFormulaParsesOnEachRequest) {
  Formula stored("A1*2");
  ExprPtr a = stored.expr();
  ExprPtr b = stored.expr();
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(*a, *b);
  EXPECT_FALSE(stored.has_tree());
  Formula held = Formula::parse("A1*2");
  EXPECT_EQ(held.expr().get(), held.held_tree().get());
}

TEST(FormulaCell, SharedRecordCountsReferences) {
  // FormulaRef counts its owners: the test's handle plus two cells make 3, and leaving the scope
  // drops the count back to 1.
  FormulaRef r(Formula::parse("1+2"));
  EXPECT_EQ(r.use_count(), 1);
  {
    Cell a(Value::number(3), r, 0);
    Cell b = a;
    EXPECT_EQ(r.use_count(), 3);
    EXPECT_EQ(a.formula, b.formula);
  }
  EXPECT_EQ(r.use_count(), 1);
}

// A formula cell shows its text behind a leading sign, booleans show in capitals, errors show by
// their code, and an empty cell gives an empty string.
TEST(FormulaCell, EditText) {
  struct Case {
    Cell cell;
    const char* text;
  };
  const Case cases[] = {
      {Cell(Value(), FormulaRef(Formula("A1+1")), 0), "=A1+1"},
      {Cell(Value::number(0.1)), "0.1"},
      {Cell(Value::boolean(true)), "TRUE"},
      {Cell(Value::error(CellError::Div0)), "#DIV/0!"},
      {Cell(), ""},
      {Cell(Value::text("abc")), "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.cell.edit_text(), c.text);
  }
}

// Builds a workbook with a second sheet and three names: two LAMBDA names, one of them written
// with a leading sign, a space and lower case, and one plain reference that respelling must leave
// alone.
Workbook with_lambda_names() {
  Workbook wb = Workbook::make();
  wb.push_sheet(Sheet::make("Two"));
  wb.names.push_back({"MyFn", std::nullopt, "LAMBDA(x,x+1)", "", false});
  wb.names.push_back({"Tax", std::nullopt, "= lambda(v, v*0.2)", "", false});
  wb.names.push_back({"Plain", std::nullopt, "Sheet1!$A$1", "", false});
  return wb;
}

TEST(FormulaCell, RespellCellFormula) {
  std::vector<std::string> names = {"MyFn"};
  Cell c(Value(), FormulaRef(Formula::parse("myfn(2)+MYFN(3)")), 0);
  // Both calls match regardless of case and take the listed spelling, and the result carries the
  // position passed in.
  auto r = respell_lambda_calls(4, 5, c, names);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->row, 4u);
  EXPECT_EQ(r->formula.text, "MyFn(2)+MyFn(3)");

  // A formula that already reads MyFn(2), as stored, or as left by an earlier respelling.
  Cell same(Value(), FormulaRef(Formula("MyFn(2)")), 0);
  // No result comes back when the text already matches, when the formula fails to parse, or when
  // the cell holds no formula, so a second run changes nothing.
  EXPECT_FALSE(respell_lambda_calls(0, 0, same, names));
  Cell again(Value(), FormulaRef(std::move(r->formula)), 0);
  EXPECT_FALSE(respell_lambda_calls(0, 0, again, names));
  Cell bad(Value(), FormulaRef(Formula("myfn(")), 0);
  EXPECT_FALSE(respell_lambda_calls(0, 0, bad, names));
  EXPECT_FALSE(respell_lambda_calls(0, 0, Cell(Value::number(1)), names));

  // The array range survives the rewrite.
  Formula arr = Formula::parse("MYFN(A1:A3)");
  arr.array = RangeRef{{0, 0}, {2, 0}};
  auto ra = respell_lambda_calls(0, 0, Cell(Value(), FormulaRef(arr), 0), names);
  ASSERT_TRUE(ra);
  EXPECT_EQ(ra->formula.array, arr.array);
}

// The two names differ only in case, and the second is scoped to sheet 0; the earlier entry in the
// list supplies the spelling.
TEST(FormulaCell, FirstNameInListOrderWins) {
  Workbook wb = Workbook::make();
  wb.names.push_back({"Fn", std::nullopt, "LAMBDA(x,x)", "", false});
  wb.names.push_back({"FN", size_t{0}, "LAMBDA(x,x)", "", false});
  auto e = formula::parse("fn(1)");
  ASSERT_TRUE(e);
  EXPECT_EQ(wb.respell_lambda_calls(std::move(*e)).to_text(), "Fn(1)");
}

TEST(FormulaCell, RespellWholeWorkbookCopiesOnlyChangedSheets) {
  Workbook wb = with_lambda_names();
  wb.sheet_mut(0)->set_cell(0, 0, Cell(Value::number(1)));
  wb.sheet_mut(1)->set_cell(5, 1, Cell(Value(), FormulaRef(Formula("TAX(1)")), 4));
  wb.sheet_mut(1)->set_cell(200, 1, Cell(Value::number(2)));
  wb.names.push_back({"UsesTax", std::nullopt, "TAX(B1)", "", false});
  wb.names.push_back({"Broken", std::nullopt, "tax(", "", false});
  wb.names.push_back({"Spaced", std::nullopt, "1 + 2", "", false});
  Workbook before = wb;

  // Rewrites both cell formulas and defined-name formulas; before keeps the old text because the
  // changed sheet is replaced rather than edited.
  wb.respell_all_lambda_calls();

  const Cell* c = wb.sheets[1]->cells.get(5, 1);
  ASSERT_TRUE(c && c->formula);
  EXPECT_EQ(c->formula->text, "Tax(1)");
  EXPECT_EQ(c->style, 4u);
  EXPECT_EQ(before.sheets[1]->cells.get(5, 1)->formula->text, "TAX(1)");
  // Sheet 0 has no calls to respell, so its pointer is still shared with the copy.
  EXPECT_EQ(wb.sheets[0].get(), before.sheets[0].get());
  EXPECT_NE(wb.sheets[1].get(), before.sheets[1].get());
  // Only the band holding the changed cell was copied.
  EXPECT_EQ(wb.sheets[1]->cells.band(3)->get(), before.sheets[1]->cells.band(3)->get());
  EXPECT_NE(wb.sheets[1]->cells.band(0)->get(), before.sheets[1]->cells.band(0)->get());
  auto name = [&](std::string_view n) { return wb.find_defined_name(n, 0)->formula; };
  // A name that parses is stored in canonical form, while one that fails to parse keeps its text.
  EXPECT_EQ(name("UsesTax"), "Tax(B1)");
  EXPECT_EQ(name("Broken"), "tax(");
  EXPECT_EQ(name("Spaced"), "1 + 2");  // unchanged names keep their text exactly

  // Without LAMBDA names nothing is touched.
  Workbook plain = Workbook::make();
  plain.sheet_mut(0)->set_cell(0, 0, Cell(Value(), FormulaRef(Formula("tax(1)")), 0));
  Workbook plain_before = plain;
  plain.respell_all_lambda_calls();
  EXPECT_EQ(plain.sheets[0].get(), plain_before.sheets[0].get());
}

}  // namespace
}  // namespace tabryn
