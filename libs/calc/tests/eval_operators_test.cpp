// Operators on values: arithmetic with its coercions and errors, joining, comparison and broadcasting.
#include <gtest/gtest.h>

#include <string>

#include "eval_test_host.h"
#include "tabryn/calc/operators.h"

namespace tabryn::calc::testing {
namespace {

// Shorthand builders; arr dereferences from_vec's result unchecked, so the element counts match
// each shape.
Value num(double x) { return Value::number(x); }
Value txt(std::string_view t) { return Value::text(t); }
Value err(CellError e) { return Value::error(e); }
Value arr(size_t rows, size_t cols, std::vector<Value> v) {
  return Value::from_array(*Array::from_vec(rows, cols, std::move(v)));
}

// The codes run from 0 through 11 in this order and go straight into binary_values; 12 falls past
// Ge and serves as an unknown code.
enum : int { Add, Sub, Mul, Div, Pow, Concat, Eq, Ne, Lt, Gt, Le, Ge };

TEST(EvalOperators, BinaryCases) {
  struct Case {
    const char* what;
    int op;
    Value l;
    Value r;
    const char* expected;
  };
  // Arithmetic coerces booleans to 1, Empty to 0, and text that parses after trimming, including
  // "50%" as 0.5; other text is #VALUE!. Errors are checked before coercion, so the left error
  // wins and "abc" + #N/A is #N/A. Comparison is case-insensitive for text, ranks numbers below
  // text, and calls 0.1+0.2 equal to 0.3. Arrays combine element-wise, and a 1-row side stretches
  // down. Where one side is shorter in a longer dimension, the extra slots get #N/A, as with 1x3
  // plus 1x2 or the third row of 2x3 plus 3x3.
  const Case cases[] = {
      {"1/0", Div, num(1), num(0), "#DIV/0!"},
      {"0^0", Pow, num(0), num(0), "#NUM!"},
      {"0^-1", Pow, num(0), num(-1), "#DIV/0!"},
      {"(-8)^(1/3)", Pow, num(-8), num(1.0 / 3), "#NUM!"},
      {"overflow", Mul, num(1e308), num(10), "#NUM!"},
      {"-0*5", Mul, num(-0.0), num(5), "0"},
      {"text 3 + 1", Add, txt("3"), num(1), "4"},
      {"spaced text", Add, txt(" 3 "), num(1), "4"},
      {"percent text", Add, txt("50%"), num(1), "1.5"},
      {"abc + 1", Add, txt("abc"), num(1), "#VALUE!"},
      {"TRUE+TRUE", Add, Value::boolean(true), Value::boolean(true), "2"},
      {"empty + 1", Add, Value(), num(1), "1"},
      {"left error wins", Add, err(CellError::NA), err(CellError::Div0), "#N/A"},
      {"right error", Add, num(1), err(CellError::Div0), "#DIV/0!"},
      {"abc + #N/A", Add, txt("abc"), err(CellError::NA), "#N/A"},
      {"array first element", Add, arr(1, 2, {num(2), num(9)}), num(1), "{3,10}"},
      {"a & 1", Concat, txt("a"), num(1), "\"a1\""},
      {"TRUE & empty text", Concat, Value::boolean(true), txt(""), "\"TRUE\""},
      {"empty & 0.5", Concat, Value(), num(0.5), "\"0.5\""},
      {"a = A", Eq, txt("a"), txt("A"), "TRUE"},
      {"1 < a", Lt, num(1), txt("a"), "TRUE"},
      {"2 >= 2", Ge, num(2), num(2), "TRUE"},
      {"2 <> 2", Ne, num(2), num(2), "FALSE"},
      {"compare error", Gt, num(1), err(CellError::Ref), "#REF!"},
      {"tolerant equality", Eq, num(0.1 + 0.2), num(0.3), "TRUE"},
      {"bad code", 12, num(1), num(2), "#VALUE!"},
      {"rows broadcast", Add, arr(1, 3, {num(1), num(2), num(3)}), arr(2, 1, {num(10), num(20)}),
       "{11,12,13;21,22,23}"},
      {"short side gives #N/A", Add, arr(1, 3, {num(1), num(2), num(3)}), arr(1, 2, {num(10), num(20)}),
       "{11,22,#N/A}"},
      {"array times scalar", Mul, arr(1, 2, {num(1), num(2)}), num(2), "{2,4}"},
      {"scalar minus array", Sub, num(2), arr(1, 2, {num(1), num(2)}), "{1,0}"},
      {"2x3 against 3x3", Add, arr(2, 3, std::vector<Value>(6, num(1))), arr(3, 3, std::vector<Value>(9, num(1))),
       "{2,2,2;2,2,2;#N/A,#N/A,#N/A}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(show(binary_values(c.op, c.l, c.r, DateSystem::D1900)), c.expected);
  }
}

// Two 65534-character texts join to 131068 characters, while two 70000-character texts give
// #VALUE!, so the length cap lies between those totals.
TEST(EvalOperators, ConcatenationLimit) {
  const Value a(txt(std::string(70000, 'a')));
  EXPECT_EQ(show(binary_values(Concat, a, a, DateSystem::D1900)), "#VALUE!");
  const Value b(txt(std::string(65534, 'b')));
  const Value joined = binary_values(Concat, b, b, DateSystem::D1900);
  ASSERT_TRUE(joined.is_text());
  EXPECT_EQ(joined.as_text().size(), 131068u);
}

TEST(EvalOperators, UnaryNumeric) {
  // Negation arrives as a function of a double, so unary_numeric does all the coercion and error
  // handling and applies it element-wise to arrays.
  auto neg = [](double x) { return finite_number(-x); };
  struct Case {
    const char* what;
    Value v;
    bool is_plus;
    const char* expected;
  };
  // Unary plus returns text untouched, while minus coerces it: " 4 " gives -4 and "abc" gives
  // #VALUE!.
  const Case cases[] = {
      {"-TRUE", Value::boolean(true), false, "-1"},
      {"-abc", txt("abc"), false, "#VALUE!"},
      {"+abc keeps the text", txt("abc"), true, "\"abc\""},
      {"- 4 text", txt(" 4 "), false, "-4"},
      {"-empty", Value(), false, "0"},
      {"-error", err(CellError::Ref), false, "#REF!"},
      {"-{1,x}", arr(1, 2, {num(1), txt("x")}), false, "{-1,#VALUE!}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(show(unary_numeric(c.v, neg, c.is_plus, DateSystem::D1900)), c.expected);
  }
}

TEST(EvalOperators, DateTextFollowsTheWorkbookDateSystem) {
  TestHost host;
  const Value d1900 = eval_text(host, "=\"1904-01-02\"+0");
  // The same date text is read again after switching the workbook to the 1904 system. There it is
  // day 1, and under the 1900 system the same text is 1462 higher.
  host.wb.date_system = DateSystem::D1904;
  const Value d1904 = eval_text(host, "=\"1904-01-02\"+0");
  ASSERT_TRUE(d1900.is_number());
  ASSERT_TRUE(d1904.is_number());
  EXPECT_EQ(d1904.as_number(), 1);
  EXPECT_EQ(d1900.as_number() - d1904.as_number(), 1462);
}

}  // namespace
}  // namespace tabryn::calc::testing
