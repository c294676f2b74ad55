// Whole cell values through a format, and the TEXT function.
#include <gtest/gtest.h>

#include <limits>

#include "tabryn/numfmt/format_value.h"

namespace tabryn::numfmt {
namespace {

// Builds a rows × cols array Value from `values`; when Array::from_vec yields nothing, the result
// is the empty Value(), so a bad shape reaches the format as an empty cell.
Value array_of(std::vector<Value> values, size_t rows, size_t cols) {
  auto a = Array::from_vec(rows, cols, std::move(values));
  return a ? Value::from_array(std::move(*a)) : Value();
}

TEST(FormatValue, Kinds) {
  const DateSystem ds = DateSystem::D1900;
  auto money = compile("#,##0.00");
  Rendered n = format_value(Value::number(1234.5), *money, ds);
  EXPECT_EQ(n.text, "1,234.50");
  EXPECT_TRUE(n.numeric);

  // Infinity cannot be laid out by the section, so it renders as the error text "#NUM!" and is not
  // marked numeric.
  Rendered inf = format_value(Value::number(std::numeric_limits<double>::infinity()), *money, ds);
  EXPECT_EQ(inf.text, "#NUM!");
  EXPECT_FALSE(inf.numeric);

  // Text takes the fourth section, so its colour comes with it; the number sections play no part.
  auto four = compile("0;0;0;[Red]@");
  Rendered red = format_value(Value::text("abc"), *four, ds);
  EXPECT_EQ(red.text, "abc");
  EXPECT_EQ(red.color, (SectionColor{ColorName::Red, 0}));
  EXPECT_FALSE(red.numeric);

  // A code without a text section shows text unchanged and with no colour.
  Rendered plain = format_value(Value::text("abc"), *compile("0.00"), ds);
  EXPECT_EQ(plain.text, "abc");
  EXPECT_FALSE(plain.color.has_value());

  EXPECT_EQ(format_value(Value::boolean(true), *four, ds).text, "TRUE");
  EXPECT_EQ(format_value(Value::boolean(false), *money, ds).text, "FALSE");
  EXPECT_EQ(format_value(Value::error(CellError::Div0), *money, ds).text, "#DIV/0!");
  EXPECT_EQ(format_value(Value(), *money, ds).text, "");

  // A 1×1 array renders its one element, here as a number, while an array nested inside an array
  // renders as empty text.
  Rendered arr = format_value(array_of({Value::number(5)}, 1, 1), *compile("0.0"), ds);
  EXPECT_EQ(arr.text, "5.0");
  EXPECT_TRUE(arr.numeric);
  Value inner = array_of({Value::number(5)}, 1, 1);
  EXPECT_EQ(format_value(array_of({inner}, 1, 1), *money, ds).text, "");

  // The fill from "*." sits at position 1, just after the one character "x" the @ placed.
  Rendered filled = format_value(Value::text("x"), *compile("0;0;0;@*."), ds);
  EXPECT_EQ(filled.fill, (FillMark{'.', 1}));
}

TEST(TextFunction, Cases) {
  struct Case {
    Value value;
    std::string code;
    std::expected<std::string, CellError> want;
  };
  // Wraps a CellError in std::unexpected so the `want` column can hold failures beside strings.
  const auto err = [](CellError e) { return std::unexpected(e); };
  // A code of 256 characters fails while 255 works; an error value passes through an empty code as
  // "" but fails through "0"; text that reads as a number (" 50% ") is formatted as 0.5; date
  // codes reject serials outside their range; colours and fills leave no trace in the result; an
  // array is read through its first element.
  const Case cases[] = {
      {Value::number(1234.5), "#,##0.00", "1,234.50"},
      {Value::error(CellError::NA), "", ""},
      {Value::number(1), std::string(256, '0'), err(CellError::Value)},
      {Value::number(1), std::string(255, '0'), std::string(254, '0') + "1"},
      {Value::text("12"), "0.00", "12.00"},
      {Value::text(" 50% "), "0.0", "0.5"},
      {Value::text("abc"), "0.00", "abc"},
      {Value::text("abc"), "0;0;0;@@", "abcabc"},
      {Value::text(" abc"), "0;0;0;(@)", "( abc)"},
      {Value::boolean(true), "0", "TRUE"},
      {Value::boolean(true), "0;0;0;(@)", "(TRUE)"},
      {Value::error(CellError::NA), "0", err(CellError::NA)},
      {Value(), "0.00", "0.00"},
      {Value::number(-1), "yyyy", err(CellError::Value)},
      {Value::number(3000000), "yyyy", err(CellError::Value)},
      {Value::number(5), "*-0", "5"},
      {Value::number(std::numeric_limits<double>::quiet_NaN()), "0", err(CellError::Num)},
      {Value::number(0.5), "[Red]0%", "50%"},
      {array_of({}, 0, 0), "0.0", "0.0"},
      {array_of({Value::text("7"), Value::number(1)}, 1, 2), "0.0", "7.0"},
      {array_of({Value()}, 1, 1), "0.0", "0.0"},
      {array_of({array_of({Value::number(1)}, 1, 1)}, 1, 1), "0", err(CellError::Value)},
      {Value::number(45292), "General", "45292"},
  };
  for (const Case& c : cases) {
    // Both traces name the failing case, since the table rows carry no labels.
    SCOPED_TRACE(c.code);
    SCOPED_TRACE(c.value.display_text());
    EXPECT_EQ(text_function(c.value, c.code, DateSystem::D1900), c.want);
  }
}

// The date text keeps the day it names even under the 1904 system, whose serial numbers differ
// from 1900's.
TEST(TextFunction, DateTextShowsTheDayItNames) {
  auto r = text_function(Value::text("2024-01-01"), "yyyy-mm-dd", DateSystem::D1904);
  EXPECT_EQ(r, std::string("2024-01-01"));
}

}  // namespace
}  // namespace tabryn::numfmt
