/*
 * Checks how expression trees print back as formula text: the canonical spelling of parsed
 * formulas, round trips through the parser, trees built directly with the Expr constructors, and
 * when sheet names need quotes. Parsed input comes from test::parsed and prints without the
 * leading "=".
 */
#include <gtest/gtest.h>

#include "tabryn/formula/printer.h"
#include "test_util.h"

namespace tabryn {
namespace {

TEST(Printer, ParsedFormulasPrintCanonically) {
  struct Case {
    const char* text;
    const char* printed;
  };
  // Printing upper-cases function names, references, booleans and error literals. It drops
  // whitespace except the intersection space and keeps parentheses only where a Paren node was
  // parsed. Sheet names lose quotes they do not need. Numbers take the shortest general form,
  // moving to exponents as in 1.23E-10. SINGLE and ANCHORARRAY print as @ and #, and a trailing
  // trim on a single cell prints as TRIMRANGE(A1,2,2).
  const Case cases[] = {
      {"=A1+B1*C1", "A1+B1*C1"},
      {"=(A1+B1)*C1", "(A1+B1)*C1"},
      {"= A1 + B1", "A1+B1"},
      {"=--A1", "--A1"},
      {"=A1%", "A1%"},
      {"=sum( a1 ,B2 )", "SUM(A1,B2)"},
      {"=IF(A1,,B1)", "IF(A1,,B1)"},
      {"=NOW()", "NOW()"},
      {"=1.50+1E3+0.000000000123", "1.5+1000+1.23E-10"},
      {"=1234567890123456789", "1.2345678901234568E+18"},
      {"=\"a\"\"b\"&\"\"", "\"a\"\"b\"&\"\""},
      {"={1,2;3,4}", "{1,2;3,4}"},
      {"={1,-2.5,\"x\",TRUE,#N/A}", "{1,-2.5,\"x\",TRUE,#N/A}"},
      {"=true+#div/0!", "TRUE+#DIV/0!"},
      {"=A1:B5 B2:C3", "A1:B5 B2:C3"},
      {"=SUM((A1,B1))", "SUM((A1,B1))"},
      {"=$a$1:b$2", "$A$1:B$2"},
      {"=B5:A1", "B5:A1"},
      {"=$3:5+a:$c", "$3:5+A:$C"},
      {"='My Sheet'!A1", "'My Sheet'!A1"},
      {"='Sheet1'!A1", "Sheet1!A1"},
      {"='Jan 1:Mar 1'!A1", "'Jan 1:Mar 1'!A1"},
      {"=Jan:Mar!A1", "Jan:Mar!A1"},
      {"='My Sheet'!Total", "'My Sheet'!Total"},
      {"=_xlfn.SINGLE(A1)", "@A1"},
      {"=ANCHORARRAY(A1)", "A1#"},
      {"=A1.:B10", "A1.:B10"},
      {"=Sheet2!A:.C", "Sheet2!A:.C"},
      {"=1.:.5", "1.:.5"},
      {"=A1.:INDEX(B:B,9)", "A1.:INDEX(B:B,9)"},
      {"=_xlfn._TRO_TRAILING(A1)", "TRIMRANGE(A1,2,2)"},
      {"=LAMBDA(x,x*2)(3)", "LAMBDA(x,x*2)(3)"},
      {"=_xlfn.XLOOKUP(1,A:A,B:B)", "XLOOKUP(1,A:A,B:B)"},
      {"=Sales[[#Headers],[Jan]:[Mar]]", "Sales[[#Headers],[Jan]:[Mar]]"},
      {"=[@Qty]*2", "[@Qty]*2"},
      {"=Sales[[#This Row],Qty]", "Sales[@Qty]"},
      {"=x-(y-z)", "x-(y-z)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(test::reprinted(c.text), c.printed);
  }
}

TEST(Printer, PrintedTextReparsesToTheSameTree) {
  // Each text is parsed, printed, parsed again and printed again; both the trees and the two
  // printings must match.
  const char* texts[] = {
      "=SUM(A1:B2,Sheet2!C3,'a b'!D4:E5)*-2%",
      "=IF(A1>=0,\"pos\",IF(A1<>0,\"neg\",\"zero\"))",
      "=LET(x,1,y,{1,2;3,4},x+y)",
      "=Sales[[#All],[Unit Price]]+Sales[@[a']b]]",
      "=T[ lead]&T[[#Data],[#Totals]]&T[@]&T[]&T[#Headers]",
      "=@A1:A3+A1#+A1:.B2",
      "=(A:B 1:3,B:C)",
  };
  for (const char* t : texts) {
    SCOPED_TRACE(t);
    Expr first = test::parsed(t);
    std::string printed = first.to_text();
    Expr again = test::parsed(printed);
    // Trees are compared with Expr's operator==.
    EXPECT_EQ(again, first) << printed;
    EXPECT_EQ(again.to_text(), printed);
  }
}

TEST(Printer, BuiltTrees) {
  // Cell refs take zero-based (row, col), so {0,0} is A1. The third and fourth fields are the row
  // and column absolute flags, so {6,2,true,false} prints C$7.
  auto a1 = Expr::ref(Reference::cell({0, 0}));
  auto ref_err = Expr::error(CellError::Ref);
  EXPECT_EQ(Expr::number(-2.5).to_text(), "-2.5");
  // 1e15 prints in exponent form, while 1000 in the parsed cases prints plainly.
  EXPECT_EQ(Expr::number(1e15).to_text(), "1E+15");
  // A literal prints with the digits that read back as the same double, and no more.
  EXPECT_EQ(Expr::number(0.3).to_text(), "0.3");
  EXPECT_EQ(Expr::number(0.1 + 0.2).to_text(), "0.30000000000000004");
  EXPECT_EQ(Expr::number(3.141592653589793).to_text(), "3.141592653589793");
  EXPECT_EQ(Expr::text("a\"b").to_text(), "\"a\"\"b\"");
  EXPECT_EQ(Expr::text("").to_text(), "\"\"");
  EXPECT_EQ(Expr::error(CellError::Circ).to_text(), "#CIRC!");
  // Without Paren nodes nothing is added: a-(b-c) built bare prints like (a-b)-c.
  auto abc = Expr::binary(BinaryOp::Sub, Expr::name("a"), Expr::binary(BinaryOp::Sub, Expr::name("b"), Expr::name("c")));
  EXPECT_EQ(abc.to_text(), "a-b-c");
  // Spill and trim-all applied to an error node print just the error.
  EXPECT_EQ(Expr::unary(UnaryOp::Spill, ref_err).to_text(), "#REF!");
  EXPECT_EQ(Expr::unary(UnaryOp::TrimAll, ref_err).to_text(), "#REF!");
  EXPECT_EQ(Expr::unary(UnaryOp::TrimTrailing, a1).to_text(), "TRIMRANGE(A1,2,2)");
  // Corners are zero-based: {8,1} is row 9, column B, so the area prints as A1.:.B9.
  EXPECT_EQ(Expr::unary(UnaryOp::TrimAll, Expr::ref(Reference::area({0, 0}, {8, 1}))).to_text(), "A1.:.B9");
  EXPECT_EQ(Expr::ref(Reference::rows(2, 2, false, false)).to_text(), "3:3");
  EXPECT_EQ(Expr::ref(Reference::cell({6, 2, true, false})).to_text(), "C$7");
  EXPECT_EQ(Expr::ref(Reference::cell({6, 2, false, true})).to_text(), "$C7");
  // A Name that holds "sheet!name" prints with its sheet part quoted where needed.
  EXPECT_EQ(Expr::name("My Sheet!Total").to_text(), "'My Sheet'!Total");
  // A default-constructed Expr prints as an empty argument between the commas.
  EXPECT_EQ(Expr::call("F", {Expr::number(1), Expr(), Expr::number(2)}).to_text(), "F(1,,2)");
  EXPECT_EQ(Expr::call("NOW", {}).to_text(), "NOW()");
  EXPECT_EQ(Expr::array({{Expr::number(1), Expr::number(2)}, {Expr::number(3), Expr::number(4)}}).to_text(),
            "{1,2;3,4}");
}

TEST(Printer, SheetNameQuoting) {
  struct Case {
    const char* name;
    const char* quoted;
  };
  // A name is quoted when it reads as a number, a boolean or a cell inside the grid (A1,
  // xfd1048576, $A$1). It is also quoted when it holds spaces, "-" or "'", and any "'" inside is
  // doubled. Names just outside the grid (XFE1, A1048577) stay bare, as do R1C1, dots, underscores
  // and non-ASCII letters. The empty name prints as ''.
  const Case cases[] = {
      {"Sheet1", "Sheet1"},       {"Données", "Données"}, {"Q1.2024", "Q1.2024"}, {"R1C1", "R1C1"},
      {"XFE1", "XFE1"},           {"A1048577", "A1048577"}, {"trues", "trues"},   {"a_b", "a_b"},
      {"2024", "'2024'"},         {"O'Brien", "'O''Brien'"}, {"TRUE", "'TRUE'"}, {"false", "'false'"},
      {"A1", "'A1'"},             {"AB12", "'AB12'"},     {"xfd1048576", "'xfd1048576'"},
      {"$A$1", "'$A$1'"},         {"My Sheet", "'My Sheet'"}, {"a-b", "'a-b'"}, {"", "''"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(formula::quote_sheet_name(c.name), c.quoted);
  }
  // A sheet span is quoted as a whole when either end needs quotes, and an empty qualifier gives
  // no prefix.
  EXPECT_EQ(formula::sheet_prefix(SheetQualifier::span("Jan", "Mar 1")), "'Jan:Mar 1'!");
  EXPECT_EQ(formula::sheet_prefix(SheetQualifier::span("Jan", "Mar")), "Jan:Mar!");
  EXPECT_EQ(formula::sheet_prefix(SheetQualifier()), "");
}

}  // namespace
}  // namespace tabryn
