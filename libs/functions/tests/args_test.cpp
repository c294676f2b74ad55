// Argument coercion helpers and the rounding primitives.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tabryn/core/number_text.h"
#include "tabryn/functions/args.h"

namespace tabryn::functions {
namespace {

Value num(double x) { return Value::number(x); }
Value txt(std::string_view t) { return Value::text(t); }
// Dereferences Array::from_vec unchecked, so rows times cols must equal the number of values.
Value arr(size_t rows, size_t cols, std::vector<Value> v) {
  return Value::from_array(*Array::from_vec(rows, cols, std::move(v)));
}

// Renders an error as its text and a number as its shortest text, so each case compares plain
// strings such as "#VALUE!" or "12.5".
std::string show(const std::expected<double, CellError>& r) {
  if (!r) return std::string(cell_error_text(r.error()));
  return core::format_shortest(*r);
}
// Lists render as "[1,0,1]", with no spaces.
std::string show(const std::expected<std::vector<double>, CellError>& r) {
  if (!r) return std::string(cell_error_text(r.error()));
  std::string out = "[";
  for (size_t i = 0; i < r->size(); ++i) out += (i ? "," : "") + core::format_shortest((*r)[i]);
  return out + "]";
}

TEST(Args, SingleArguments) {
  // The second member of each Arg marks a value read from a reference. Index 99 lies past the list
  // and exercises the missing-argument path.
  const std::vector<Arg> args = {
      {Value(), false},                          // 0 Empty
      {txt(" 12.5 "), true},                     // 1 text with blanks, from a reference
      {txt("abc"), false},                       // 2 text that is no number
      {Value::boolean(true), false},             // 3
      {Value::error(CellError::Div0), false},    // 4
      {arr(1, 2, {txt("3"), num(4)}), false},    // 5 array: first element
      {num(9007199254740992.0), false},          // 6 2^53
      {num(1e16), false},                        // 7
      {num(-3.7), false},                        // 8
      {txt("tRuE"), false},                      // 9
      {txt(" true"), false},                     // 10
      {num(0.5), false},                         // 11
      {txt("50%"), false},                       // 12
      {arr(1, 1, {arr(1, 1, {num(8)})}), false}, // 13 nested array
  };
  std::span<const Arg> a = args;
  struct Case {
    const char* what;
    std::string got;
    std::string expected;
  };
  auto i64 = [](const std::expected<int64_t, CellError>& r) {
    return r ? std::to_string(*r) : std::string(cell_error_text(r.error()));
  };
  auto b = [](const std::expected<bool, CellError>& r) {
    return r ? std::string(*r ? "TRUE" : "FALSE") : std::string(cell_error_text(r.error()));
  };
  auto t = [](const std::expected<std::string, CellError>& r) {
    return r ? *r : std::string(cell_error_text(r.error()));
  };
  // int_arg truncates toward zero (-3.7 gives -3). It accepts 2^53 but gives #NUM! for 1e16.
  // "tRuE" reads as TRUE in any case, but a leading blank gives #VALUE!. bool_arg_or uses its
  // default only when the argument is missing; the error at index 4 still comes through.
  const Case cases[] = {
      {"number: missing", show(args::number_arg(a, 99)), "#VALUE!"},
      {"number: missing with default", show(args::number_arg_or(a, 99, 7)), "7"},
      {"number: empty", show(args::number_arg(a, 0)), "0"},
      {"number: text from a reference is parsed", show(args::number_arg(a, 1)), "12.5"},
      {"number: bad text", show(args::number_arg(a, 2)), "#VALUE!"},
      {"number: bool", show(args::number_arg(a, 3)), "1"},
      {"number: error", show(args::number_arg(a, 4)), "#DIV/0!"},
      {"number: array", show(args::number_arg(a, 5)), "3"},
      {"number: percent", show(args::number_arg(a, 12)), "0.5"},
      {"number: nested array", show(args::number_arg(a, 13)), "8"},
      {"int: 2^53", i64(args::int_arg(a, 6)), "9007199254740992"},
      {"int: 1e16", i64(args::int_arg(a, 7)), "#NUM!"},
      {"int: -3.7", i64(args::int_arg(a, 8)), "-3"},
      {"int: text", i64(args::int_arg(a, 1)), "12"},
      {"int: missing", i64(args::int_arg(a, 99)), "#VALUE!"},
      {"text: empty", t(args::text_arg(a, 0)), ""},
      {"text: number", t(args::text_arg(a, 8)), "-3.7"},
      {"text: bool", t(args::text_arg(a, 3)), "TRUE"},
      {"text: error", t(args::text_arg(a, 4)), "#DIV/0!"},
      {"text: array", t(args::text_arg(a, 5)), "3"},
      {"bool: text any case", b(args::bool_arg(a, 9)), "TRUE"},
      {"bool: text with a blank", b(args::bool_arg(a, 10)), "#VALUE!"},
      {"bool: 0.5", b(args::bool_arg(a, 11)), "TRUE"},
      {"bool: empty", b(args::bool_arg(a, 0)), "FALSE"},
      {"bool: missing", b(args::bool_arg(a, 99)), "#VALUE!"},
      {"bool: missing with default", b(args::bool_arg_or(a, 99, true)), "TRUE"},
      {"bool: error", b(args::bool_arg_or(a, 4, true)), "#DIV/0!"},
  };
  // SCOPED_TRACE names the failing case, and every case runs even after a failure.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.got, c.expected);
  }
}

TEST(Args, NumberLists) {
  const Value range = arr(3, 1, {num(1), txt("2"), Value::boolean(true)});
  const Value with_blank = arr(4, 1, {num(1), txt("x"), Value::boolean(true), Value()});
  struct Case {
    const char* what;
    std::vector<Arg> args;
    std::string sum_rules;
    std::string a_rules;
  };
  // sum_rules is what collect_numbers gives and a_rules what collect_numbers_a gives. Inside a
  // range or array, text and booleans are skipped under the first, while the second counts text as
  // 0 and TRUE as 1. Literal arguments are coerced under both. Blanks are skipped under both. The
  // first error met in argument order wins, and inside an array it is the first element.
  const Case cases[] = {
      {"range of 1, \"2\", TRUE", {{range, true}}, "[1]", "[1,0,1]"},
      {"literals 1, \"2\", TRUE", {{num(1), false}, {txt("2"), false}, {Value::boolean(true), false}}, "[1,2,1]",
       "[1,2,1]"},
      {"array constant of 1, \"2\", TRUE", {{range, false}}, "[1]", "[1,0,1]"},
      {"literal text that is no number", {{txt("x"), false}}, "#VALUE!", "#VALUE!"},
      {"range with text and a blank", {{with_blank, true}}, "[1]", "[1,0,1]"},
      {"single referenced text and bool are skipped", {{txt("5"), true}, {Value::boolean(true), true}}, "[]",
       "[0,1]"},
      {"first error wins",
       {{arr(2, 1, {Value::error(CellError::Div0), Value::error(CellError::NA)}), true}},
       "#DIV/0!", "#DIV/0!"},
      {"errors in argument order", {{num(1), false}, {Value::error(CellError::Ref), true}, {txt("x"), false}},
       "#REF!", "#REF!"},
      {"empty literal skipped", {{Value(), false}}, "[]", "[]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(show(args::collect_numbers(c.args)), c.sum_rules);
    EXPECT_EQ(show(args::collect_numbers_a(c.args)), c.a_rules);
  }
}

TEST(Args, ValueNumbersAndViews) {
  // A lone text "5" coerces to 5, but text inside an array is skipped. Bad lone text gives
  // #VALUE!, and an empty value gives an empty list.
  EXPECT_EQ(show(args::value_numbers(txt("5"))), "[5]");
  EXPECT_EQ(show(args::value_numbers(arr(1, 2, {txt("5"), num(7)}))), "[7]");
  EXPECT_EQ(show(args::value_numbers(txt("x"))), "#VALUE!");
  EXPECT_EQ(show(args::value_numbers(Value())), "[]");
  EXPECT_EQ(show(args::value_numbers(Value::boolean(false))), "[0]");
  EXPECT_EQ(show(args::value_numbers(arr(1, 2, {Value::boolean(true), Value::error(CellError::NA)}))), "#N/A");

  const std::vector<Arg> list = {{num(1), false}, {arr(2, 1, {Value(), txt("a")}), true}};
  // flatten_values keeps blank cells, so one number plus a two-cell range flattens to 3 values.
  const auto flat = args::flatten_values(list);
  ASSERT_EQ(flat.size(), 3u);
  EXPECT_TRUE(flat[1].is_empty());
  EXPECT_EQ(flat[2].as_text(), "a");

  const Value scalar = num(4);
  // A scalar is viewed as a 1-row array, and reading past its one cell gives an empty value.
  const auto v1 = args::as_array(scalar);
  EXPECT_EQ(v1.rows, 1u);
  EXPECT_EQ(v1.at(0, 0).as_number(), 4);
  EXPECT_TRUE(v1.at(0, 1).is_empty());
  const Value a = arr(2, 1, {num(1), num(2)});
  const auto v2 = args::as_array(a);
  EXPECT_EQ(v2.data.data(), a.as_array().data.data());  // borrowed, not copied
  EXPECT_EQ(v2.at(1, 0).as_number(), 2);
}

TEST(Args, MakeArray) {
  // 10000 by 1001 is 10,010,000 cells, which is above kMaxArrayCells, hence #NUM!.
  auto big = make_array(10000, 1001, {});
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error(), CellError::Num);
  // Three values for a 2x2 shape, and a zero-row shape, are both refused by Array::from_vec, hence
  // #CALC!.
  auto mismatch = make_array(2, 2, {num(1), num(2), num(3)});
  ASSERT_FALSE(mismatch);
  EXPECT_EQ(mismatch.error(), CellError::Calc);
  auto none = make_array(0, 3, {});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), CellError::Calc);
  auto ok = make_array(1, 2, {num(1), num(2)});
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->as_array().cols, 2u);
  const double nums[] = {1, -0.0, INFINITY, NAN};
  const auto vals = numbers_to_values(nums);
  EXPECT_TRUE(std::signbit(vals[1].as_number()));
  EXPECT_EQ(vals[2].as_error(), CellError::Num);
  EXPECT_EQ(vals[3].as_error(), CellError::Num);
}

