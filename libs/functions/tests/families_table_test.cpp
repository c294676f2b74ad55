// The family tables: well-formed rows in catalogue order, the volatile flags, shared implementations and a
// sample of rows checked against their published texts.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "families/common.h"
#include "families_support.h"
#include "tabryn/functions/registry.h"
#include "tabryn/functions/families/family_tables.h"

namespace tabryn::functions::testing {
namespace {

// Comparing against an empty vector makes a failure print every problem message at once, for both
// the families registry and the full registry.
TEST(FamilyTables, RowsAreWellFormed) {
  EXPECT_EQ(registry_problems(families_registry()), std::vector<std::string>{});
  EXPECT_EQ(registry_problems(registry()), std::vector<std::string>{});
}

// Every row of every sub-family table is an entry of the registry, whether or not its family's catalogue
// order names it.
TEST(FamilyTables, EveryRowIsRegistered) {
  size_t rows = 0;
  for (std::span<const FunctionDef> table : fam::sub_family_tables()) {
    for (const FunctionDef& def : table) {
      SCOPED_TRACE(std::string(def.name));
      ++rows;
      const FunctionDef* found = registry().find(def.name);
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(found->implementation, def.implementation);
    }
  }
  // Each row was found by name above, so equal counts mean the registry holds no entries beyond
  // the table rows, as long as the rows have distinct names.
  EXPECT_EQ(rows, registry().entries().size());
}

// The counts a signature shows: the parameters outside brackets are required, those inside optional, and a
// trailing "..." repeats without bound. "SUMIF(range, criteria, [sum_range])" shows 2 to 3.
struct ShownCounts {
  size_t min = 0;
  size_t max = 0;
};

// Splits the text between the first ( and the last ) at commas and counts each parameter. For
// SUMIF(range, criteria, [sum_range]), range and criteria are required and set min and max to 2,
// while [sum_range] follows a [ and so only raises max to 3.
ShownCounts shown_counts(std::string_view signature) {
  const size_t open = signature.find('(');
  const size_t close = signature.rfind(')');
  ShownCounts out;
  // No parentheses, or nothing between them as in NOW(), shows 0 to 0.
  if (open == std::string_view::npos || close == std::string_view::npos || close <= open + 1) return out;
  const std::string_view inner = signature.substr(open + 1, close - open - 1);
  int depth = 0;
  size_t from = 0;
  // A required parameter sets min to the count taken so far. Once ... has set max to
  // kUnboundedArgs, max stays there. So SUMIFS(sum_range, criteria_range1, criteria1, ...) gives 3
  // to unbounded.
  auto take = [&](std::string_view param, bool optional) {
    while (!param.empty() && param.front() == ' ') param.remove_prefix(1);
    if (param == "...") {
      out.max = kUnboundedArgs;
      return;
    }
    if (out.max != kUnboundedArgs) ++out.max;
    if (!optional) out.min = out.max;
  };
  bool optional = false;
  for (size_t i = 0; i <= inner.size(); ++i) {
    // A comma is assumed one past the end, so the last parameter is taken too.
    const char c = i < inner.size() ? inner[i] : ',';
    if (c == '[') {
      ++depth;
      optional = true;
    }
    if (c == ']') --depth;
    if (c == ',' && depth >= 0) {
      take(inner.substr(from, i - from), optional);
      // A comma inside brackets keeps the next parameter optional, so f(a, [b, c]) gives 1 to 3.
      // Outside brackets the flag resets.
      optional = depth > 0;
      from = i + 1;
    }
  }
  return out;
}

// Runs over the full registry, not only the families, so every entry's signature must agree with
// its declared counts.
TEST(FamilyTables, SignaturesShowTheArgumentCounts) {
  for (const FunctionDef& def : registry().entries()) {
    SCOPED_TRACE(std::string(def.signature));
    const ShownCounts shown = shown_counts(def.signature);
    // MIN() is accepted and gives 0, though the catalogue shows the first number as required.
    EXPECT_EQ(shown.min, def.name == "MIN" ? 1 : def.min_args);
    EXPECT_EQ(shown.max, def.max_args);
  }
}

// Each case names a table function, the names its first rows must have in order, and the name its
// last row must have.
TEST(FamilyTables, CatalogueOrderAndFirstRows) {
  struct Case {
    std::span<const FunctionDef> (*table)();
    std::vector<std::string_view> first;
    std::string_view last;
  };
  const Case cases[] = {
      {&definitions_math, {"SUM", "PERCENTOF", "SUMSQ", "SUMPRODUCT", "SUMX2MY2", "SUMX2PY2"}, "MINIFS"},
      {&definitions_statistics, {"AVERAGE", "AVERAGEA", "MEDIAN", "MODE", "MODE.SNGL"}, "GAUSS"},
      {&definitions_text, {"CONCATENATE", "CONCAT", "TEXTJOIN", "LEFT", "LEFTB"}, "PHONETIC"},
      {&definitions_date, {"DATE", "TIME", "YEAR", "MONTH"}, "YEARFRAC"},
  };
  for (const Case& c : cases) {
    // `rows` keeps the first call's span, so the second call can be compared with it by address.
    const auto rows = c.table();
    SCOPED_TRACE(std::string(rows.front().name));
    for (size_t i = 0; i < c.first.size(); ++i) EXPECT_EQ(rows[i].name, c.first[i]);
    EXPECT_EQ(rows.back().name, c.last);
    // The same span on every call: the registry may keep pointers into it.
    EXPECT_EQ(c.table().data(), rows.data());
  }
}

// Exactly these four names may carry the flag in the families registry. Any other volatile row, or
// one of these four without the flag, fails the set comparison.
TEST(FamilyTables, OnlyTheClockAndRandomRowsAreVolatile) {
  std::set<std::string_view> volatile_names;
  for (const FunctionDef& def : families_registry().entries()) {
    if (def.is_volatile) volatile_names.insert(def.name);
  }
  EXPECT_EQ(volatile_names, (std::set<std::string_view>{"NOW", "RAND", "RANDBETWEEN", "TODAY"}));
}

// Each case pins a row's catalogue texts, counts and category, and the argument kinds at its first
// positions. For SUMIFS and COUNTIFS the kinds run past the required arguments into the repeating
// ones.
TEST(FamilyTables, PublishedRows) {
  struct Case {
    std::string_view name;
    std::string_view signature;
    std::string_view description;
    size_t min_args;
    size_t max_args;
    Category category;
    std::vector<ArgKind> first_kinds;
  };
  constexpr auto W = ArgKind::Whole;
  constexpr auto S = ArgKind::Scalar;
  const Case cases[] = {
      {"SUM", "SUM(number1, [number2], ...)", "Adds all the numbers in the arguments.", 1, kUnboundedArgs,
       Category::MathTrig, {W, W}},
      {"LOG", "LOG(number, [base])", "Logarithm to the given base (10 by default).", 1, 2, Category::MathTrig, {S, S}},
      {"CEILING", "CEILING(number, significance)", "Rounds a number up to a multiple of significance.", 2, 2,
       Category::Compatibility, {S, S}},
      {"SUMIFS", "SUMIFS(sum_range, criteria_range1, criteria1, ...)", "Adds the cells that meet every condition.",
       3, kUnboundedArgs, Category::MathTrig, {W, W, S, W, S}},
      {"COUNTIFS", "COUNTIFS(criteria_range1, criteria1, ...)", "Counts the cells that meet every condition.", 2,
       kUnboundedArgs, Category::Statistical, {W, S, W, S}},
      {"SUMIF", "SUMIF(range, criteria, [sum_range])", "Adds the cells that meet a condition.", 2, 3,
       Category::MathTrig, {W, S, W}},
      {"MIN", "MIN(number1, [number2], ...)", "Smallest number (0 when there are none).", 0, kUnboundedArgs,
       Category::Statistical, {W}},
      {"RANK", "RANK(number, ref, [order])", "Rank of a number within a list.", 2, 3, Category::Compatibility,
       {S, W, S}},
      {"QUARTILE.EXC", "QUARTILE.EXC(array, quart)", "Quartile (1\u20133) of a data set, exclusive method.", 2, 2,
       Category::Statistical, {W, S}},
      {"TEXTJOIN", "TEXTJOIN(delimiter, ignore_empty, text1, [text2], ...)",
       "Joins text from values and ranges with a delimiter, optionally skipping empty items.", 3, kUnboundedArgs,
       Category::Text, {W, S, W, W}},
      {"WEEKNUM", "WEEKNUM(serial_number, [return_type])", "Returns the week number of a date within its year.", 1,
       2, Category::DateTime, {S, S}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    const FunctionDef* def = families_registry().find(c.name);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->signature, c.signature);
    EXPECT_EQ(def->description, c.description);
    EXPECT_EQ(def->min_args, c.min_args);
    EXPECT_EQ(def->max_args, c.max_args);
    EXPECT_EQ(def->category, c.category);
    // Streaming i names the failing position when the kinds differ.
    for (size_t i = 0; i < c.first_kinds.size(); ++i) EXPECT_EQ(def->kind_at(i), c.first_kinds[i]) << i;
  }
}

// Each pair, looked up in the families registry, must point at the same implementation.
TEST(FamilyTables, TwinsShareTheirImplementation) {
  const std::pair<std::string_view, std::string_view> twins[] = {
      {"ROUNDDOWN", "TRUNC"},   {"CEILING.PRECISE", "ISO.CEILING"},   {"STDEV", "STDEV.S"},
      {"STDEVP", "STDEV.P"},    {"VAR", "VAR.S"},                     {"VARP", "VAR.P"},
      {"MODE", "MODE.SNGL"},    {"RANK", "RANK.EQ"},                  {"PERCENTILE", "PERCENTILE.INC"},
      {"QUARTILE", "QUARTILE.INC"}, {"PERCENTRANK", "PERCENTRANK.INC"}, {"LEFT", "LEFTB"},
      {"RIGHT", "RIGHTB"},      {"MID", "MIDB"},                      {"LEN", "LENB"},
  };
  for (const auto& [a, b] : twins) {
    SCOPED_TRACE(std::string(a));
    EXPECT_EQ(families_registry().find(a)->implementation, families_registry().find(b)->implementation);
  }
}

}  // namespace
}  // namespace tabryn::functions::testing
