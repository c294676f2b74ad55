// The reference forms: ROW, COLUMN, ROWS, COLUMNS, AREAS, ISREF, INDIRECT, INDEX, TRIMRANGE, OFFSET and XLOOKUP
// over references, and the R1C1 and CELL format-code conversions they use.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <variant>

#include "eval_test_host.h"
#include "formula_cases.h"
#include "forms.h"

namespace tabryn::calc::testing {
namespace {

// Unfinished operands, so that a reference result shows as its areas ("0!C2").
void run_operands(TestHost& host, std::span<const Case> cases, std::string_view at = "Z1") {
  // The formula is evaluated as if it lived at `at`, so relative references and ROW()/COLUMN()
  // without arguments resolve from that cell.
  auto c = CellRef::parse(at);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.formula);
    // eval_operand leaves a reference result as a reference, so show prints its areas with the
    // sheet index in front: "0!" is the first sheet, and OFFSET(Sheet2!A1,...) shows "1!".
    EXPECT_EQ(show(eval_operand(host, parse_or_fail(k.formula), 0, c->row, c->col)), k.expected);
  }
}

TEST(FormsRef, RowColumnRowsColumnsAreasIsref) {
  TestHost host;
  // A10 ends the used range, so ROW(A:A) lists only rows 1 to 10, while ROWS(A:A) still counts the
  // whole column.
  host.set("A10", 1);
  host.set("B2", 5);
  // A multi-area reference gives the first area's row to ROW but #REF! to ROWS, a plain number
  // counts as one row, and an error argument makes ISREF FALSE.
  const Case cases[] = {
      {"=ROW()", "5"},
      {"=COLUMN()", "3"},
      {"=COLUMN(B2:D2)", "{2,3,4}"},
      {"=ROW(A:A)", "{1;2;3;4;5;6;7;8;9;10}"},
      {"=ROW(A1:A3)", "{1;2;3}"},
      {"=ROW((A1,C5))", "1"},
      {"=ROW(1/0)", "#DIV/0!"},
      {"=ROW(5)", "#VALUE!"},
      {"=ROW(LAMBDA(x,x))", "#VALUE!"},
      {"=ROWS(A:A)", "1048576"},
      {"=COLUMNS(1:1)", "16384"},
      {"=ROWS((A1,B1))", "#REF!"},
      {"=ROWS({1,2;3,4})", "2"},
      {"=COLUMNS({1,2;3,4})", "2"},
      {"=ROWS(5)", "1"},
      {"=ROWS(1/0)", "#DIV/0!"},
      {"=ROWS(A1,A2)", "#VALUE!"},
      {"=AREAS((A1,B2,C3))", "3"},
      {"=AREAS(Sheet1:Sheet3!A1)", "3"},
      {"=AREAS(5)", "#VALUE!"},
      {"=AREAS(1/0)", "#DIV/0!"},
      {"=ISREF(A1)", "TRUE"},
      {"=ISREF(5)", "FALSE"},
      {"=ISREF(1/0)", "FALSE"},
      {"=ISREF()", "FALSE"},
  };
  // Run at C5, so ROW() gives 5 and COLUMN() gives 3.
  run_cases(host, cases, "C5");
}

