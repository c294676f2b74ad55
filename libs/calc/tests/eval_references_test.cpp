// Reference expressions: sheets and 3-D spans, structured references, the reference operators, implicit
// intersection, spill references, trimming and reading areas.
#include <gtest/gtest.h>

#include <string>

#include "eval_test_host.h"
#include "tabryn/calc/eval_context.h"
#include "tabryn/calc/trim.h"

namespace tabryn::calc::testing {
namespace {

// Builds a table column with only its name set; the tests need nothing else.
TableColumn column(std::string name) {
  TableColumn c;
  c.name = std::move(name);
  return c;
}

struct Case {
  const char* formula;
  const char* at;
  const char* expected;
};

// Each formula is evaluated as an operand on sheet 0 at the given A1 cell without dereferencing. A
// result prints as sheet index, "!" and range, with several areas separated by spaces.
void run_operand_cases(TestHost& host, std::span<const Case> cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formula);
    auto cell = CellRef::parse(c.at);
    ASSERT_TRUE(cell.has_value());
    EXPECT_EQ(show(eval_operand(host, parse_or_fail(c.formula), 0, cell->row, cell->col)), c.expected);
  }
}

TEST(EvalReferences, SheetsSpansAndOperators) {
  TestHost host;
  // Sheet names match case-insensitively, and reversed bounds are normalised, so B5:A1 gives A1:B5
  // and Sheet3:Sheet1 lists sheets 0 to 2. The range operator over a union on one sheet spans the
  // bounding box of its members, but is #VALUE! when the members lie on different sheets or one
  // side is a number. An intersection that shares no cell is #NULL!, while a union intersected
  // with B2:B3 yields one area per member. An error on either side of ":" is returned as is, and
  // LAMBDA and LET pass references through.
  const Case cases[] = {
      {"=A1", "A1", "0!A1"},
      {"=B5:A1", "A1", "0!A1:B5"},
      {"=Sheet2!A1", "A1", "1!A1"},
      {"=SHEET2!A1", "A1", "1!A1"},
      {"=Nope!A1", "A1", "#REF!"},
      {"=Sheet3:Sheet1!A1", "A1", "0!A1 1!A1 2!A1"},
      {"=Sheet1:Nope!A1", "A1", "#REF!"},
      {"=C:A", "A1", "0!A:C"},
      {"=3:2", "A1", "0!2:3"},
      {"=(A1:B2,C3):D4", "A1", "0!A1:D4"},
      {"=(A1,Sheet2!B1):C1", "A1", "#VALUE!"},
      {"=A1:B2 C3:D4", "A1", "#NULL!"},
      {"=(A1:C3,B2:D4) B2:B3", "A1", "0!B2:B3 0!B2:B3"},
      {"=(A1,Sheet2!A1)", "A1", "0!A1 1!A1"},
      {"=1:A1", "A1", "#VALUE!"},
      {"=#N/A:A1", "A1", "#N/A"},
      {"=A1:#DIV/0!", "A1", "#DIV/0!"},
      {"=LAMBDA(r,r)(A1:A5)", "A1", "0!A1:A5"},
      {"=LET(x,B1:B3,x)", "A1", "0!B1:B3"},
  };
  run_operand_cases(host, cases);
}

TEST(EvalReferences, ThreeDimensionalSum) {
  TestHost host;
  host.set(0, "A1", Value::number(1));
  host.set(1, "A1", Value::number(10));
  host.set(2, "A1", Value::number(100));
  // Each sheet holds a different power of ten in A1, so the total shows exactly which sheets the
  // span covered.
  EXPECT_EQ(show(eval_text(host, "=SUM(Sheet1:Sheet3!A1)")), "111");
  EXPECT_EQ(show(eval_text(host, "=SUM(Sheet2:Sheet3!A1)")), "110");
  // A span is several areas: as a plain value it is #VALUE!.
  EXPECT_EQ(show(eval_text(host, "=Sheet1:Sheet3!A1")), "#VALUE!");
}

