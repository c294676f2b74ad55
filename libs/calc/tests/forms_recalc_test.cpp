// The evaluator's forms inside a recalculated workbook: each case is a formula stored in a cell, evaluated by a
// full recalculation and read back from the cell (spilled arrays from their spill cells); then edits show that
// the volatile reference forms follow the cells they designate.
#include <gtest/gtest.h>

#include <span>
#include <string>

#include "eval_test_host.h"
#include "recalc_fixture.h"

namespace tabryn::calc::testing {
namespace {

struct Case {
  const char* formula;
  const char* expected;  // the anchor's value; a spilled array shows as the anchor value only
};

// Data: A1:A6 = 10..60, B1:B6 = text keys, C2 a nested subtotal, row 4 hidden by hand.
void fill(Book& b) {
  const char* keys[] = {"x", "y", "x", "z", "y", "x"};
  for (int r = 1; r <= 6; ++r) {
    b.put("A" + std::to_string(r), std::to_string(r * 10));
    b.put("B" + std::to_string(r), keys[r - 1]);
  }
  b.put("C1", "=SUBTOTAL(9,A1:A2)");
  b.put("C2", "5");
  b.put("D1", "A3");
  b.wb.sheet_mut(0)->rows[3].hidden = true;
}

TEST(FormsRecalc, CaseTableInRecalculatedWorkbook) {
  const Case cases[] = {
      {"=LET(SUM,LAMBDA(x,x*2),SUM(3))", "3"},
      {"=LET(IF,LAMBDA(x,x),IF(1,2))", "2"},
      {"=IF(A1>5,\"big\",1/0)", "\"big\""},
      {"=IFERROR(INDEX(A1:A6,9),-1)", "-1"},
      {"=CHOOSE(2,A1,A2)", "20"},
      {"=SWITCH(B2,\"x\",1,\"y\",2,0)", "2"},
      {"=SUM(OFFSET(A1,1,0,3,1))", "90"},
      {"=INDIRECT(D1)", "30"},
      {"=SUM(INDIRECT(\"A1:A\"&3))", "60"},
      {"=ROWS(OFFSET(A1,0,0,4,2))", "4"},
      {"=SUM(INDEX(A1:A6,2):A4)", "90"},
      {"=SUM(XLOOKUP(\"z\",B1:B6,A1:A6):A6)", "150"},
      {"=SUBTOTAL(9,A1:A6,C1:C2)", "215"},
      {"=SUBTOTAL(109,A1:A6)", "170"},
      {"=AGGREGATE(14,5,A1:A6,1)", "60"},
      {"=CELL(\"address\",OFFSET(A1,2,1))", "\"$B$3\""},
      {"=ISFORMULA(C1)", "TRUE"},
      {"=FORMULATEXT(C1)", "\"=SUBTOTAL(9,A1:A2)\""},
      {"=SHEET()", "1"},
      {"=REDUCE(0,A1:A6,LAMBDA(a,b,a+b))", "210"},
      {"=MAP(A1:A3,LAMBDA(x,x/10))", "1"},
      {"=BYROW(A1:A2,SUM)", "10"},
      {"=MAKEARRAY(2,2,LAMBDA(r,c,r*c))", "1"},
      {"=INDEX(GROUPBY(B1:B6,A1:A6,SUM),1,2)", "100"},
  };
  Book b;
  fill(b);
  // One formula per row of column H, far enough apart that no spill blocks another.
  for (size_t i = 0; i < std::size(cases); ++i) b.put("H" + std::to_string(1 + 3 * i), cases[i].formula);
  b.full();
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].formula);
    EXPECT_EQ(show(b.get("H" + std::to_string(1 + 3 * i))), cases[i].expected);
  }
  // Spilled results reach the cells beside and below their anchors.
  const size_t map_row = 1 + 3 * 20;
  EXPECT_EQ(show(b.get("H" + std::to_string(map_row + 2))), "3");
  const size_t make_row = 1 + 3 * 22;
  EXPECT_EQ(show(b.get("I" + std::to_string(make_row + 1))), "4");
}

TEST(FormsRecalc, VolatileReferenceFormsFollowEdits) {
  Book b;
  fill(b);
  b.put("F1", "=SUM(OFFSET(A1,0,0,2,1))");
  b.put("F2", "=INDIRECT(D1)*2");
  b.put("F3", "=SUBTOTAL(9,A1:A3)");
  b.full();
  EXPECT_EQ(show(b.get("F1")), "30");
  EXPECT_EQ(show(b.get("F2")), "60");
  EXPECT_EQ(show(b.get("F3")), "60");

  b.edit("A2", "100");
  EXPECT_EQ(show(b.get("F1")), "110");
  EXPECT_EQ(show(b.get("F3")), "140");
  b.edit("D1", "A2");
  EXPECT_EQ(show(b.get("F2")), "200");
  b.edit("A2", "=A1+1");
  EXPECT_EQ(show(b.get("F2")), "22");
  EXPECT_EQ(show(b.get("F1")), "21");
}

// A database function whose criteria cell holds a formula: the formula is evaluated per record with the field
// names bound to the record's values.
TEST(FormsRecalc, DatabaseCriteriaFormula) {
  Book b;
  b.put("A1", "Price");
  b.put("B1", "Qty");
  const char* rows[][2] = {{"10", "5"}, {"30", "4"}, {"50", "1"}, {"20", "9"}};
  for (int i = 0; i < 4; ++i) {
    b.put("A" + std::to_string(i + 2), rows[i][0]);
    b.put("B" + std::to_string(i + 2), rows[i][1]);
  }
  b.put("D1", "Big");
  b.put("D2", "=Price*Qty>100");
  b.put("E1", "Check");
  b.put("E2", "=A2>15");
  b.put("G1", "=DSUM(A1:B5,\"Qty\",D1:D2)");
  b.put("G2", "=DCOUNT(A1:B5,\"Price\",E1:E2)");
  b.full();
  EXPECT_EQ(show(b.get("G1")), "13");  // 30*4 and 20*9
  EXPECT_EQ(show(b.get("G2")), "3");   // 30, 50 and 20
}

}  // namespace
}  // namespace tabryn::calc::testing
