/*
 * Tests the pieces the check report is built from. show_value renders a value for display, and
 * compare_values matches a cached value against a computed one, with value_word and mismatch_kind
 * naming a mismatch. fit_width, escape_controls and column_width shape report columns.
 * ranked_functions and ranked_signatures order the summaries. CategoryDiff counts differences
 * while keeping a few example lines.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "check/check.h"
#include "check/report.h"

using namespace tabryn;
using namespace tabryn::check;

namespace {

Value array_of(Value first) {
  // Builds a 1×2 array whose first element is `first`. show_value shows that first element without
  // quotes.
  return Value::from_array(*Array::from_vec(1, 2, {std::move(first), Value::number(2)}));
}

}  // namespace

TEST(CheckShowValue, Forms) {
  struct Case {
    Value v;
    const char* shown;
  } cases[] = {
      {Value(), "(blank)"},
      {Value::number(3), "3"},
      {Value::number(3.5), "3.5"},
      {Value::number(-0.0), "0"},
      {Value::number(-42), "-42"},
      {Value::number(999999999999999), "999999999999999"},
      {Value::number(1e15), "1000000000000000"},
      {Value::number(1e20), "100000000000000000000"},
      {Value::number(0.1), "0.1"},
      {Value::number(0.1 + 0.2), "0.30000000000000004"},
      {Value::number(2.5e-7), "0.00000025"},
      {Value::number(std::nan("")), "NaN"},
      {Value::number(std::numeric_limits<double>::infinity()), "inf"},
      {Value::number(-std::numeric_limits<double>::infinity()), "-inf"},
      {Value::text("abc"), "\"abc\""},
      {Value::text(""), "\"\""},
      {Value::text("say \"hi\"\\"), "\"say \\\"hi\\\"\\\\\""},
      {Value::text("a\nb\t\x01\x7f\xC3\xA9"), "\"a\\nb\\t\\u0001\x7f\xC3\xA9\""},
      {Value::boolean(true), "TRUE"},
      {Value::boolean(false), "FALSE"},
      {Value::error(CellError::NA), "#N/A"},
      {Value::error(CellError::GettingData), "#GETTING_DATA"},
      {array_of(Value::text("abc")), "abc"},
      {array_of(Value::error(CellError::NA)), "#N/A"},
      {array_of(Value::number(0.5)), "0.5"},
      {array_of(Value::boolean(true)), "TRUE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(show_value(c.v), c.shown);
  }
}

TEST(CheckCompare, CachedAgainstComputed) {
  struct Case {
    const char* what;
    Value cached;
    Value actual;
    double tolerance;
    bool matched;
    bool bool_as_number;
    const char* signature;
    const char* kind;
  } cases[] = {
      {"0.1+0.2 against 0.3", Value::number(0.3), Value::number(0.1 + 0.2), 1e-9, true, false, nullptr, nullptr},
      {"relative above 1", Value::number(1000000.5), Value::number(1000000.6), 1e-9, false, false,
       "number \u2192 number", "numeric"},
      {"relative tolerance", Value::number(1e12), Value::number(1e12 + 100), 1e-9, true, false, nullptr, nullptr},
      {"zero tolerance", Value::number(0.3), Value::number(0.1 + 0.2), 0, false, false, "number \u2192 number",
       "numeric"},
      {"NaN", Value::number(std::nan("")), Value::number(std::nan("")), 1, false, false, "number \u2192 number",
       "numeric"},
      {"1 against TRUE", Value::number(1), Value::boolean(true), 1e-9, true, true, nullptr, nullptr},
      {"0 against FALSE", Value::number(0), Value::boolean(false), 1e-9, true, true, nullptr, nullptr},
      {"1 against FALSE", Value::number(1), Value::boolean(false), 1e-9, false, false, "number \u2192 bool", "type"},
      {"TRUE against 1", Value::boolean(true), Value::number(1), 1e-9, false, false, "bool \u2192 number", "type"},
      {"text 10 against 10", Value::text("10"), Value::number(10), 1e-9, false, false, "text \u2192 number", "type"},
      {"texts by bytes", Value::text("a "), Value::text("a"), 1e-9, false, false, "text \u2192 text", "text"},
      {"same texts", Value::text("A"), Value::text("A"), 0, true, false, nullptr, nullptr},
      {"same errors", Value::error(CellError::NA), Value::error(CellError::NA), 0, true, false, nullptr, nullptr},
      {"other error", Value::error(CellError::NA), Value::error(CellError::Value), 0, false, false,
       "#N/A \u2192 #VALUE!", "error"},
      {"error against number", Value::number(1), Value::error(CellError::Div0), 0, false, false,
       "number \u2192 #DIV/0!", "error"},
      {"against blank", Value::number(1), Value(), 0, false, false, "number \u2192 blank", "blank"},
      {"booleans", Value::boolean(false), Value::boolean(true), 0, false, false, "bool \u2192 bool", "bool"},
      {"array cached", array_of(Value::number(1)), Value::number(1), 0, false, false, "array \u2192 number", "type"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Comparison r = compare_values(c.cached, c.actual, c.tolerance);
    EXPECT_EQ(r.matched, c.matched);
    EXPECT_EQ(r.bool_as_number, c.bool_as_number);
    if (c.signature) {
      EXPECT_EQ(value_word(c.cached) + " \u2192 " + value_word(c.actual), c.signature);
      EXPECT_EQ(mismatch_kind(c.actual, c.cached), c.kind);
    }
  }
}

TEST(CheckReportPieces, FitWidthAndEscapes) {
  const std::string sixty(60, 'p');
  // The tail is kept behind an ellipsis and width counts characters, not bytes. Sixty p's into 50
  // gives an ellipsis plus 49 p's. Three é plus x into 3 gives an ellipsis, one é and x.
  EXPECT_EQ(fit_width(sixty, 50), "\u2026" + std::string(49, 'p'));
  EXPECT_EQ(fit_width("abc", 3), "abc");
  EXPECT_EQ(fit_width("\xC3\xA9\xC3\xA9\xC3\xA9x", 3), "\u2026\xC3\xA9x");
  // Newline, return and tab are escaped, but a backslash is left as is.
  EXPECT_EQ(escape_controls("a\nb\rc\td\\"), "a\\nb\\rc\\td\\");

  std::vector<FileReport> reports(2);
  // Column width is at least 4 and at most 50 and counts characters, so six é give 6.
  EXPECT_EQ(column_width({}), 4u);
  reports[0].path = "a";
  reports[1].path = "b";
  EXPECT_EQ(column_width(reports), 4u);
  reports[1].path = std::string(70, 'x');
  EXPECT_EQ(column_width(reports), 50u);
  reports[1].path = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";
  EXPECT_EQ(column_width(reports), 6u);
}

TEST(CheckReportPieces, Rankings) {
  std::map<std::string, FunctionStats> f{
      {"SUM", {5, 3, 2}}, {"AVERAGE", {4, 3, 2}}, {"IF", {9, 5, 2}}, {"ABS", {1, 0, 0}}, {"MAX", {2, 1, 3}}};
  // The expected order puts the highest third field first, then the higher second field. ABS,
  // whose last two fields are zero, is left out unless the second argument is false.
  auto ranked = ranked_functions(f);
  std::vector<std::string> order;
  for (const auto& [n, st] : ranked) order.push_back(n);
  EXPECT_EQ(order, (std::vector<std::string>{"MAX", "IF", "AVERAGE", "SUM"}));
  EXPECT_EQ(ranked_functions(f, false).size(), 5u);

  // Higher counts come first, and equal counts are ordered by name.
  auto sigs = ranked_signatures({{"b", 2}, {"a", 2}, {"c", 5}});
  ASSERT_EQ(sigs.size(), 3u);
  EXPECT_EQ(sigs[0].first, "c");
  EXPECT_EQ(sigs[1].first, "a");
  EXPECT_EQ(sigs[2].first, "b");
}

TEST(CheckCategoryDiff, CountsEveryDifferenceAndKeepsTheFirstLines) {
  CategoryDiff c("values", 2);
  // Every note is counted, but only the first `limit` lines are kept, and a limit of 0 keeps none.
  for (int i = 0; i < 5; ++i) c.note("line " + std::to_string(i));
  EXPECT_EQ(c.diffs, 5u);
  EXPECT_EQ(c.examples, (std::vector<std::string>{"line 0", "line 1"}));

  CategoryDiff none("values", 0);
  none.note("x");
  EXPECT_EQ(none.diffs, 1u);
  EXPECT_TRUE(none.examples.empty());

  CategoryDiff sets("merges", 10);
  // Duplicates collapse and ranges on both sides vanish, with lost ranges listed before gained
  // ones.
  sets.note_set_changes("Sheet1", {"B1:C2", "A1:B2", "A1:B2"}, {"A1:B2", "D4:E5"});
  EXPECT_EQ(sets.examples, (std::vector<std::string>{"Sheet1: lost B1:C2", "Sheet1: gained D4:E5"}));

  CategoryDiff full("x", 1);
  // The count saturates at the largest uint64_t instead of wrapping to zero.
  full.diffs = std::numeric_limits<uint64_t>::max();
  full.note("y");
  EXPECT_EQ(full.diffs, std::numeric_limits<uint64_t>::max());
}