TEST(EvalReferences, ImplicitIntersectionAndSpill) {
  TestHost host;
  // Column A gets 1 to 10 in rows 1 to 10, so each value there equals its 1-based row.
  for (uint32_t r = 0; r < 10; ++r) host.sheet().set_cell(r, 0, Cell(Value::number(r + 1)));
  host.set("B3", 20);
  host.set("C3", 30);
  host.set("D3", 40);
  // F1 gets a recorded spill range F1:G3 with no cell values behind it, while H1 is a plain value
  // with no spill.
  host.sheet().spill_ranges[CellRef{0, 5}] = RangeRef{{0, 5}, {2, 6}};
  host.set("H1", 1);
  struct ValueCase {
    const char* formula;
    const char* at;
    const char* expected;
  };
  // Implicit intersection picks from a column range the cell in the formula's row, so A1:A10 at E5
  // gives 5 and at E20 gives #VALUE!. From a row range it picks the cell in the formula's column,
  // so C9 reads C3, which is 30. A single cell is returned from anywhere, and an array literal
  // yields its first element. A union is #VALUE!. A reference to Sheet2 still intersects by row,
  // but that cell is empty.
  const ValueCase cases[] = {
      {"=@A1:A10", "E5", "5"},
      {"=@A1:A10", "E20", "#VALUE!"},
      {"=@B3:D3", "C9", "30"},
      {"=@A2", "Z99", "2"},
      {"=@{7,8}", "A1", "7"},
      {"=@(A1,A2)", "A1", "#VALUE!"},
      {"=@Sheet2!A1:A10", "E5", "<empty>"},
      {"=H1#", "A1", "#REF!"},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.formula);
    EXPECT_EQ(show(eval_text(host, c.formula, c.at)), c.expected);
  }
  // The spill operator on an anchor with a recorded range yields the whole range.
  EXPECT_EQ(show(eval_operand(host, parse_or_fail("=F1#"))), "0!F1:G3");
  // Formula text only puts "#" after a single cell; other operands are built directly.
  EXPECT_EQ(show(eval_at(host, Expr::unary(UnaryOp::Spill, parse_or_fail("A1:A2")))), "#REF!");
  // An error operand passes through the spill operator, while a plain number is #REF!.
  EXPECT_EQ(show(eval_at(host, Expr::unary(UnaryOp::Spill, parse_or_fail("1/0")))), "#DIV/0!");
  EXPECT_EQ(show(eval_at(host, Expr::unary(UnaryOp::Spill, Expr::number(1)))), "#REF!");
  // Implicit intersection leaves a lambda as it is.
  EXPECT_EQ(show(eval_operand(host, parse_or_fail("=@LAMBDA(x,x)"))), "<lambda>");
}