TEST(FormsRef, Indirect) {
  TestHost host;
  // A1 holds A1-style text, A2 R1C1 text, A3 text that is not a reference, and A4 a reference to a
  // sheet that does not exist.
  host.set("A1", Value::text("B2"));
  host.set("A2", Value::text("R2C2"));
  host.set("A3", Value::text("1+1"));
  host.set("A4", Value::text("Nowhere!A1"));
  host.set("B2", 42);
  // Sheet index 1 is the sheet that the cases name Sheet2.
  host.set(1, "C3", Value::number(7));
  // The name Target resolves to B2 whether INDIRECT reads A1 style or R1C1 style.
  host.wb.names.push_back(DefinedName{});
  host.wb.names.back().name = "Target";
  host.wb.names.back().formula = "Sheet1!$B$2";
  // At Z5 (row 5, column 26), "R[-3]C[-24]" resolves to row 2, column 2, which is B2 and holds 42.
  // "R0C1" gives #REF! because R1C1 rows begin at 1.
  const Case cases[] = {
      {"=INDIRECT(A1)", "42"},
      {"=INDIRECT(A1,FALSE)", "#REF!"},
      {"=INDIRECT(A2,FALSE)", "42"},
      {"=INDIRECT(\"R[-3]C[-24]\",FALSE)", "42"},
      {"=INDIRECT(A3)", "#REF!"},
      {"=INDIRECT(A4)", "#REF!"},
      {"=INDIRECT(\"Sheet2!C3\")", "7"},
      {"=INDIRECT(\"'Sheet2'!R3C3\",FALSE)", "7"},
      {"=SUM(INDIRECT(\"B1:B3\"))", "42"},
      {"=INDIRECT(\"Target\")", "42"},
      {"=INDIRECT(\"Target\",FALSE)", "42"},
      {"=INDIRECT(\"\")", "#REF!"},
      {"=INDIRECT(1/0)", "#DIV/0!"},
      {"=INDIRECT(\"R0C1\",FALSE)", "#REF!"},
      {"=INDIRECT(\"B2\",1/0)", "42"},
      {"=INDIRECT()", "#VALUE!"},
  };
  // The position must be Z5 for the relative R1C1 case to land on B2.
  run_cases(host, cases, "Z5");
  // Each evaluation of INDIRECT adds exactly one volatile note.
  const int before = host.volatile_notes;
  eval_text(host, "=INDIRECT(A1)");
  EXPECT_EQ(host.volatile_notes, before + 1);
}

TEST(FormsRef, IndexSelections) {
  TestHost host;
  // Each cell holds its row times 10 plus its column number, so B2 is 22 and C2 is 23.
  for (int r = 1; r <= 3; ++r) {
    for (char c = 'A'; c <= 'C'; ++c) host.set(std::string(1, c) + std::to_string(r), r * 10 + (c - 'A' + 1));
  }
  // A single-row area takes its one index as a column, so INDEX(A1:C1,2) is B1. The text " 2 "
  // counts as 2 and TRUE as 1.
  const Case refs[] = {
      {"=INDEX(A1:C3,2,3)", "0!C2"},
      {"=INDEX(A1:C3,0,2)", "0!B1:B3"},
      {"=INDEX(A1:C3,2)", "0!A2:C2"},
      {"=INDEX(A1:C1,2)", "0!B1"},
      {"=INDEX(A1:C1,0)", "0!A1:C1"},
      {"=INDEX(A1:A3,2)", "0!A2"},
      {"=INDEX(A1:C3,4,1)", "#REF!"},
      {"=INDEX(A1:C3,-1,1)", "#VALUE!"},
      {"=INDEX((A1:B2,D1:E2),1,1,2)", "0!D1"},
      {"=INDEX((A1:B2,D1:E2),1,1,3)", "#REF!"},
      {"=INDEX((A1:B2,D1:E2),1,1,0)", "0!A1"},
      {"=INDEX(A1:C3,\" 2 \",TRUE)", "0!A2"},
      {"=INDEX(A1:C3,\"x\",1)", "#VALUE!"},
      {"=INDEX(A1:C3,1/0,\"x\")", "#DIV/0!"},
      {"=INDEX(A1:C3,1,1,1/0)", "#DIV/0!"},
  };
  // References are kept unfinished so the selected area itself is compared.
  run_operands(host, refs);
  // Array indexes pair element by element: {1,2,3} with {1,2} has no third column index and gives
  // #N/A there, while {1;2} with {1,2} spreads to a 2x2 result. SUM over row 2 is 21+22+23=66.
  const Case values[] = {
      {"=INDEX({1,2;3,4},2,1)", "3"},
      {"=INDEX({1,2,3},2)", "2"},
      {"=INDEX({1,2;3,4},0,2)", "{2;4}"},
      {"=INDEX({1,2;3,4},2,0)", "{3,4}"},
      {"=INDEX({1,2;3,4},0,0)", "{1,2;3,4}"},
      {"=INDEX({1,2;3,4},3,1)", "#REF!"},
      {"=INDEX(5,1,1)", "5"},
      {"=INDEX(5,2,1)", "#REF!"},
      {"=INDEX(1/0,1)", "#DIV/0!"},
      {"=INDEX(LAMBDA(x,x),1)", "#VALUE!"},
      {"=SUM(INDEX(A1:C3,2,0))", "66"},
      {"=INDEX(A1:C3,{1,2},1)", "{11,21}"},
      {"=INDEX(A1:C3,{1;2},{1,2})", "{11,12;21,22}"},
      {"=INDEX(A1:C3,{1,2},0)", "{#CALC!,#CALC!}"},
      {"=INDEX(A1:C3,{1,2,3},{1,2})", "{11,22,#N/A}"},
      {"=INDEX(A1:C3,{1,\"x\"},1)", "{11,#VALUE!}"},
      {"=INDEX()", "#VALUE!"},
  };
  run_cases(host, values);
}

