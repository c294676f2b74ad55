/*
 * Checks the cell Value type and its helpers. Copies share one text or array payload, a Value is
 * 16 bytes, and nested arrays are released without recursion. The file also covers conversion to
 * number, boolean and text; general and exact number text; decimal overflow by magnitude; the
 * total ordering between kinds; Array construction and transpose; and error code text round trips.
 */
#include "tabryn/core/value.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tabryn/core/number_text.h"

using namespace tabryn;

namespace {
Value num(double x) { return Value::number(x); }
Value txt(std::string_view t) { return Value::text(t); }
// Dereferences from_vec's result, so r × c must equal v.size() or the optional is empty.
Value arr(size_t r, size_t c, std::vector<Value> v) { return Value::from_array(*Array::from_vec(r, c, std::move(v))); }
}  // namespace

TEST(Value, SharesPayloadsAndStaysSmall) {
  Value a = txt("hello");
  Value b = a;
  // Equal data pointers show the copy shares the text rather than duplicating it.
  EXPECT_EQ(a.as_text().data(), b.as_text().data());
  Value c = arr(1, 2, {num(1), txt("x")});
  Value d = c;
  EXPECT_EQ(&c.as_array(), &d.as_array());
  EXPECT_EQ(sizeof(Value), 16u);
  // nested arrays are released through their owner
  Value nested = arr(1, 1, {c});
  nested = Value();
  EXPECT_EQ(d.as_array().data[1].as_text(), "x");
}

TEST(Value, DeeplyNestedArraysReleaseWithoutRecursion) {
  Value v = Value::number(1);
  // Each step wraps the previous value one level deeper, giving 1,000,000 levels, so a recursive
  // release would overflow the stack.
  for (int i = 0; i < 1'000'000; ++i) v = arr(1, 1, {std::move(v)});
  Value keep = v;  // a second owner: releasing one must keep the nest alive
  v = Value();
  EXPECT_TRUE(keep.is_array());
  // Resetting the last owner is where the whole chain is actually freed.
  keep = Value();
}

// An empty or blank text is #VALUE!, but an empty Value is 0. A 1×1 array converts through its
// only element, an empty array gives 0, and "1/2/2024" becomes its 1900-system serial 45293.
TEST(Value, ToNumber) {
  struct Case {
    Value v;
    std::expected<double, CellError> want;
  } cases[] = {
      {txt(""), std::unexpected(CellError::Value)},
      {txt("   "), std::unexpected(CellError::Value)},
      {txt("abc"), std::unexpected(CellError::Value)},
      {txt(" 12 "), 12.0},
      {txt("50%"), 0.5},
      {txt("1/2/2024"), 45293.0},
      {arr(1, 1, {txt("5")}), 5.0},
      {Value::from_array(Array{}), 0.0},
      {Value(), 0.0},
      {Value::boolean(true), 1.0},
      {Value::error(CellError::NA), std::unexpected(CellError::NA)},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.v.display_text());
    EXPECT_EQ(c.v.to_number(DateSystem::D1900), c.want);
  }
}

TEST(Value, ToBoolAndText) {
  // Matching is case-insensitive but exact: "true " with a space, "1" and "yes" are #VALUE!.
  EXPECT_EQ(txt("TRUE").to_bool(), true);
  EXPECT_EQ(txt("tRuE").to_bool(), true);
  for (auto t : {"true ", "1", "yes"}) EXPECT_EQ(txt(t).to_bool(), std::unexpected(CellError::Value)) << t;
  EXPECT_EQ(num(-0.0).to_bool(), false);
  EXPECT_EQ(Value::boolean(true).to_text(), "TRUE");
  // 0.1 + 0.2 shows as "0.3" because text uses 15 significant digits.
  EXPECT_EQ(num(0.1 + 0.2).to_text(), "0.3");
  EXPECT_EQ(Value::error(CellError::NA).to_text(), std::unexpected(CellError::NA));
  EXPECT_EQ(Value::error(CellError::NA).display_text(), "#N/A");
  EXPECT_EQ(Value::error(CellError::Div0).display_text(), "#DIV/0!");
  // An array's display text is empty even when it holds an error.
  EXPECT_EQ(arr(1, 1, {Value::error(CellError::Ref)}).display_text(), "");
}

