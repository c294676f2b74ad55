/*
 * Checks how typed cell text becomes a value plus an optional number format: plain numbers,
 * grouping, currency, percent, parentheses, fractions, times, dates and date-times, then the other
 * value kinds and the low-level readers. The fixture pins the current year to 2025 so that dates
 * typed without a year give fixed serials, and clears the pin after each test. The number cases
 * are table-driven: each text is parsed in the 1900 date system and checked for value, sign of
 * zero and format.
 */
#include "tabryn/core/input.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tabryn;
using core::parse_input;

namespace {
// Every Input test runs with the year pinned, for example "5-Jan" gives 45662, which is
// 2025-01-05.
struct Fixture : testing::Test {
  // Without the pin, the year-less cases such as "1/5" and "5-Jan" would depend on the clock.
  void SetUp() override { core::set_current_year_for_tests(2025); }
  // Passes nullopt after each test so the pinned year does not carry over to later tests.
  void TearDown() override { core::set_current_year_for_tests(std::nullopt); }
};
using Input = Fixture;

std::string fmt_of(const core::ParsedInput& p) { return p.format ? *p.format : "<none>"; }
}  // namespace

// Some cases pin easy-to-miss rules: "(-5)" gives +5; "$50%" keeps the currency format; "- 5" gets
// no format; "Jan-5" reads 5 as the year 2005 (38353), while "5-Jan" reads it as a day in 2025;
// "1/5/29" is 2029 (47123) but "1/5/30" is 1930 (10963); "2/29/1900" is serial 60.
TEST_F(Input, NumberShapes) {
  struct Case {
    const char* text;
    double value;
    const char* format;
  } cases[] = {
      {"123", 123, "<none>"},
      {"-1.5", -1.5, "<none>"},
      {".5", 0.5, "<none>"},
      {"+7", 7, "<none>"},
      {"007", 7, "<none>"},
      {" 42 ", 42, "<none>"},
      {"-0", 0, "<none>"},
      {"1e5", 100000, "0.00E+00"},
      {"1.5E-3", 0.0015, "0.00E+00"},
      {"1,234", 1234, "#,##0"},
      {"1,234.5", 1234.5, "#,##0.00"},
      {"50%", 0.5, "0%"},
      {"12.5%", 0.125, "0.00%"},
      {"1,000%", 10, "0%"},
      {"$5", 5, "\"$\"#,##0"},
      {"$1,234.50", 1234.5, "\"$\"#,##0.00"},
      {"-$5", -5, "\"$\"#,##0"},
      {"$-5", -5, "\"$\"#,##0"},
      {"$ 5", 5, "\"$\"#,##0"},
      {"- 5", -5, "<none>"},
      {"$50%", 0.5, "\"$\"#,##0"},
      {"1e2%", 1, "0%"},
      {"1,234%", 12.34, "0%"},
      {"(100)", -100, "<none>"},
      {"($1,234.50)", -1234.5, "\"$\"#,##0.00"},
      {"(5)", -5, "<none>"},
      {"(-5)", 5, "<none>"},
      {"(1 1/2)", -1.5, "# ?/?"},
      {"1 1/2", 1.5, "# ?/?"},
      {"-2 3/4", -2.75, "# ?/?"},
      {"10:30", 10.5 / 24, "h:mm"},
      {"10:30:15", (10 * 3600 + 30 * 60 + 15) / 86400.0, "h:mm:ss"},
      {"10:30 pm", 22.5 / 24, "h:mm AM/PM"},
      {"5pm", 17.0 / 24, "h:mm AM/PM"},
      {"1:02:03 AM", (3600 + 2 * 60 + 3) / 86400.0, "h:mm:ss AM/PM"},
      {"25:00", 25.0 / 24, "[h]:mm:ss"},
      {"12:00 am", 0, "h:mm AM/PM"},
      {"12:00 pm", 0.5, "h:mm AM/PM"},
      {"0:30 pm", 12.5 / 24, "h:mm AM/PM"},
      {"1.5:00", 1.5 / 24, "h:mm"},
      {"9999:59", (9999 * 60 + 59) / 1440.0, "[h]:mm:ss"},
      {"2024-01-05", 45296, "yyyy-mm-dd"},
      {"2024/1/5", 45296, "yyyy-mm-dd"},
      {"2024.1.5", 45296, "yyyy-mm-dd"},
      {"1/5/2024", 45296, "m/d/yyyy"},
      {"1-5-24", 45296, "m/d/yyyy"},
      {"1.5.2024", 45296, "m/d/yyyy"},
      {"5-Jan-2024", 45296, "d-mmm-yy"},
      {"5-january-24", 45296, "d-mmm-yy"},
      {"Jan 5, 2024", 45296, "d-mmm-yy"},
      {"5 January 2024", 45296, "d-mmm-yy"},
      {"Jan-2024", 45292, "mmm-yy"},
      {"Jan-24", 45292, "mmm-yy"},
      {"1/2024", 45292, "mmm-yy"},
      {"Jan-5", 38353, "mmm-yy"},
      {"5-Jan", 45662, "d-mmm"},
      {"1/5", 45662, "d-mmm"},
      {"1/2", 45659, "d-mmm"},
      {"1/5/2024 10:30", 45296.4375, "m/d/yyyy h:mm"},
      {"2024-01-05 10:30:15", 45296 + (10 * 3600 + 30 * 60 + 15) / 86400.0, "m/d/yyyy h:mm"},
      {"2/29/1900", 60, "m/d/yyyy"},
      {"1/5/29", 47123, "m/d/yyyy"},
      {"1/5/30", 10963, "m/d/yyyy"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto p = parse_input(c.text, DateSystem::D1900);
    // Asserting first stops the case before as_number runs on a non-number, and the message shows
    // what the text became instead.
    ASSERT_TRUE(p.value.is_number()) << p.value.display_text();
    // The tolerance covers time fractions such as 10.5 / 24, which have no exact binary value.
    EXPECT_NEAR(p.value.as_number(), c.value, 1e-9);
    // Rejects negative zero, so "-0" must come back as +0.
    EXPECT_FALSE(std::signbit(p.value.as_number()) && p.value.as_number() == 0);
    EXPECT_EQ(fmt_of(p), c.format);
  }
}

TEST_F(Input, OtherKinds) {
  // A lone apostrophe gives empty text, not an empty cell.
  auto p = parse_input("'", DateSystem::D1900);
  EXPECT_TRUE(p.value.is_text());
  EXPECT_EQ(p.value.as_text(), "");
  EXPECT_EQ(parse_input("'0123", DateSystem::D1900).value.as_text(), "0123");
  EXPECT_TRUE(parse_input("", DateSystem::D1900).value.is_empty());
  // "TRUE " with a trailing space still parses as a boolean here.
  EXPECT_EQ(parse_input("TRUE ", DateSystem::D1900).value.as_bool(), true);
  EXPECT_EQ(parse_input("false", DateSystem::D1900).value.as_bool(), false);
  EXPECT_EQ(parse_input("#VALUE!", DateSystem::D1900).value.as_error(), CellError::Value);
  EXPECT_EQ(parse_input("#n/a", DateSystem::D1900).value.as_error(), CellError::NA);
  // A decimal that overflows a double stays text, while the same overflow inside a fraction (next
  // line) gives #NUM!.
  EXPECT_EQ(parse_input("1e400", DateSystem::D1900).value.kind(), ValueKind::Text);
  EXPECT_EQ(parse_input("1 1e400/1", DateSystem::D1900).value.as_error(), CellError::Num);
  // Each of these must come back as the identical text with no format, for example "13/1/2024"
  // (month 13), "2/30", "2/29/2023", "10:75" and "10000:00".
  const char* texts[] = {"   ",    "abc",   "1,23",   "13/1/2024", "$+5",    "Jan 2024", "1,00", "nan",
                         "inf",    "-(5)",  "(abc)",  "1 1/0",     "13:00 pm", "10000:00", "10:75", "10:",
                         "2/30", "2/29/2023", "ju"};
  // A month abbreviation followed by a period is not a date.
  EXPECT_FALSE(core::parse_date_input("Jan. 5, 2024", DateSystem::D1900));
  for (auto t : texts) {
    SCOPED_TRACE(t);
    auto q = parse_input(t, DateSystem::D1900);
    ASSERT_TRUE(q.value.is_text());
    EXPECT_EQ(q.value.as_text(), t);
    EXPECT_FALSE(q.format);
  }
  // The 29 February 1900 accepted above is refused in the 1904 system.
  EXPECT_TRUE(parse_input("2/29/1900", DateSystem::D1904).value.is_text());
  EXPECT_EQ(core::parse_number_input("(abc)", DateSystem::D1900), std::nullopt);
  // deep parentheses are unwrapped without recursion
  std::string deep = std::string(100000, '(') + "5" + std::string(100000, ')');
  // 100,000 nesting levels, so a recursive unwrap could exhaust the stack.
  EXPECT_EQ(core::parse_number_input(deep, DateSystem::D1900)->value, 5);
}

// "ju" fits both June and July and gives nothing; "Janu" and "sept" count as prefixes, but "Janx"
// and "Jan." do not.
TEST(InputReaders, MonthNamesAndDecimals) {
  struct Case {
    const char* t;
    std::optional<int> m;
  } cases[] = {{"ju", {}},   {"jun", 6},   {"jul", 7},      {"sept", 9}, {"sep", 9}, {"jan", 1},
               {"Janu", 1},  {"JANUARY", 1}, {"mar", 3},    {"may", 5},  {"Janx", {}}, {"Jan.", {}}};
  for (auto& c : cases) EXPECT_EQ(core::month_from_name(c.t), c.m) << c.t;
  EXPECT_EQ(core::read_decimal("5."), 5.0);
  // read_decimal gives infinity on overflow and 0 on underflow instead of failing, unlike
  // parse_input above.
  EXPECT_EQ(core::read_decimal("1e999"), INFINITY);
  EXPECT_EQ(core::read_decimal("1e-999"), 0.0);
  EXPECT_EQ(core::read_decimal("0.000e999"), 0.0);
  // read_decimal does not skip spaces, whereas parse_number on the last line trims them and
  // accepts grouping.
  EXPECT_FALSE(core::read_decimal(" 5"));
  EXPECT_FALSE(core::read_decimal("."));
  EXPECT_FALSE(core::read_decimal("1e"));
  // INT64_MIN is read exactly, and a value one above INT64_MAX fails.
  EXPECT_EQ(core::read_integer("-9223372036854775808"), INT64_MIN);
  EXPECT_FALSE(core::read_integer("9223372036854775808"));
  EXPECT_EQ(core::parse_number(" 1,234 "), 1234.0);
}