TEST(FormsRef, OffsetAndTrimRange) {
  TestHost host;
  // B2 and C3 are the only stored cells, so TRIMRANGE(A1:E9) shrinks to B2:C3.
  host.set("B2", 1);
  host.set("C3", 2);
  // A negative height and width extend up and to the left, so OFFSET(C3,0,0,-2,-2) covers B2:C3.
  // Column offset 16383 reaches XFD, the last column, while row offset 1048576 falls off the sheet
  // and gives #REF!.
  const Case refs[] = {
      {"=OFFSET(A1,2,3)", "0!D3"},
      {"=OFFSET(C3,0,0,-2,-2)", "0!B2:C3"},
      {"=OFFSET(A1:B2,1,1)", "0!B2:C3"},
      {"=OFFSET(A1,1,1,2,3)", "0!B2:D3"},
      {"=OFFSET(Sheet2!A1,1,0)", "1!A2"},
      {"=OFFSET(A1,-1,0)", "#REF!"},
      {"=OFFSET(A1,0,0,0,1)", "#REF!"},
      {"=OFFSET(A1,1048576,0)", "#REF!"},
      {"=OFFSET(A1,0,16383)", "0!XFD1"},
      {"=OFFSET(A1,1E300,0)", "#REF!"},
      {"=OFFSET(A1,\"x\",0)", "#VALUE!"},
      {"=OFFSET(1/0,1,1)", "#DIV/0!"},
      {"=OFFSET(5,1,1)", "#VALUE!"},
      {"=OFFSET((A1,B1),1,1)", "#VALUE!"},
      {"=OFFSET(A1,1)", "#VALUE!"},
      {"=TRIMRANGE(A1:E9)", "0!B2:C3"},
      {"=TRIMRANGE(A1:E9,2,0)", "0!A1:C3"},
      {"=TRIMRANGE(A1:E9,5)", "#VALUE!"},
      {"=TRIMRANGE()", "#VALUE!"},
  };
  run_operands(host, refs);
  // OFFSET(A1,1,1,2,2) is B2:C3, and 1+2=3.
  const Case values[] = {
      {"=SUM(OFFSET(A1,1,1,2,2))", "3"},
      {"=OFFSET(A1,1,1)", "1"},
  };
  run_cases(host, values);
  // OFFSET notes itself as volatile once per evaluation, as INDIRECT does.
  const int before = host.volatile_notes;
  eval_text(host, "=OFFSET(A1,1,1)");
  EXPECT_EQ(host.volatile_notes, before + 1);
}