TEST(EvalReferences, StructuredReferences) {
  TestHost host;
  Table t;
  t.name = "Sales";
  t.range = RangeRef{{1, 1}, {5, 3}};  // B2:D6
  t.header_row = true;
  t.totals_row = true;
  t.columns = {column("Region"), column("Qty"), column("Price")};
  host.sheet().tables.push_back(t);
  Table bare;
  bare.name = "Bare";
  bare.range = RangeRef{{10, 0}, {12, 1}};  // A11:B13
  bare.header_row = false;
  bare.totals_row = false;
  bare.columns = {column("X"), column("Y")};
  host.sheet(1).tables.push_back(bare);
  // Sales has its header in row 2 and totals in row 6, so its data body is B3:D5, with Region in
  // B, Qty in C and Price in D. Table names match case-insensitively. A column span written
  // backwards, [Qty]:[Region], still covers B:C. #This Row and @ take the formula's row, which
  // must fall in the data rows for #This Row. A table with no header or totals row gives #REF! for
  // those parts. Bare is found on sheet 1 from a formula on sheet 0. A bare [Qty] resolves only
  // inside the table that holds the formula cell, and a table name alone means its data body.
  const Case cases[] = {
      {"=Sales[Qty]", "A1", "0!C3:C5"},
      {"=sales[[#All]]", "A1", "0!B2:D6"},
      {"=Sales[#Headers]", "A1", "0!B2:D2"},
      {"=Sales[[#Headers],[#Data]]", "A1", "0!B2:D5"},
      {"=Sales[[#Totals]]", "A1", "0!B6:D6"},
      {"=Sales[[#Data],[#Totals],[Qty]:[Region]]", "A1", "0!B3:C6"},
      {"=Sales[Nope]", "A1", "#REF!"},
      {"=Sales[[#This Row],[Price]]", "A4", "0!D4"},
      {"=Sales[[#This Row],[Price]]", "A9", "#VALUE!"},
      {"=Sales[@Qty]", "Z3", "0!C3"},
      {"=Bare[#Headers]", "A1", "#REF!"},
      {"=Bare[#Totals]", "A1", "#REF!"},
      {"=Bare[Y]", "A1", "1!B11:B13"},
      {"=Missing[X]", "A1", "#REF!"},
      {"=[Qty]", "C4", "0!C3:C5"},
      {"=[Qty]", "F4", "#REF!"},
      {"=Sales", "A1", "0!B3:D5"},
  };
  run_operand_cases(host, cases);

  // A table whose range holds only its header and totals rows has no data body.
  Table empty;
  empty.name = "Empty";
  empty.range = RangeRef{{20, 0}, {21, 1}};
  empty.header_row = true;
  empty.totals_row = true;
  empty.columns = {column("P"), column("Q")};
  host.sheet().tables.push_back(empty);
  // Empty spans A21:B22, holding only its header and totals rows. A column gives #REF! and the
  // bare name gives #NAME?, while headers plus data is just the header row.
  EXPECT_EQ(show(eval_operand(host, parse_or_fail("=Empty[P]"))), "#REF!");
  EXPECT_EQ(show(eval_operand(host, parse_or_fail("=Empty"))), "#NAME?");
  EXPECT_EQ(show(eval_operand(host, parse_or_fail("=Empty[[#Headers],[#Data]]"))), "0!A21:B21");
}

TEST(EvalReferences, ReadingAreas) {
  TestHost host;
  host.set("B11", 4);  // last occupied row has the 0-based index 10
  EvalContext ctx{{}, &host, 0, 0, 0, 1};
  // A whole-column area is cut at the last occupied row, 10. An area starting below that row, one
  // that does not reach the last row, and the one on sheet 9 all come back unchanged.
  EXPECT_EQ(clip_to_used_range(ctx, Area{0, 1, kLastRow, 1, 0}), (Area{0, 1, 10, 1, 0}));
  EXPECT_EQ(clip_to_used_range(ctx, Area{20, 1, kLastRow, 1, 0}), (Area{20, 1, kLastRow, 1, 0}));
  // Dereferencing the area that starts below the used rows gives a single empty element, not a
  // column of blanks.
  EXPECT_EQ(show(deref_reference(ctx, Area{20, 1, kLastRow, 1, 0})), "{<empty>}");
  EXPECT_EQ(clip_to_used_range(ctx, Area{0, 1, 500, 1, 0}), (Area{0, 1, 500, 1, 0}));
  EXPECT_EQ(clip_to_used_range(ctx, Area{0, 0, kLastRow, 0, 9}), (Area{0, 0, kLastRow, 0, 9}));

  const Value col = deref_reference(ctx, Area{0, 1, kLastRow, 1, 0});
  ASSERT_TRUE(col.is_array());
  // Dereferencing the whole of column B reads only the 11 rows up to the last occupied one.
  EXPECT_EQ(col.as_array().rows, 11u);

  // On an empty sheet: 128 x 128 cells are read in full, 129 x 128 shrink to the first cell.
  const Value full = deref_reference(ctx, Area{0, 0, 127, 127, 1});
  ASSERT_TRUE(full.is_array());
  EXPECT_EQ(full.as_array().data.size(), 16384u);
  EXPECT_EQ(show(deref_reference(ctx, Area{0, 0, 128, 127, 1})), "{<empty>}");

  host.set(2, "A1", Value::number(1));
  host.sheet(2).set_cell(3999, 4000, Cell(Value::number(1)));
  // One column more than 4000 x 4000 gives #NUM!, while 4000 x 4000 reads all 16,000,000 cells, so
  // the size cap lies between the two.
  EXPECT_EQ(show(deref_reference(ctx, Area{0, 0, 3999, 4000, 2})), "#NUM!");
  const Value big = deref_reference(ctx, Area{0, 0, 3999, 3999, 2});
  ASSERT_TRUE(big.is_array());
  EXPECT_EQ(big.as_array().data.size(), 16'000'000u);
  // Sheet index 7 reads as a single empty value.
  EXPECT_EQ(show(deref_reference(ctx, Area{0, 0, 0, 0, 7})), "<empty>");
}

