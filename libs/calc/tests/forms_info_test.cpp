// CELL, SHEET, SHEETS, ISFORMULA, FORMULATEXT and TEXT: answers that need the workbook or the current cell.
#include <gtest/gtest.h>

#include <span>

#include "eval_test_host.h"
#include "formula_cases.h"

namespace tabryn::calc::testing {
namespace {

TEST(FormsInfo, Cell) {
  TestHost host;
  host.set("A2", Value::text("t"));
  host.set("A3", 4);
  host.set("A4", Value::error(CellError::NA));
  Style pct;
  pct.num_fmt = std::make_shared<const std::string>("0.00%");
  pct.protection.locked = false;
  const uint32_t s = host.wb.styles.intern(pct);
  // Row 4, column 0 is A5, because set_cell takes zero-based indices, unlike the A1 text given to
  // set. In the same way cols[3] is column D.
  host.sheet().set_cell(4, 0, Cell(Value::number(0.5), {}, s));  // A5
  host.sheet().cols[3].size = 110;                              // column D
  // A5 gets an interned style with a two-decimal percent format and unlocked protection, and
  // column D gets its own width. This lets the format, protect and width cases differ from the
  // defaults read through A1.
  const Case cases[] = {
      {"=CELL(\"ROW\",C7)", "7"},
      {"=CELL(\"address\",B2:D4)", "\"$B$2\""},
      {"=CELL(\"address\",Sheet2!AA10)", "\"$AA$10\""},
      {"=CELL(\"col\")", "3"},
      {"=CELL(\"row\")", "5"},
      {"=CELL(\"type\",A1)", "\"b\""},
      {"=CELL(\"type\",A2)", "\"l\""},
      {"=CELL(\"type\",A3)", "\"v\""},
      {"=CELL(\"type\",A4)", "\"v\""},
      {"=CELL(\"contents\",A3)", "4"},
      {"=CELL(\"sheetname\",Sheet2!A1)", "\"Sheet2\""},
      {"=CELL(\"filename\")", "\"\""},
      {"=CELL(\"prefix\",A1)", "\"\""},
      {"=CELL(\"color\",A1)", "0"},
      {"=CELL(\"parentheses\",A1)", "0"},
      {"=CELL(\"format\",A1)", "\"G\""},
      {"=CELL(\"format\",A5)", "\"P2\""},
      {"=CELL(\"protect\",A1)", "1"},
      {"=CELL(\"protect\",A5)", "0"},
      {"=CELL(\"width\",A1)", "8"},
      {"=CELL(\"width\",D1)", "15"},
      {"=CELL(\"bogus\",A1)", "#VALUE!"},
      {"=CELL(\"row\",5)", "#VALUE!"},
      {"=CELL(1/0,A1)", "#DIV/0!"},
      {"=CELL({\"row\",\"col\"},B3)", "3"},
      {"=CELL()", "#VALUE!"},
  };
  // Evaluating at C5 is what makes CELL("col") answer 3 and CELL("row") answer 5 when no reference
  // is given. An array of info types answers only for the first, which is the row of B3.
  run_cases(host, cases, "C5");
}

TEST(FormsInfo, SheetAndSheets) {
  TestHost host;
  const Case cases[] = {
      {"=SHEET()", "3"},
      {"=SHEET(\"sheet2\")", "2"},
      {"=SHEET(\"Nowhere\")", "#N/A"},
      {"=SHEET(Sheet2!A1)", "2"},
      {"=SHEET(A1)", "3"},
      {"=SHEET(5)", "#N/A"},
      {"=SHEET(1/0)", "#N/A"},
      {"=SHEETS()", "3"},
      {"=SHEETS(Sheet1:Sheet3!A1)", "3"},
      {"=SHEETS((Sheet1!A1,Sheet1!B2))", "1"},
      {"=SHEETS((Sheet1!A1,Sheet2!A1,Sheet1!B2))", "3"},
      {"=SHEETS(5)", "#N/A"},
      {"=SHEETS(LAMBDA(x,x))", "#N/A"},
  };
  // Cases run at B2 of sheet index 2, the third of the host's three sheets. So SHEET() and
  // SHEET(A1) both answer 3, while a qualified Sheet2 reference answers 2.
  run_cases(host, cases, "B2", 2);
}

TEST(FormsInfo, FormulasAndText) {
  TestHost host;
  host.set("A1", 5);
  host.set_formula(0, "A2", "=1+2");
  host.set_formula(0, "A3", "=sum( A1 , 1)");
  // A3 is stored as "=sum( A1 , 1)" but FORMULATEXT returns "=SUM(A1,1)", so the text comes back
  // normalized. Non-reference arguments to ISFORMULA and FORMULATEXT give #N/A rather than
  // #VALUE!.
  const Case cases[] = {
      {"=ISFORMULA(A1)", "FALSE"},
      {"=ISFORMULA(A2)", "TRUE"},
      {"=ISFORMULA(A2:A3)", "TRUE"},
      {"=ISFORMULA(5)", "#N/A"},
      {"=ISFORMULA()", "#N/A"},
      {"=FORMULATEXT(A2)", "\"=1+2\""},
      {"=FORMULATEXT(A3)", "\"=SUM(A1,1)\""},
      {"=FORMULATEXT(A1)", "#N/A"},
      {"=FORMULATEXT(\"A2\")", "#N/A"},
      {"=TEXT(0.5,\"0%\")", "\"50%\""},
      {"=TEXT({1,2},\"0.0\")", "{\"1.0\",\"2.0\"}"},
      {"=TEXT(1,{\"0.0\";\"0\"})", "{\"1.0\";\"1\"}"},
      {"=TEXT(1/0,\"0\")", "#DIV/0!"},
      {"=TEXT(A1,\"0.00\")", "\"5.00\""},
      {"=TEXT(1)", "#VALUE!"},
  };
  run_cases(host, cases);
}

}  // namespace
}  // namespace tabryn::calc::testing