TEST(Args, Rounding) {
  struct Case {
    double x;
    int32_t digits;
    double expected;
  };
  // round_to_digits rounds the shortest decimal text half away from zero. So 1.005 gives 1.01 and
  // -0.125 gives -0.13. 1.45e-7 at 7 digits keeps one digit, '1', before a '4' and so gives 1e-7.
  // 1000 digits is clamped to 400 and returns 123.456 unchanged. 1e300 at -400 gives keep -99, and
  // so 0.
  const Case to_digits[] = {
      {2.675, 2, 2.68},  {0.5, 0, 1},      {-2.5, 0, -3},     {0.4, 0, 0},        {1234.5, -2, 1200},
      {999.96, 1, 1000}, {0.06, 1, 0.1},   {5, -1, 10},       {4, -1, 0},         {12, -5, 0},
      {1.005, 2, 1.01},  {-0.125, 2, -0.13}, {123.456, 1000, 123.456}, {1e300, -400, 0}, {0.0, 3, 0},
      {9.5, 0, 10},      {1e-7, 7, 1e-7},  {1.45e-7, 7, 1e-7},
  };
  for (const Case& c : to_digits) {
    SCOPED_TRACE(core::format_shortest(c.x) + " to " + std::to_string(c.digits));
    const double r = round_to_digits(c.x, c.digits);
    EXPECT_EQ(r, c.expected);
    // Each zero result must be positive zero, never -0.
    if (c.expected == 0) {
      EXPECT_FALSE(std::signbit(r));
    }
  }
  EXPECT_TRUE(std::isinf(round_to_digits(INFINITY, 2)));

  struct Sig {
    double x;
    size_t n;
    double expected;
  };
  // n of 0 acts as 1 (987 gives 1000), and 40 is capped, so 0.1 and 1/3 come back unchanged. 2.5
  // gives 2 while 3.5 gives 4, so ties here follow core::format_scientific, not the half-away rule
  // of round_to_digits. 2.675 at 3 gives 2.67 because its binary value lies below 2.675.
  const Sig sig[] = {
      {123456, 2, 120000}, {2.675, 3, 2.67},      {-2.675, 3, -2.67},  {0.000123456, 3, 0.000123},
      {987, 0, 1000},      {987, 1, 1000},        {0.1, 40, 0.1},      {2.5, 1, 2},
      {3.5, 1, 4},         {1.0 / 3.0, 40, 1.0 / 3.0},
  };
  for (const Sig& c : sig) {
    SCOPED_TRACE(core::format_shortest(c.x) + " sig " + std::to_string(c.n));
    EXPECT_EQ(round_significant(c.x, c.n), c.expected);
  }
}

}  // namespace
}  // namespace tabryn::functions
