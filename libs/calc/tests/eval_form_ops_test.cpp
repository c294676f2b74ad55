// Shared operations of the forms: broadcasting, TEXT and IF elements, option and numeric arguments, column
// widths, R1C1 coordinates and cells, argument text and cell number formats.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eval_test_host.h"
#include "tabryn/calc/form_ops.h"
#include "tabryn/calc/operand_text.h"
#include "tabryn/calc/operators.h"
#include "tabryn/calc/result.h"

namespace tabryn::calc::testing {
namespace {

// Shorthand builders for the case values; arr dereferences the result of Array::from_vec
// unchecked, so every call passes exactly rows × cols elements.
Value num(double x) { return Value::number(x); }
Value txt(std::string_view t) { return Value::text(t); }
Value arr(size_t rows, size_t cols, std::vector<Value> v) {
  return Value::from_array(*Array::from_vec(rows, cols, std::move(v)));
}

TEST(EvalFormOps, Broadcasting) {
  // The first argument of text_element is fixed to false, giving the two-argument shape that
  // broadcast2 maps over.
  auto text = [](const Value& v, const Value& f) { return text_element(false, v, f); };
  // The 1x2 format row repeats down both rows, so column 2 always uses "0%": 2 becomes "200%" and
  // 4 becomes "400%".
  EXPECT_EQ(show(broadcast2(text, arr(2, 2, {num(1), num(2), num(3), num(4)}), arr(1, 2, {txt("0.0"), txt("0%")}))),
            "{\"1.0\",\"200%\";\"3.0\",\"400%\"}");
  // A 3x1 column against a 1x2 row stretches both sides to 3x2, pairing each number with each
  // format.
  EXPECT_EQ(show(broadcast2(text, arr(3, 1, {num(1), num(2), num(3)}), arr(1, 2, {txt("0"), txt("0.0")}))),
            "{\"1\",\"1.0\";\"2\",\"2.0\";\"3\",\"3.0\"}");
  EXPECT_EQ(show(broadcast2(text, num(0.5), txt("0%"))), "\"50%\"");
  // An error in either the value or the format comes back unchanged instead of being formatted.
  EXPECT_EQ(show(text_element(false, Value::error(CellError::NA), txt("0"))), "#N/A");
  EXPECT_EQ(show(text_element(false, num(1), Value::error(CellError::Ref))), "#REF!");

  const Array cond = *Array::from_vec(1, 2, {Value::boolean(true), Value::boolean(false)});
  // The 1x2 condition and the 2x1 true branch both stretch to 2x2: column 1 takes the true values
  // 1 and 2, and column 2 takes the scalar false value 0.
  EXPECT_EQ(show(broadcast_if(cond, arr(2, 1, {num(1), num(2)}), num(0))), "{1,0;2,0}");
  const Array bad = *Array::from_vec(1, 2, {txt("x"), num(1)});
  // A text condition gives #VALUE! only in its own slot, while the number 1 beside it selects the
  // true value.
  EXPECT_EQ(show(broadcast_if(bad, num(1), num(2))), "{#VALUE!,1}");

  EXPECT_EQ(show(Value::from_array(*value_to_array(num(4)))), "{4}");
  const Value shared = arr(1, 2, {num(1), num(2)});
  // An array operand is handed back as that same array, not rebuilt, which the pointer comparison
  // checks.
  EXPECT_EQ(value_to_array(shared).get(), &shared.as_array());
  EXPECT_EQ(show(Value::from_array(*operand_to_array(std::nullopt))), "{0}");
  // A found 0-based position 4 yields 5 whatever the operand holds; with no position the result is
  // #N/A.
  EXPECT_EQ(show(position_plus_one(4, Operand(Value::error(CellError::NA)))), "5");
  EXPECT_EQ(show(position_plus_one(std::nullopt, Operand(Value::error(CellError::NA)))), "#N/A");
}

TEST(EvalFormOps, OptionAndNumericArguments) {
  TestHost host;
  EvalContext ctx{{}, &host, 0, 0, 0, 1};
  struct Case {
    const char* arg;
    const char* flags;
    const char* number;
  };
  // The flag pair reads the low bit first: 1 gives 10, 2 gives 01 and 3 gives 11. The value 2.9
  // acts as 2, -0.5 as 0, TRUE as 1, and an array acts as its first element. The value 4 and any
  // text, even spaced numeric text, give #VALUE!. form_number_arg keeps the fraction and accepts "
  // 12 ".
  const Case cases[] = {
      {"0", "00", "0"},           {"1", "10", "1"},          {"2.9", "01", "2.9"},
      {"3", "11", "3"},           {"4", "#VALUE!", "4"},     {"\"abc\"", "#VALUE!", "#VALUE!"},
      {"\" 12 \"", "#VALUE!", "12"}, {"TRUE", "10", "1"},    {"{2,6}", "01", "2"},
      {"#N/A", "#N/A", "#N/A"},   {"-0.5", "00", "-0.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    std::vector<Expr> args;
    args.push_back(parse_or_fail(c.arg));
    auto f = flag_arg(ctx, args, 0);
    // Flags print as two digits, first member then second, and failures print their error text, so
    // one string column covers both outcomes.
    EXPECT_EQ(f ? std::string(f->first ? "1" : "0") + (f->second ? "1" : "0") : std::string(cell_error_text(f.error())),
              c.flags);
    auto n = form_number_arg(ctx, args, 0, 99);
    EXPECT_EQ(n ? core::format_shortest(*n) : std::string(cell_error_text(n.error())), c.number);
  }
  std::vector<Expr> args;
  args.push_back(Expr::missing());
  // A missing argument and an index past the end of the list both take the defaults: both flags
  // set, or the default number passed in.
  EXPECT_EQ(flag_arg(ctx, args, 0), (std::pair{true, true}));
  EXPECT_EQ(flag_arg(ctx, args, 3), (std::pair{true, true}));
  EXPECT_EQ(form_number_arg(ctx, args, 0, 7), 7.0);
  EXPECT_EQ(form_number_arg(ctx, args, 1, 8), 8.0);
  // Evaluating the arguments leaves the context depth back at 1.
  EXPECT_EQ(ctx.depth, 1u);
}

TEST(EvalFormOps, R1C1) {
  struct Part {
    const char* text;
    uint32_t base;
    uint32_t limit;
    R1C1Status status;
    uint32_t index;
  };
  // The base is the current 0-based index and the limit is the count of valid indexes. A relative
  // part adds its offset to the base, so [-4] from 4 gives 0 and [6] gives 10, which is out of
  // range. An absolute part is 1-based, so "+3" gives 2. A negative absolute number is malformed
  // rather than out of range. An unbracketed number one past the uint32_t maximum is malformed,
  // while a huge bracketed offset is only out of range.
  const Part parts[] = {
      {"", 4, 10, R1C1Status::Relative, 4},
      {"", 10, 10, R1C1Status::OutOfRange, 0},
      {"[-5]", 4, 10, R1C1Status::OutOfRange, 0},
      {"[+2]", 4, 10, R1C1Status::Relative, 6},
      {"[-4]", 4, 10, R1C1Status::Relative, 0},
      {"[5]", 4, 10, R1C1Status::Relative, 9},
      {"[6]", 4, 10, R1C1Status::OutOfRange, 0},
      {"1", 4, 10, R1C1Status::Absolute, 0},
      {"+3", 4, 10, R1C1Status::Absolute, 2},
      {"0", 4, 10, R1C1Status::OutOfRange, 0},
      {"11", 4, 10, R1C1Status::OutOfRange, 0},
      {"[]", 4, 10, R1C1Status::Malformed, 0},
      {"[-]", 4, 10, R1C1Status::Malformed, 0},
      {"-", 4, 10, R1C1Status::Malformed, 0},
      {"+", 4, 10, R1C1Status::Malformed, 0},
      {"-1", 4, 10, R1C1Status::Malformed, 0},
      {"1a", 4, 10, R1C1Status::Malformed, 0},
      {"4294967296", 4, 10, R1C1Status::Malformed, 0},
      {"[99999999999999999999]", 4, 10, R1C1Status::OutOfRange, 0},
  };
  for (const Part& p : parts) {
    SCOPED_TRACE(p.text);
    const R1C1Part r = parse_r1c1_part(p.text, p.base, p.limit);
    EXPECT_EQ(r.status, p.status);
    // The index is compared only for Relative and Absolute results; the test makes no claim on it
    // for other statuses.
    if (p.status == R1C1Status::Relative || p.status == R1C1Status::Absolute) {
      EXPECT_EQ(r.index, p.index);
    }
  }

  struct Cell {
    uint32_t row;
    uint32_t col;
    const char* text;
    const char* expected;
  };
  // Row and column are the 0-based position of the formula cell. Relative parts give an A1 address
  // without "$", so R[1]C[-1] from row 4, column 3 reaches row 5, column 2, which is C6. Absolute
  // parts give "$" on both axes, and lowercase "rc" is accepted. A lone row or column part is not
  // a cell, while an index that leaves the sheet, such as row 0 or R[-10] from row 9, is #REF!.
  const Cell cells[] = {
      {2, 1, "rc", "B3"},         {0, 0, "R1C1", "$A$1"},   {0, 0, "R2C3", "$C$2"},
      {4, 3, "R[1]C[-1]", "C6"},  {0, 0, "R1", "none"},     {0, 0, "C1", "none"},
      {0, 0, "", "none"},         {0, 0, "R0C1", "#REF!"},  {0, 0, "R1C16385", "#REF!"},
      {0, 0, "RxC1", "none"},     {9, 9, "R[-10]C", "#REF!"},
  };
  for (const Cell& c : cells) {
    SCOPED_TRACE(c.text);
    const R1C1Outcome o = r1c1_cell_to_a1(c.row, c.col, c.text);
    std::string shown = "none";
    // An outcome that holds neither an address string nor an error prints as "none".
    if (auto* s = std::get_if<std::string>(&o)) shown = *s;
    if (auto* e = std::get_if<CellError>(&o)) shown = cell_error_text(*e);
    EXPECT_EQ(shown, c.expected);
  }
}

TEST(EvalFormOps, ColumnWidthsTextAndFormats) {
  Sheet s = Sheet::make("S");
  s.cols[1].size = 12.0f;
  s.cols[2].hidden = true;
  s.cols[3].size = 100.0f;
  // Without a sheet, and for a column with no stored size, the width is 8.43. A hidden column
  // reads 0 whatever its size.
  EXPECT_EQ(column_width_chars(nullptr, 0), 8.43);
  EXPECT_EQ(column_width_chars(&s, 0), 8.43);
  EXPECT_EQ(column_width_chars(&s, 1), 1.0);
  EXPECT_EQ(column_width_chars(&s, 2), 0.0);
  EXPECT_EQ(column_width_chars(&s, 3), 13.57);

  // An array gives the text of its first element, an empty array gives "", and an error comes back
  // as the unexpected error.
  EXPECT_EQ(operand_text(arr(1, 2, {txt("width"), num(1)})), "width");
  EXPECT_EQ(operand_text(Value::from_array(Array{})), "");
  EXPECT_EQ(operand_text(Value::boolean(true)), "TRUE");
  EXPECT_EQ(operand_text(Value::error(CellError::NA)), std::unexpected(CellError::NA));

  Workbook wb = Workbook::make();
  Style pct;
  pct.num_fmt = std::make_shared<const std::string>("0%");
  Style money;
  money.num_fmt = std::make_shared<const std::string>("0.00");
  const uint32_t p = wb.styles.intern(pct);
  const uint32_t m = wb.styles.intern(money);
  // Row 4 carries "0%" and column 5 carries "0.00". Where they cross at (4, 5) the row's format
  // wins. A stored cell uses only its own style index, so style 0 gives "General" and the unknown
  // index 999 does too.
  s.rows[4].style = p;
  s.cols[5].style = m;
  s.set_cell(4, 0, tabryn::Cell(Value::number(1), 0));
  s.set_cell(7, 7, tabryn::Cell(Value::number(1), 999));
  EXPECT_EQ(cell_number_format(wb.styles, s, 4, 0), "General");  // a stored cell keeps its own style 0
  EXPECT_EQ(cell_number_format(wb.styles, s, 4, 1), "0%");
  EXPECT_EQ(cell_number_format(wb.styles, s, 6, 5), "0.00");
  EXPECT_EQ(cell_number_format(wb.styles, s, 4, 5), "0%");
  EXPECT_EQ(cell_number_format(wb.styles, s, 7, 7), "General");
  EXPECT_EQ(cell_number_format(wb.styles, s, 9, 9), "General");
}

TEST(EvalFormOps, SumCountAccumulation) {
  TestHost host;
  EvalContext ctx{{}, &host, 0, 0, 0, 1};
  SumCountAccumulator acc;
  // Text paired with true is passed over by Average. Text paired with false makes Sum return
  // #VALUE! and is passed over by Count. Only the number 4 reaches the totals, so the sum is 4 and
  // the count is 1.
  EXPECT_EQ(sum_count_accumulate(ctx, SumCountOp::Average, {Value::number(4), false}, acc), std::nullopt);
  EXPECT_EQ(sum_count_accumulate(ctx, SumCountOp::Average, {Value::text("x"), true}, acc), std::nullopt);
  EXPECT_EQ(show(*sum_count_accumulate(ctx, SumCountOp::Sum, {Value::text("x"), false}, acc)), "#VALUE!");
  EXPECT_EQ(sum_count_accumulate(ctx, SumCountOp::Count, {Value::text("x"), false}, acc), std::nullopt);
  EXPECT_EQ(acc.sum, 4);
  EXPECT_EQ(acc.count, 1u);
}

}  // namespace
}  // namespace tabryn::calc::testing