TEST(EvalReferences, TrimOperators) {
  TestHost host;
  host.set("A3", 1);
  host.set("A7", 2);
  host.set(1, "C5", Value::number(1));
  host.set(1, "E9", Value::number(2));
  // ".:" trims empty rows and columns before the data, ":." trims those after it, and ".:." trims
  // both. The area on sheet 2 is still empty at this point, so it gives #CALC!.
  const Case cases[] = {
      {"=A:.A", "Z1", "0!A1:A7"},
      {"=A.:A", "Z1", "0!A3:A7"},
      {"=A.:.A", "Z1", "0!A3:A7"},
      {"=Sheet2!A1.:.Z100", "Z1", "1!C5:E9"},
      {"=Sheet3!A1.:.B2", "Z1", "#CALC!"},
  };
  run_operand_cases(host, cases);

  // All four trim flags are set here; the calls further down set them one by one.
  auto trim_all = [&](Operand o) { return trim_range(host, std::move(o), true, true, true, true); };
  auto shown = [](const std::expected<Operand, CellError>& r) {
    return r ? show(*r) : std::string(cell_error_text(r.error()));
  };
  auto arr = [](size_t rows, size_t cols, std::vector<Value> v) {
    return Operand(Value::from_array(*Array::from_vec(rows, cols, std::move(v))));
  };
  // A reference with two areas cannot be trimmed and gives #VALUE!.
  EXPECT_EQ(shown(trim_range(host, Operand(std::vector<Area>{Area{0, 0, 1, 1, 0}, Area{2, 0, 2, 0, 0}}), false,
                             false, false, false)),
            "#VALUE!");
  // Zeros are values, so only Empty elements are trimmed and this array keeps its shape.
  EXPECT_EQ(shown(trim_all(arr(2, 2, {Value::number(0), Value::number(0), Value::number(0), Value::number(5)}))),
            "{0,0;0,5}");
  // With only the third flag set, the two Empty elements before the 3 are dropped from the row.
  EXPECT_EQ(shown(trim_range(host, arr(1, 3, {Value(), Value(), Value::number(3)}), false, false, true, false)),
            "{3}");
  EXPECT_EQ(shown(trim_all(Operand(Value::number(7)))), "7");
  // An Empty scalar or an array of only Empty elements has nothing left to return and gives
  // #CALC!. A lambda gives #VALUE!.
  EXPECT_EQ(shown(trim_all(Operand(Value()))), "#CALC!");
  EXPECT_EQ(shown(trim_all(Operand(Value::error(CellError::NA)))), "#N/A");
  EXPECT_EQ(shown(trim_all(arr(1, 2, {Value(), Value()}))), "#CALC!");
  EXPECT_EQ(shown(trim_all(Operand(std::make_shared<const LambdaValue>()))), "#VALUE!");

  host.sheet(2).set_cell(4999, 4999, Cell(Value::number(1)));
  // Now that sheet 2 has a cell at its 5000th row and column, trimming a 5000 x 5000 area finds
  // too much to read and gives #NUM!.
  EXPECT_EQ(shown(trim_all(Operand(std::vector<Area>{Area{0, 0, 4999, 4999, 2}}))), "#NUM!");
}

}  // namespace
}  // namespace tabryn::calc::testing
