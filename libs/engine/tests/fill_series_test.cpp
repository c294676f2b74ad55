// Series recognition and values: number, date, month and time series, lists of names, numbered text,
// month arithmetic, 15-digit rounding and the split of a trailing number.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tabryn/core/date.h"
#include "tabryn/engine/fill.h"
#include "tabryn/model/formula_cell.h"

namespace tabryn::fill {
namespace {

using V = std::vector<Value>;

// Source i sits in row i of column 0; the empty braces leave it without a formula and the final 0
// is the default for the last field.
std::vector<FillSource> sources(const V& values) {
  std::vector<FillSource> out;
  for (size_t i = 0; i < values.size(); ++i) out.push_back({uint32_t(i), 0, values[i], {}, 0});
  return out;
}

// The first `count` values of the series forward (or backward), as display texts joined by ",";
// "=" stands for a copied value.
std::string continue_series(const V& values, int count, bool forward = true, std::string_view format = "General",
                            const std::vector<std::vector<std::string>>& custom = {}) {
  // The series is detected once; each later value is computed from that result alone, with the
  // k-th step measured from the sources.
  const FillSeries s = detect_series(sources(values), custom, DateSystem::D1900, format);
  std::string out;
  for (int k = 1; k <= count; ++k) {
    if (!out.empty()) out += ",";
    // With forward false the series runs upward from the first source, so {1, 2} gives 0, -1, -2,
    // -3.
    auto v = series_value(s, k, forward, DateSystem::D1900);
    // An empty result means the fill copies the sources instead, shown as "=".
    out += v ? v->display_text() : "=";
  }
  return out;
}

Value num(double x) { return Value::number(x); }
Value txt(std::string_view t) { return Value::text(t); }
// Dereferences without a check, so it is only for valid dates.
double serial(int y, int m, int d) { return *core::date_to_serial(DateSystem::D1900, y, m, d); }

TEST(FillSeries, NumberSeries) {
  struct Case {
    const char* name;
    V values;
    std::string format;
    bool forward;
    std::string expected;
  } cases[] = {
      {"two numbers", {num(1), num(2)}, "General", true, "3,4,5,6"},
      {"two numbers upwards", {num(1), num(2)}, "General", false, "0,-1,-2,-3"},
      {"fitted trend", {num(1), num(2), num(4)}, "General", true, "5.33333333333333,6.83333333333333"},
      {"no float noise", {num(0.1), num(0.3)}, "General", true, "0.5,0.7,0.9,1.1"},
      {"a lone plain number is copied", {num(5)}, "General", true, "=,="},
      {"a lone number under 0.00 is copied", {num(5)}, "0.00", true, "=,="},
      {"a lone date steps a day", {num(45000)}, "m/d/yyyy", true, "45001,45002"},
      {"a quoted d counts as a date", {num(7)}, "0 \"days\"", true, "8,9"},
      {"a lone time steps an hour", {num(0.5)}, "h:mm", true, "0.541666666666667,0.583333333333333"},
      {"mm:ss reads m as months", {num(1)}, "mm:ss", true, "2,3"},
      {"capital date codes are not dates", {num(5)}, "DD/MM/YYYY", true, "=,="},
      {"capital date codes fit a trend", {num(5), num(7)}, "DD/MM/YYYY", true, "9,11"},
      {"an empty value among numbers", {num(1), Value(), num(3)}, "General", true, "=,="},
      {"a bool among numbers", {num(1), Value::boolean(true)}, "General", true, "=,="},
      {"overflow becomes #NUM!", {num(1e308), num(1.7e308)}, "General", true, "#NUM!,#NUM!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The count is one more than the commas, so "3,4,5,6" asks for 4 values.
    const int count = int(std::count(c.expected.begin(), c.expected.end(), ',')) + 1;
    EXPECT_EQ(continue_series(c.values, count, c.forward, c.format), c.expected);
  }
  // A formula among the sources gives no series at all.
  auto with_formula = sources({num(1), num(2)});
  // One formula among the sources is enough to stop series detection.
  with_formula[1].formula = FormulaRef(Formula("A1+1"));
  EXPECT_TRUE(std::holds_alternative<SeriesNone>(detect_series(with_formula, {}, DateSystem::D1900, "General")));
}

TEST(FillSeries, FittedValuesAndMonths) {
  // Three points get a least-squares line: over positions 0, 1, 2 the values 1, 2, 4 have mean
  // 7/3, so step 1.5 and first 7/3 - 1.5 = 0.8333, last 0.8333 + 3 = 3.8333, then 5.3333 and
  // 6.8333.
  const FillSeries fit = detect_series(sources({num(1), num(2), num(4)}), {}, DateSystem::D1900, "General");
  const auto* lin = std::get_if<SeriesLinear>(&fit);
  ASSERT_TRUE(lin);
  EXPECT_DOUBLE_EQ(lin->step, 1.5);
  EXPECT_DOUBLE_EQ(lin->last, 3.8333333333333335);
  EXPECT_DOUBLE_EQ(lin->first, 0.8333333333333335);

  // 15 Jan and 15 Mar: two months a step, from the same base each time (31 Jan returns to the 31st).
  const FillSeries months =
      detect_series(sources({num(serial(2024, 1, 15)), num(serial(2024, 3, 15))}), {}, DateSystem::D1900, "d-mmm");
  // Equal days of the month two months apart give a month series, not a step of 60 days.
  ASSERT_TRUE(std::holds_alternative<SeriesMonths>(months));
  EXPECT_EQ(std::get<SeriesMonths>(months).months, 2);
  // Forward steps count from the last source, 15 Mar + 2 months = 15 May; backward from the first,
  // 15 Jan - 2 months = 15 Nov 2023.
  EXPECT_EQ(series_value(months, 1, true, DateSystem::D1900)->as_number(), serial(2024, 5, 15));
  EXPECT_EQ(series_value(months, 1, false, DateSystem::D1900)->as_number(), serial(2023, 11, 15));
  // 31 Jan and 28 Feb differ in their day: a linear step of 28 days.
  const FillSeries days =
      detect_series(sources({num(serial(2023, 1, 31)), num(serial(2023, 2, 28))}), {}, DateSystem::D1900, "m/d/yyyy");
  // 31 Jan to 28 Feb is 28 days, and the differing days rule out a month series.
  ASSERT_TRUE(std::holds_alternative<SeriesLinear>(days));
  EXPECT_EQ(std::get<SeriesLinear>(days).step, 28);
  // A month step that leaves the dates keeps the copy.
  const SeriesMonths far{.last = serial(9999, 12, 1), .first = serial(9999, 12, 1), .months = 1};
  // An empty result here means the fill keeps copying.
  EXPECT_FALSE(series_value(far, 1, true, DateSystem::D1900));
}

TEST(FillSeries, TextSeries) {
  // This custom list holds Mon, and the "custom list first" case shows it wins over the weekday
  // list: Mon goes on to South, then wraps to North.
  const std::vector<std::vector<std::string>> custom = {{"North", "Mon", "South"}};
  struct Case {
    const char* name;
    V values;
    int count;
    bool forward;
    std::string expected;
    bool use_custom = false;
  } cases[] = {
      {"weekdays wrap", {txt("Mon")}, 7, true, "Tue,Wed,Thu,Fri,Sat,Sun,Mon"},
      {"Sat then Sun", {txt("Sat"), txt("Sun")}, 2, true, "Mon,Tue"},
      {"May is an abbreviation first", {txt("May")}, 2, true, "Jun,Jul"},
      {"Sep", {txt("Sep")}, 1, true, "Oct"},
      {"Sept is no series", {txt("Sept")}, 1, true, "="},
      {"capitals", {txt("MONDAY")}, 1, true, "TUESDAY"},
      {"lower case", {txt("monday")}, 1, true, "tuesday"},
      {"mixed case takes the list's", {txt("mONDAY")}, 1, true, "Tuesday"},
      {"quarters", {txt("Q1")}, 4, true, "Q2,Q3,Q4,Q1"},
      {"quarter words", {txt("Quarter 3")}, 2, true, "Quarter 4,Quarter 1"},
      {"qtr", {txt("Qtr 4")}, 1, true, "Qtr 1"},
      {"FY Q1 is numbered text", {txt("FY Q1")}, 4, true, "FY Q2,FY Q3,FY Q4,FY Q5"},
      {"negative list step", {txt("Wed"), txt("Mon")}, 3, true, "Sat,Thu,Tue"},
      {"custom list first", {txt("Mon")}, 2, true, "South,North", true},
      {"ordinals", {txt("1st")}, 3, true, "2nd,3rd,4th"},
      {"capital ordinals", {txt("1ST")}, 1, true, "2ND"},
      {"ordinal then a word", {txt("1st floor")}, 1, true, "2nd floor"},
      {"no ordinal inside a word", {txt("1stone")}, 1, true, "2stone"},
      {"different suffixes", {txt("2nd"), txt("4th")}, 1, true, "="},
      {"zero padding", {txt("File007")}, 3, true, "File008,File009,File010"},
      {"a9", {txt("a9")}, 1, true, "a10"},
      {"inner number", {txt("x1y"), txt("x2y")}, 1, true, "x3y"},
      {"prefixes differ", {txt("Item1"), txt("Thing2")}, 1, true, "="},
      {"upwards past zero", {txt("Item1")}, 3, false, "Item0,Item1,Item2"},
      {"too long a number", {txt("n99999999999999999999")}, 1, true, "="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case reads its values under the General format.
    EXPECT_EQ(continue_series(c.values, c.count, c.forward, "General",
                              c.use_custom ? custom : std::vector<std::vector<std::string>>{}),
              c.expected);
  }
  // Twenty-one steps from 1st end at 22nd; the tail checks that 11th to 13th take th while 21st
  // and 22nd take st and nd.
  std::string ordinals = continue_series({txt("1st")}, 21);
  EXPECT_EQ(ordinals.substr(ordinals.find("11th")), "11th,12th,13th,14th,15th,16th,17th,18th,19th,20th,21st,22nd");
}

TEST(FillSeries, HelpersAtTheirEdges) {
  // 0.1 + 0.2 is 0.30000000000000004 in binary floating point; rounding to 15 significant digits
  // gives exactly 0.3.
  EXPECT_EQ(round_to_15_digits(0.1 + 0.2), 0.3);
  EXPECT_EQ(round_to_15_digits(0), 0);
  EXPECT_TRUE(std::isinf(round_to_15_digits(INFINITY)));
  EXPECT_EQ(round_to_15_digits(1e-320), 1e-320);  // the scale overflows: unchanged

  struct Split {
    const char* text;
    bool ok;
    const char* prefix;
    int64_t number;
    const char* suffix;
    int64_t width;
  } splits[] = {
      {"File007", true, "File", 7, "", 3},  {"70", true, "", 70, "", 1},     {"a-5b", true, "a-", 5, "b", 1},
      {"x1y22z", true, "x1y", 22, "z", 1}, {"none", false, "", 0, "", 0},   {"9223372036854775808", false, "", 0, "", 0},
      {"9223372036854775807", true, "", INT64_MAX, "", 1},
  };
  // Only the last run of digits is split off ("x1y22z" gives 22), a minus before it stays in the
  // prefix, and a run above INT64_MAX gives no split. The width is 1 except with leading zeros,
  // where it is the digit count: File007 keeps 3.
  for (const Split& s : splits) {
    SCOPED_TRACE(s.text);
    auto r = split_trailing_number(s.text);
    ASSERT_EQ(r.has_value(), s.ok);
    if (!r) continue;
    EXPECT_EQ(r->prefix, s.prefix);
    EXPECT_EQ(r->number, s.number);
    EXPECT_EQ(r->suffix, s.suffix);
    EXPECT_EQ(r->width, s.width);
  }

  // Days past the end of the target month are clamped: 31 Jan 2023 gives 28 Feb, and 2024 being a
  // leap year gives 29 Feb.
  EXPECT_EQ(add_months(DateSystem::D1900, serial(2023, 1, 31), 1), serial(2023, 2, 28));
  EXPECT_EQ(add_months(DateSystem::D1900, serial(2024, 1, 31), 1), serial(2024, 2, 29));
  // Thirteen months back from 31 Mar 2024 is Feb 2023, clamped to the 28th.
  EXPECT_EQ(add_months(DateSystem::D1900, serial(2024, 3, 31), -13), serial(2023, 2, 28));
  // A time fraction is dropped even with zero months.
  EXPECT_EQ(add_months(DateSystem::D1900, serial(2024, 3, 15) + 0.5, 0), serial(2024, 3, 15));
  // A month count that leaves the date range, or a negative start serial below, gives no result.
  EXPECT_FALSE(add_months(DateSystem::D1900, serial(2024, 3, 15), INT64_MAX));
  EXPECT_FALSE(add_months(DateSystem::D1900, -1, 1));
}

}  // namespace
}  // namespace tabryn::fill