// Plain notation covers up to 15 integer digits; 1e15 switches to an exponent. 1e-9 stays plain,
// but 1.5e-10 does not. Infinity formats as "0".
TEST(Value, GeneralNumberText) {
  struct Case {
    double x;
    const char* want;
  } cases[] = {
      {1234567.891, "1234567.891"},
      {123456789012345.0, "123456789012345"},
      {1e15, "1E+15"},
      {1e-9, "0.000000001"},
      {1.5e-10, "1.5E-10"},
      {1.0 / 3, "0.333333333333333"},
      {-0.0, "0"},
      {123456789012345678.0, "1.23456789012346E+17"},
      {1e100, "1E+100"},
      {-2.5, "-2.5"},
      {INFINITY, "0"},
      {1.23456789012346e+100, "1.23456789012346E+100"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(core::format_general_number(c.x), c.want);
  }
  EXPECT_EQ(core::format_number_sig(1.2345e15, 15), "1.2345E+15");
  EXPECT_EQ(core::format_number_sig(-2.5e-12, 15), "-2.5E-12");
  EXPECT_EQ(core::strip_trailing_zeros("-0.000"), "0");
  EXPECT_EQ(core::strip_trailing_zeros("120"), "120");
  EXPECT_EQ(core::round_sig15(0.1 + 0.2), 0.3);
}

// Out-of-range decimal texts: too large ones are told from too small ones by magnitude alone.
TEST(Value, DecimalOverflow) {
  // Worked magnitudes: "0.001e312" is 1e309 (large), "1000e-330" is 1e-327 (small), and a zero
  // mantissa such as "0.000e999" counts as small.
  struct Case {
    const char* text;
    bool large;
  } cases[] = {
      {"1e400", true},       {"0.001e312", true}, {"123456e305", true}, {"1e-400", false},
      {"1000e-330", false},  {"0.000e999", false}, {"00012.5E+999", true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(core::decimal_overflows(c.text), c.large);
  }
}

// Formula text keeps the exact double: 15 digits when they read back as the same value, more otherwise.
TEST(Value, GeneralExactNumberText) {
  // 123456789012345.671875 needs 17 digits, "123456789012345.67", because 15 do not read back as
  // the same double.
  struct Case {
    double x;
    const char* want;
  } cases[] = {
      {0.1, "0.1"},
      {-2.5, "-2.5"},
      {1e15, "1E+15"},
      {1.5e-10, "1.5E-10"},
      {3.141592653589793, "3.141592653589793"},
      {1.0 / 3, "0.3333333333333333"},
      {0.1 + 0.2, "0.30000000000000004"},
      {123456789012345.671875, "123456789012345.67"},
      {123456789012345678.0, "1.2345678901234568E+17"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(core::format_general_exact(c.x), c.want);
  }
}

// Numbers sort below text and text below booleans. An empty Value compares as 0, "" or FALSE
// against that kind, and an error sorts below empty. Numbers within about 1e-15 relative are
// equal, NaN equals 5, and text compares case-insensitively beyond ASCII.
TEST(Value, Compare) {
  auto L = Ordering::Less, E = Ordering::Equal, G = Ordering::Greater;
  struct Case {
    Value a, b;
    Ordering want;
  } cases[] = {
      {num(1), txt("1"), L},
      {txt("abc"), txt("ABC"), E},
      {txt("a"), txt("B"), L},
      {Value(), txt(""), E},
      {Value(), txt(" "), L},
      {Value(), Value::boolean(false), E},
      {Value(), Value::boolean(true), L},
      {Value(), num(-3), G},
      {Value(), num(0), E},
      {Value::error(CellError::NA), Value::error(CellError::Div0), G},
      {Value::error(CellError::NA), Value(), L},
      {arr(1, 1, {num(1)}), arr(1, 1, {num(2)}), E},
      {Value(), arr(1, 1, {num(2)}), L},
      {num(1), num(1 + 1e-15), E},
      {num(1), num(1.0000001), L},
      {num(0.1 + 0.2), num(0.3), E},
      {num(NAN), num(5), E},
      {Value::boolean(false), Value::boolean(true), L},
      {txt("zz"), Value::boolean(false), L},
      {txt("\xC3\x84"), txt("\xC3\xA4"), E},  // Ä and ä
      {txt("ab"), txt("abc"), L},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.a.display_text() + " vs " + c.b.display_text());
    EXPECT_EQ(Value::compare(c.a, c.b), c.want);
    // Checking the swapped pair demands antisymmetry; negating the int value must turn Less into
    // Greater.
    EXPECT_EQ(Value::compare(c.b, c.a), Ordering(-int(c.want)));
  }
}

TEST(Array, Construction) {
  EXPECT_TRUE(Array::from_vec(2, 3, std::vector<Value>(6)));
  EXPECT_FALSE(Array::from_vec(2, 3, std::vector<Value>(5)));
  EXPECT_FALSE(Array::from_vec(0, 0, {}));
  EXPECT_FALSE(Array::from_vec(0, 5, {}));
  // SIZE_MAX × 2 overflows size_t, and from_vec must refuse it rather than wrap.
  EXPECT_FALSE(Array::from_vec(SIZE_MAX, 2, {}));
  // An empty list becomes a single #CALC! element, not an empty array.
  auto e = Array::or_calc_error({});
  ASSERT_EQ(e.rows * e.cols, 1u);
  EXPECT_EQ(e.data[0].as_error(), CellError::Calc);
  auto row = Array::or_calc_error({num(1), num(2), num(3)});
  EXPECT_EQ(row.rows, 1u);
  EXPECT_EQ(row.cols, 3u);
  auto col = Array::column_or_calc_error({num(1), num(2), num(3)});
  EXPECT_EQ(col.rows, 3u);
  EXPECT_EQ(col.cols, 1u);
  std::vector<Value> v;
  for (int i = 0; i < 6; ++i) v.push_back(num(i));
  auto a = *Array::from_vec(2, 3, v);
  auto t = Array::transpose(a);
  EXPECT_EQ(t.rows, 3u);
  EXPECT_EQ(t.cols, 2u);
  // Transpose maps element (r, c) to (c, r), so t(2, 1) equals a(1, 2).
  EXPECT_EQ(t.at(2, 1).as_number(), a.at(1, 2).as_number());
}

TEST(CellError, ParseAndText) {
  EXPECT_EQ(cell_error_parse("#n/a"), CellError::NA);
  EXPECT_EQ(cell_error_parse("#GETTING_DATA"), CellError::GettingData);
  // Parsing ignores case but not extra characters: a leading space or a trailing "!" fails.
  EXPECT_EQ(cell_error_parse(" #N/A"), std::nullopt);
  EXPECT_EQ(cell_error_parse("#N/A!"), std::nullopt);
  EXPECT_EQ(cell_error_parse(""), std::nullopt);
  // Every code from 0 to kCellErrorCount - 1 must round-trip through both its display text and its
  // name.
  for (int i = 0; i < kCellErrorCount; ++i) {
    auto e = CellError(i);
    EXPECT_EQ(cell_error_parse(cell_error_text(e)), e);
    EXPECT_EQ(cell_error_from_name(cell_error_name(e)), e);
  }
}
