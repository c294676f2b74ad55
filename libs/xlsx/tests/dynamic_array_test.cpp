/*
 * Tests xlsx::needs_dynamic_array, which decides from a parsed formula whether a cell formula must
 * be stored as a dynamic array, plus analyze_array_use and cell_formula_to_file. The fixture
 * builds a workbook with a second sheet and defined names for a range, a single cell, a
 * self-reference, unparsable text and a LAMBDA. Sheet 0 gets two tables: Table1 over rows 0-9 and
 * columns 0-1, and the one-column Solo in column 5. needs parses the text and asks at row 20,
 * column 20 of sheet 0, outside both tables unless told otherwise.
 */
#include "tabryn/xlsx/dynamic_array.h"

#include <gtest/gtest.h>

#include "tabryn/formula/parser.h"
#include "tabryn/model/formula_cell.h"
#include "tabryn/model/workbook.h"
#include "tabryn/xlsx/formula_text.h"

namespace tabryn {
namespace {

TableColumn column(std::string name) {
  TableColumn c;
  c.name = std::move(name);
  return c;
}

class DynamicArray : public ::testing::Test {
 protected:
  void SetUp() override {
    wb = Workbook::make();
    wb.push_sheet(Sheet::make("Sheet2"));
    wb.names.push_back(DefinedName{"Data", std::nullopt, "=Sheet2!$A$1:$A$5", "", false});
    wb.names.push_back(DefinedName{"One", std::nullopt, "Sheet2!$A$1", "", false});
    wb.names.push_back(DefinedName{"Loop", std::nullopt, "Loop+1", "", false});
    wb.names.push_back(DefinedName{"Broken", std::nullopt, "SUM(", "", false});
    wb.names.push_back(DefinedName{"MyFn", std::nullopt, "LAMBDA(x,x*2)", "", false});
    Table t;
    t.id = 1;
    t.name = "Table1";
    t.range = RangeRef{{0, 0}, {9, 1}};
    t.columns = {column("Item"), column("Amount")};
    wb.sheet_mut(0)->tables.push_back(t);
    Table solo = t;
    solo.id = 2;
    solo.name = "Solo";
    solo.range = RangeRef{{0, 5}, {9, 5}};
    solo.columns = {column("Only")};
    wb.sheet_mut(0)->tables.push_back(solo);
  }

  bool needs(std::string_view text, uint32_t row = 20, uint32_t col = 20) {
    return xlsx::needs_dynamic_array(wb, 0, row, col, Formula::parse(text));
  }