TEST(FormsRef, XlookupOverReferences) {
  TestHost host;
  // Column A holds r*100 except A4, which holds 5. C holds r, and D holds 2r. Row 12 from E to N
  // repeats column A across, and row 13 repeats C, so a match for 5 is the fourth cell: C4, or H13
  // across.
  for (int r = 1; r <= 10; ++r) {
    host.set("A" + std::to_string(r), r == 4 ? 5 : r * 100);
    host.set("C" + std::to_string(r), r);
    host.set("D" + std::to_string(r), r * 2);
    host.set(std::string(1, char('E' + r - 1)) + "12", r == 4 ? 5 : r * 100);
    host.set(std::string(1, char('E' + r - 1)) + "13", r);
  }
  // 250 with match mode 1 takes the next larger value, 300 in row 3, giving C3. With -1 it takes
  // 200 in row 2, giving C2. A reference given as the if-not-found value comes back as a
  // reference.
  const Case refs[] = {
      {"=XLOOKUP(5,A1:A10,C1:C10)", "0!C4"},
      {"=XLOOKUP(5,A1:A10,C1:D10)", "0!C4:D4"},
      {"=XLOOKUP(5,E12:N12,E13:N13)", "0!H13"},
      {"=XLOOKUP(99,A1:A10,C1:C10,C1)", "0!C1"},
      {"=XLOOKUP(99,A1:A10,C1:C10,\"none\")", "\"none\""},
      {"=XLOOKUP(99,A1:A10,C1:C10)", "#N/A"},
      {"=XLOOKUP(250,A1:A10,C1:C10,,1)", "0!C3"},
      {"=XLOOKUP(250,A1:A10,C1:C10,,-1)", "0!C2"},
      {"=XLOOKUP(5,A1:A10,C1:C10,,0,-1)", "0!C4"},
      // The ordinary function decides, and returns values, for mismatched or unsuitable shapes.
      {"=XLOOKUP(5,A1:A10,C1:C9)", "#VALUE!"},
      {"=XLOOKUP(5,A4,C4)", "4"},
      {"=XLOOKUP(5,A1:A10,{1;2;3;4;5;6;7;8;9;10})", "4"},
  };
  run_operands(host, refs);
  // XLOOKUP yields C4, so the range is C4:C10 and 4+5+...+10=49.
  const Case values[] = {
      {"=SUM(XLOOKUP(5,A1:A10,C1:C10):C10)", "49"},
      {"=XLOOKUP({5,300},A1:A10,C1:C10)", "{4,3}"},
      {"=XLOOKUP(5,A1:A10)", "#VALUE!"},
  };
  run_cases(host, values);
}

TEST(FormsRef, R1C1TextToA1) {
  struct R1C1Case {
    const char* text;
    const char* at;
    const char* expected;  // "not r1c1", an error text, or the A1 text
  };
  // Absolute parts become $-anchored and relative parts stay unanchored: R[1]C[-1] at C5 is row 6,
  // column 2, which is B6. A relative row above row 1 gives #REF!, mixing styles is not R1C1, and
  // a prefix with two "!" is kept as given.
  const R1C1Case cases[] = {
      {"R2C3", "Z9", "$C$2"},
      {"R[1]C[-1]", "C5", "B6"},
      {"'My Sheet'!R1C1:R2C2", "A1", "'My Sheet'!$A$1:$B$2"},
      {"B7", "A1", "not r1c1"},
      {"R1C1:B2", "A1", "not r1c1"},
      {"R[-1]C1", "A1", "#REF!"},
      {"R1C1:R[-5]C1", "A1", "#REF!"},
      {"a!b!R1C1", "A1", "a!b!$A$1"},
  };
  for (const R1C1Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto at = CellRef::parse(c.at);
    const R1C1Outcome out = r1c1_text_to_a1(c.text, at->row, at->col);
    std::string got;
    // r1c1_text_to_a1 returns one of three alternatives, and each is turned into the text form
    // that the table expects.
    if (std::holds_alternative<NotR1C1>(out)) got = "not r1c1";
    if (const auto* e = std::get_if<CellError>(&out)) got = cell_error_text(*e);
    if (const auto* s = std::get_if<std::string>(&out)) got = *s;
    EXPECT_EQ(got, c.expected);
  }
}

TEST(FormsRef, CellFormatCodes) {
  const std::pair<const char*, const char*> cases[] = {
      {"General", "G"},  {"0.00%", "P2"},   {"0.00E+00", "S2"}, {"$#,##0", "C0"},  {"m/d/yyyy", "D1"},
      {"h:mm", "D9"},    {"#,##0.00", ",2"}, {"0", "F0"},        {"0.000", "F3"}, {"[Red]0.0", "S1"}, {"[Red]#", "D1"},
      {"0.0.00", "F1"},  {"", "F0"},
  };
  for (const auto& [code, expected] : cases) {
    SCOPED_TRACE(code);
    EXPECT_EQ(cell_format_code(code), expected);
  }
}

}  // namespace
}  // namespace tabryn::calc::testing
