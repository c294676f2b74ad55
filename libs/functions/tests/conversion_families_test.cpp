// The rows added for text search, conversions, splitting, regular expressions, Thai words, numerals and
// the engineering family: their place in the catalogue, their kinds and shared implementations, and the
// text limits that a case file cannot spell out.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "families_support.h"
#include "tabryn/functions/families/engineering.h"
#include "tabryn/functions/families/family_tables.h"
#include "tabryn/functions/families/lookup_families.h"
#include "tabryn/functions/registry.h"

namespace tabryn::functions::testing {
namespace {

// The position of a row in the process registry's catalogue order.
size_t position_of(std::string_view name) {
  const auto entries = registry().entries();
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].name == name) return i;
  }
  return entries.size();
}

TEST(ConversionFamilies, EngineeringFamilySitsBetweenInformationAndDatabase) {
  const auto rows = definitions_engineering();
  ASSERT_FALSE(rows.empty());
  const std::string_view order[] = {
      "BIN2DEC", "BIN2HEX", "BIN2OCT", "DEC2BIN", "DEC2HEX", "DEC2OCT", "HEX2BIN", "HEX2DEC", "HEX2OCT",
      "OCT2BIN", "OCT2DEC", "OCT2HEX", "BITAND", "BITOR", "BITXOR", "BITLSHIFT", "BITRSHIFT", "CONVERT", "DELTA",
      "GESTEP", "COMPLEX", "IMABS", "IMAGINARY", "IMREAL", "IMARGUMENT", "IMCONJUGATE", "IMCOS", "IMCOSH",
      "IMCOT", "IMCSC", "IMCSCH", "IMDIV", "IMEXP", "IMLN", "IMLOG10", "IMLOG2", "IMPOWER", "IMPRODUCT",
      "IMSEC", "IMSECH", "IMSIN", "IMSINH", "IMSQRT", "IMSUB", "IMSUM", "IMTAN",
  };
  // The error and Bessel rows, when present, keep their own places between these.
  std::vector<std::string_view> got;
  for (const FunctionDef& def : rows) {
    EXPECT_EQ(def.category, Category::Engineering) << def.name;
    EXPECT_FALSE(def.is_volatile) << def.name;
    if (!def.name.starts_with("ERF") && !def.name.starts_with("BESSEL")) got.push_back(def.name);
  }
  EXPECT_EQ(got, std::vector<std::string_view>(std::begin(order), std::end(order)));
  EXPECT_EQ(definitions_engineering().data(), rows.data());

  const size_t last_information = position_of(definitions_information().back().name);
  const size_t first_database = position_of(definitions_database().front().name);
  EXPECT_EQ(position_of("BIN2DEC"), last_information + 1);
  EXPECT_EQ(position_of(rows.back().name) + 1, first_database);
}

TEST(ConversionFamilies, NewTextAndMathRowsFollowTheCatalogue) {
  const std::string_view text_rows[] = {
      "SUBSTITUTE", "REPLACE", "REPLACEB", "FIND", "FINDB", "SEARCH", "SEARCHB", "CHAR", "CODE",
      "UNICHAR", "UNICODE", "VALUE", "NUMBERVALUE", "FIXED", "DOLLAR", "USDOLLAR", "BAHTTEXT", "TEXTBEFORE",
      "TEXTAFTER", "TEXTSPLIT", "VALUETOTEXT", "ARRAYTOTEXT", "REGEXTEST", "REGEXEXTRACT", "REGEXREPLACE",
  };
  size_t previous = 0;
  for (std::string_view name : text_rows) {
    SCOPED_TRACE(std::string(name));
    const FunctionDef* def = registry().find(name);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->category, name == "USDOLLAR" ? Category::Compatibility : Category::Text);
    EXPECT_GT(position_of(name), previous);
    previous = position_of(name);
  }
  EXPECT_EQ(position_of("ROMAN") + 1, position_of("ARABIC"));
  EXPECT_EQ(position_of("ARABIC") + 1, position_of("BASE"));
  EXPECT_EQ(position_of("BASE") + 1, position_of("DECIMAL"));
  EXPECT_EQ(registry().find("BASE")->category, Category::MathTrig);
}