  Workbook wb;
};

TEST_F(DynamicArray, Cases) {
  // Scalar results read false, and anything that may yield several values reads true. Cases that
  // can't be resolved also read true: a self-referencing name, an unparsable name and a LAMBDA
  // call. INDEX, OFFSET and XLOOKUP are judged by the shape they return, and structured references
  // by the rows and columns they cover, with column names compared without case. INDIRECT is false
  // only for a literal single-cell reference with no second argument.
  struct Case {
    const char* formula;
    bool dynamic;
  } cases[] = {
      {"A1+1", false},
      {"SUM(A1:A10)", false},
      {"VLOOKUP(A1,B:C,2,FALSE)", false},
      {"A1:A10", true},
      {"A1:A10*2", true},
      {"SUM(A1:A10*2)", true},
      {"SUMPRODUCT(A1:A10*2)", false},
      {"@A1:A10", true},
      {"INDEX(A1:A10,3)", false},
      {"INDEX(A1:C10,3)", true},
      {"INDEX(A1:C10,0,2)", true},
      {"INDEX(A1:C10,2,2)", false},
      {"OFFSET(A1,0,0,1,1)", false},
      {"OFFSET(A1,0,0,2,1)", true},
      {"OFFSET(A1,0,0,1,3)", true},
      {"XLOOKUP(1,A1:A10,B1:C10)", true},
      {"XLOOKUP(1,A1:A10,B1:B10)", false},
      {"XLOOKUP(1,A1:J1,A2:J2)", false},
      {"XLOOKUP(1,A1:J1,A2:J3)", true},
      {"IF(A1>0,B1:B5,0)", true},
      {"IF(A1>0,1,0)", false},
      {"LET(x,A1:A3,SUM(x))", false},
      {"LET(x,A1:A3,x)", true},
      {"LET(x,A1:A3*2,1)", true},
      {"Data", true},
      {"SUM(Data)", false},
      {"One", false},
      {"Sheet2!Data", true},
      {"Loop", true},
      {"Broken", true},
      {"MyFn(1)", true},
      {"Table1", true},
      {"Table1[@Amount]", false},
      {"Table1[Amount]", true},
      {"Table1[[#Headers],[Amount]]", false},
      {"Table1[[#Headers],[Item]:[Amount]]", true},
      {"Table1[[#Headers],[Amount]:[AMOUNT]]", false},
      {"Solo[#Totals]", false},
      {"INDIRECT(\"A1\")", false},
      {"INDIRECT(\"A1:B2\")", true},
      {"INDIRECT(B1)", true},
      {"INDIRECT(\"A1\",FALSE)", true},
      {"ROW(A1:A3)", true},
      {"SUM(ROW(A1:A3))", true},  // only array-native functions give their arguments array context
      {"SUMPRODUCT(ROW(A1:A3))", false},
      {"SORT(A1:A9)", true},
      {"{1,2}", true},
      {"{1}", false},
      {"Sheet1:Sheet2!A1", true},
      {"-A1:A3", true},
      {"A1#", true},
      {"LAMBDA(x,x)(1)", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.formula);
    EXPECT_EQ(needs(c.formula), c.dynamic);
  }
  // A structured reference without a table name uses the table around the formula's cell.
  EXPECT_FALSE(needs("[@Amount]", 3, 1));
  EXPECT_TRUE(needs("[Amount]", 3, 1));
  // Text that does not parse gives false.
  EXPECT_FALSE(needs("SUM("));
}

TEST_F(DynamicArray, DepthAndBudget) {
  // Seventy nested parentheses pass the depth limit and get the cautious answer true, while ten
  // levels are judged normally.
  std::string deep = "A1";
  for (int i = 0; i < 70; ++i) deep = "(" + deep + ")";
  EXPECT_TRUE(needs(deep));
  std::string shallow = "A1";
  for (int i = 0; i < 10; ++i) shallow = "(" + shallow + ")";
  EXPECT_FALSE(needs(shallow));
  // 5,000 terms spread wide stay shallow but spend the budget.
  std::string wide = "SUM(1";
  for (int i = 0; i < 250; ++i) wide += ",SUM(1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1)";
  wide += ")";
  EXPECT_TRUE(needs(wide));
  auto tree = formula::parse("A1+1");
  ASSERT_TRUE(tree);
  // Called directly with these arguments, the analysis reports both flags set even for a scalar
  // formula that needs judges false above.
  xlsx::ArrayUseContext ctx{{}, wb, 0, 0, 0};
  EXPECT_EQ(xlsx::analyze_array_use(ctx, *tree, 0, false, 0), (xlsx::ArrayUse{true, true}));
}

TEST_F(DynamicArray, CellFormulaToFile) {
  // The leading '=' is dropped and the function name is upper-cased and prefixed; unparsable text
  // passes through unchanged.
  EXPECT_EQ(xlsx::cell_formula_to_file(Formula::parse("=xlookup(1,A:A,B:B)")), "_xlfn.XLOOKUP(1,A:A,B:B)");
  EXPECT_EQ(xlsx::cell_formula_to_file(Formula("LET(x,1,x)")), "_xlfn.LET(_xlpm.x,1,_xlpm.x)");
  EXPECT_EQ(xlsx::cell_formula_to_file(Formula("SUM(")), "SUM(");
}

}  // namespace
}  // namespace tabryn
