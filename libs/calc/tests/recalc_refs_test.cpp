// Reference collection and volatility of formulas.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recalc_fixture.h"
#include "tabryn/calc/refs_collect.h"
#include "tabryn/formula/parser.h"

namespace tabryn::calc {
namespace {

// Areas are written as the sheet index, a colon and the A1 text, joined by spaces. No areas gives
// the empty text the case table expects.
std::string show(const std::vector<Area>& areas) {
  std::string out;
  for (const Area& a : areas) {
    if (!out.empty()) out += ' ';
    out += std::to_string(a.sheet) + ':' + RangeRef{{a.row1, a.col1}, {a.row2, a.col2}}.fmt_a1();
  }
  return out;
}

TEST(RecalcRefs, AreasAndVolatility) {
  // Sheet indexes are 0 for the default sheet, 1 for Sheet2 and 2 for Sheet3. The three-sheet
  // reference lists B2 once for each of them.
  Workbook wb = Workbook::make();
  wb.push_sheet(Sheet::make("Sheet2"));
  wb.push_sheet(Sheet::make("Sheet3"));
  struct Case {
    const char* formula;
    const char* areas;
    bool is_volatile;
  };
  // SUMIF's third argument adds a derived range shaped like the first argument. With A1:A10, C1
  // becomes C1:C10. With B2:B5, C9:D9 becomes C9:C12, which is four rows in one column. C1048570
  // is clipped at the last row, C1048576.
  const Case cases[] = {
      {"A1+Sheet2!B3", "0:A1 1:B3", false},
      {"SUM(A:A)", "0:A:A", false},
      {"SUM(3:5)", "0:3:5", false},
      {"SUM(sheet3:SHEET1!B2)", "0:B2 1:B2 2:B2", false},
      {"SUM(Nosuch!A1)", "", false},
      {"SUM(A1:INDEX(B1:B10,3))", "0:A1:B10 0:A1 0:B1:B10", false},
      {"SUMIF(A1:A10,1,C1)", "0:C1:C10 0:A1:A10 0:C1", false},
      {"SUMIF(A1:A10,1,C1:C3)", "0:C1:C10 0:A1:A10 0:C1:C3", false},
      {"SUMIF(A1:A10,1)", "0:A1:A10", false},
      {"SUMIF(A1:A10,1,OFFSET(C1,0,0))", "0:A1:A10 0:C1", true},
      {"AVERAGEIF(A1:A10,1,5)", "0:A1:A10", false},
      {"SUMIF(B2:B5,1,C9:D9)", "0:C9:C12 0:B2:B5 0:C9:D9", false},
      {"SUMIF((A1:A10),1,C1)", "0:A1:A10 0:C1", true},
      {"SUMIF(A1:A10,1,)", "0:A1:A10", false},
      {"SUMIF(A1:A100,1,C1048570)", "0:C1048570:C1048576 0:A1:A100 0:C1048570", false},
      {"NOW()", "", true},
      {"TODAY()+RAND()", "", true},
      {"INFO(\"osversion\")", "", true},
      {"CELL(\"row\",A1)", "0:A1", true},
      {"OFFSET(A1,1,1)", "0:A1", true},
      {"INDIRECT(B2)", "0:B2", true},
      {"SUM(1,2)", "", false},
      {"LET(x,1,x+1)", "", true},
      {"MYFUNC(1)", "", true},
      {"IF(A1,B1,C1)", "0:A1 0:B1 0:C1", false},
      {"SUM(A1#)", "0:A1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formula);
    auto e = formula::parse(c.formula);
    ASSERT_TRUE(e.has_value());
    // Sheet 0 is the current sheet, so references with no sheet name resolve to it.
    const FormulaDeps deps = collect_formula_deps(*e, 0, wb.sheets);
    EXPECT_EQ(show(deps.areas), c.areas);
    EXPECT_EQ(deps.is_volatile, c.is_volatile);
  }
}

// A left-leaning chain of range operators with computed operands stays linear-time and never recurses.
TEST(RecalcRefs, LongRangeChainIsBounded) {
  Workbook wb = Workbook::make();
  std::string text = "SUM(A1";
  // The loop appends 3000 range operators, each followed by an INDEX call, giving a very deep
  // left-leaning chain.
  for (int i = 0; i < 3000; ++i) text += ":INDEX(B1:B9,1)";
  text += ")";
  auto e = formula::parse(text);
  ASSERT_TRUE(e.has_value());
  const FormulaDeps deps = collect_formula_deps(*e, 0, wb.sheets);
  // Even the bounded result keeps the areas it found, such as A1 and B1:B9.
  EXPECT_FALSE(deps.areas.empty());
  EXPECT_TRUE(deps.is_volatile);  // too costly to bound exactly, so recalculated every time
}

}  // namespace
}  // namespace tabryn::calc