TEST(ConversionFamilies, KindsAndTwins) {
  constexpr auto W = ArgKind::Whole;
  constexpr auto S = ArgKind::Scalar;
  struct Case {
    std::string_view name;
    std::vector<ArgKind> kinds;
  };
  const Case cases[] = {
      {"TEXTBEFORE", {S, W, S, S, S, W}}, {"TEXTSPLIT", {S, W, W, S, S, W}}, {"ARRAYTOTEXT", {W, S}},
      {"IMSUM", {W, W, W}},               {"IMPRODUCT", {W, W}},             {"REGEXREPLACE", {S, S, S, S, S}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    const FunctionDef* def = registry().find(c.name);
    ASSERT_NE(def, nullptr);
    for (size_t i = 0; i < c.kinds.size(); ++i) EXPECT_EQ(def->kind_at(i), c.kinds[i]) << i;
  }
  const std::pair<std::string_view, std::string_view> twins[] = {
      {"FIND", "FINDB"}, {"SEARCH", "SEARCHB"}, {"REPLACE", "REPLACEB"}, {"DOLLAR", "USDOLLAR"}};
  for (const auto& [a, b] : twins) {
    EXPECT_EQ(registry().find(a)->implementation, registry().find(b)->implementation) << a;
  }
}

// Texts built near the 32,767-character limit: the exact boundary and the refusal before building.
TEST(ConversionFamilies, TextLimits) {
  const std::string a32767(32767, 'a');
  const std::string quoted = "\"" + a32767 + "\"";
  EXPECT_EQ(show(call("SUBSTITUTE(" + quoted + ", \"a\", \"b\")")), "\"" + std::string(32767, 'b') + "\"");
  EXPECT_EQ(show(call("SUBSTITUTE(" + quoted + ", \"a\", \"bb\")")), "#VALUE!");
  EXPECT_EQ(show(call("REPLACE(" + quoted + ", 1, 0, \"x\")")), "#VALUE!");
  EXPECT_EQ(show(call("REGEXREPLACE(" + quoted + ", \"a\", \"bb\")")), "#VALUE!");
  EXPECT_EQ(show(call("VALUETOTEXT(" + quoted + ", 1)")), "#VALUE!");
  // Thirty-two thousand four-byte characters are within the limit although their bytes are not.
  std::string wide;
  for (int i = 0; i < 32000; ++i) wide += "\U0001F600";
  const Value v = call("SUBSTITUTE(\"" + wide + "\", \"x\", \"y\")");
  ASSERT_TRUE(v.is_text());
  EXPECT_EQ(v.as_text().size(), wide.size());
  // ARRAYTOTEXT gives up while building a text that is too long.
  std::string big = "{";
  for (int i = 0; i < 5000; ++i) big += std::string(i ? "," : "") + "\"" + std::string(10, 'q') + "\"";
  big += "}";
  EXPECT_EQ(show(call("ARRAYTOTEXT(" + big + ")")), "#VALUE!");
}

// A wildcard search that cannot match tries each start once, not a full match attempt per start: this
// pattern and text would otherwise take about 10^12 steps.
TEST(ConversionFamilies, HostileWildcardSearchStaysLinearPerStart) {
  const std::string text(30000, 'a');
  std::string pattern;
  for (int i = 0; i < 3000; ++i) pattern += "a*";
  pattern += "b";
  EXPECT_EQ(show(call("SEARCH(\"" + pattern + "\", \"" + text + "\")")), "#VALUE!");
  EXPECT_EQ(show(call("SEARCH(\"" + pattern.substr(0, pattern.size() - 1) + "\", \"" + text + "\")")), "1");
}

}  // namespace
}  // namespace tabryn::functions::testing
