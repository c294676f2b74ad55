// Value-axis scales, ticks, fractions and the number text of labels.
#include <cmath>
#include <limits>

#include "chart_test_support.h"
#include "tabryn/chart/axis.h"

namespace tabryn::chart {
namespace {

// Tests the value-axis helpers: nice_scale bounds and units, tick lists, value_fraction, General
// detection and label text. Table cases run under SCOPED_TRACE so a failure names its input.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The rows pin these behaviours: reversed bounds give the same scale as ordered ones (47..3 and
// 3..47 both give 0..50), and equal zero bounds or non-finite inputs fall back to 0..1 in steps of
// 0.2. Without forcing zero, 3..47 still starts at 0 but 1000..1010 does not.
TEST(NiceScale, Table) {
  struct Case {
    double lo, hi;
    bool zero;
    double min, max, unit;
  } cases[] = {
      {0, 0, false, 0, 1, 0.2},
      {5, 5, false, 0, 6, 1},
      {-20, -2, false, -25, 0, 5},
      {3, 47, false, 0, 50, 10},
      {1000, 1010, false, 1000, 1012, 2},
      {-3, 7, false, -4, 8, 2},
      {47, 3, false, 0, 50, 10},
      {kInf, kNaN, false, 0, 1, 0.2},
      {5, 9, false, 0, 10, 2},
      {10, 20, false, 0, 25, 5},
      {0, 3, true, 0, 3.5, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.lo << ".." << c.hi);
    const AxisScale s = nice_scale(c.lo, c.hi, c.zero);
    EXPECT_DOUBLE_EQ(s.min, c.min);
    EXPECT_DOUBLE_EQ(s.max, c.max);
    EXPECT_DOUBLE_EQ(s.major_unit, c.unit);
  }
}

TEST(AxisTicks, CountsAndDegenerateScales) {
  // The expected ticks keep the floating result 0.6000000000000001, so the list is compared
  // exactly, not rounded.
  EXPECT_EQ(axis_ticks({0, 1, 0.2}), (std::vector<double>{0, 0.2, 0.4, 0.6000000000000001, 0.8, 1}));
  // A zero major unit yields only the minimum tick.
  EXPECT_EQ(axis_ticks({0, 1e-300, 0}), std::vector<double>{0});
  EXPECT_EQ(axis_ticks({0, 1000, 1}).size(), 51u);  // at most 50 intervals
  // Ticks start at the scale minimum, even when it is negative.
  EXPECT_EQ(axis_ticks({-4, 8, 2}).front(), -4);
}

// Despite the test name, fractions outside 0..1 pass through unclamped; a NaN value or a zero span
// gives 0.
TEST(ValueFraction, ClampsAndDegenerates) {
  EXPECT_FLOAT_EQ(value_fraction(5, 0, 10), 0.5f);
  EXPECT_FLOAT_EQ(value_fraction(100, 0, 10), 1.5f);
  EXPECT_FLOAT_EQ(value_fraction(-100, 0, 10), -0.5f);
  EXPECT_FLOAT_EQ(value_fraction(kNaN, 0, 10), 0);
  EXPECT_FLOAT_EQ(value_fraction(5, 3, 3), 0);
}

// Blank codes and any letter case of General count as General; other codes are trimmed before use,
// as "  0.00 " renders 1.50.
TEST(LabelFormat, GeneralDetection) {
  EXPECT_TRUE(label_format("   ").is_general);
  EXPECT_TRUE(label_format("General").is_general);
  EXPECT_TRUE(label_format("GENERAL").is_general);
  EXPECT_FALSE(label_format("  0.00 ").is_general);
  EXPECT_EQ(format_axis_value(label_format("  0.00 "), 1.5, std::nullopt), "1.50");
}

// In General, the step sets the decimals: step 0.5 gives "1.0" and 0.05 gives "0.10". Values tiny
// next to the step print "0", but without a step the same 5.55e-17 prints in exponent form.
// Non-finite values print as 0, or as zero in the given format.
TEST(FormatAxisValue, Table) {
  struct Case {
    const char* code;
    double v;
    std::optional<double> step;
    const char* text;
  } cases[] = {
      {"General", 0, 1000, "0"},        {"General", 2000, 1000, "2000"}, {"General", 40, 20, "40"},
      {"General", 1, 0.5, "1.0"},       {"General", 1.5, 0.5, "1.5"},    {"General", 0.4, 0.2, "0.4"},
      {"General", 0.1, 0.05, "0.10"},   {"General", 0.26, 0.25, "0.3"},  {"General", -0.001, 1, "0"},
      {"General", 5.55e-17, 0.1, "0"},  {"General", 5.55e-17, std::nullopt, "5.55E-17"},
      {"General", 2e11, 1e10, "200000000000"}, {"General", kInf, std::nullopt, "0"},
      {"General", kNaN, 1, "0"},        {"0.00%", kNaN, std::nullopt, "0.00%"},
      {"0%", 0.75, 0.2, "75%"},         {"General", 3, std::nullopt, "3"},
      {"General", 5e-9, 1e-12, "0.0000000050"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.code << " " << c.v);
    EXPECT_EQ(format_axis_value(label_format(c.code), c.v, c.step), c.text);
  }
}

TEST(FormatAxisValue, FormattedLabelsAreCutTo40Characters) {
  // A 45-character quoted literal plus a digit makes the text longer than the 40-character cut.
  const LabelFormat f = label_format("\"" + std::string(45, 'x') + "\"0");
  EXPECT_EQ(format_axis_value(f, 1, std::nullopt).size(), 40u);
  // Dates render in the 1900 system: serial 1 is 1-Jan.
  EXPECT_EQ(format_axis_value(label_format("d-mmm"), 1, std::nullopt), "1-Jan");
}

}  // namespace
}  // namespace tabryn::chart
