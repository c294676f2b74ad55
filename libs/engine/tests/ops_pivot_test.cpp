// Pivot field list edits, lookups, field-list parsing, move errors and calculated-field names.
#include <gtest/gtest.h>


#include "tabryn/engine/ops/pivot_ops.h"
#include "tabryn/engine/pivot.h"

namespace tabryn {
namespace {


PivotValue value(std::string src, std::string caption = "") {
  PivotValue v;
  v.source_col = std::move(src);
  v.name = std::move(caption);
  return v;
}

PivotField pivot_field(std::string src) {
  PivotField f;
  f.source_col = std::move(src);
  return f;
}

PivotFilter filter(std::string src, bool selected) {
  PivotFilter f;
  f.source_col = std::move(src);
  if (selected) f.selected = std::vector<std::string>{"East"};
  return f;
}

std::vector<std::string> sources(const auto& list) {
  std::vector<std::string> out;
  for (const auto& x : list) out.push_back(x.source_col);
  return out;
}

// expand_items removes from the collapsed list each entry that equals a given item, ignoring case.
// "EAST" takes out "East" and "North" matches nothing. Both "west" and "West" stay because neither
// was given.
TEST(OpsPivotLists, Edits) {
  std::vector<std::string> collapsed = {"East", "west", "West"};
  pivot::expand_items(collapsed, std::vector<std::string>{"EAST", "North"});
  EXPECT_EQ(collapsed, (std::vector<std::string>{"west", "West"}));
  // An empty item list leaves the collapsed list as it was.
  pivot::expand_items(collapsed, {});
  EXPECT_EQ(collapsed.size(), 2u);

  std::vector<PivotValue> values = {value("sales"), value("Cost"), value("Cost")};
  std::vector<PivotFilter> filters = {filter("Date", false), filter("region", true)};
  std::vector<std::string> dropped = {"Row1"};
  const std::vector<std::string> headers = {"Region", "SALES"};
  // Values and filters whose source column is not a header are removed. The match ignores case, so
  // "sales" keeps against "SALES" and "region" against "Region". Each removed source is appended
  // to dropped after its existing entries. Values come first because they are pruned first, so
  // both "Cost" entries precede "Date".
  pivot::keep_values_in_source(values, headers, dropped);
  pivot::keep_filters_in_source(filters, headers, dropped);
  EXPECT_EQ(sources(values), std::vector<std::string>{"sales"});
  EXPECT_EQ(sources(filters), std::vector<std::string>{"region"});
  EXPECT_EQ(dropped, (std::vector<std::string>{"Row1", "Cost", "Cost", "Date"}));

  std::vector<PivotValue> bonus = {value("Bonus", "Sum of Bonus"), value("Sales"), value("BONUS", "Avg")};
  // Every value whose source is "bonus", ignoring case, is removed whatever its caption. Only
  // "Sales" is left.
  pivot::remove_values_of_calculated_field(bonus, "bonus");
  EXPECT_EQ(sources(bonus), std::vector<std::string>{"Sales"});

  std::vector<PivotFilter> f2 = {filter("region", false), filter("Region", true), filter("Other", false)};
  // Only filters of this column, matched ignoring case, that have no selection are dropped.
  // "region" goes, the selected "Region" stays and "Other" is another column.
  pivot::drop_unselected_filters_of(f2, "Region");
  EXPECT_EQ(sources(f2), (std::vector<std::string>{"Region", "Other"}));
  // drop_filters_of removes every filter of the column, selected or not.
  pivot::drop_filters_of(f2, "REGION");
  EXPECT_EQ(sources(f2), std::vector<std::string>{"Other"});

  std::vector<PivotFilter> f3 = {filter("STRASSE", false), filter("\xc3\x89t\xc3\xa9", false)};
  pivot::drop_filters_of(f3, "Stra\xc3\x9f" "e");
  pivot::drop_filters_of(f3, "\xc3\xa9t\xc3\xa9");
  // Neither call removes anything: under the comparison used, the escaped byte strings match no
  // filter name.
  EXPECT_EQ(f3.size(), 2u);
}

TEST(OpsPivotMove, LookupsAndErrors) {
  PivotTable p;
  p.values = {value("Sales", "Total")};
  p.rows = {pivot_field("Region")};
  p.filters = {filter("Year", false)};
  // has_value_field matches the value's source column without regard to case.
  EXPECT_TRUE(pivot::has_value_field(p, "SALES"));
  // In the values area the field is found by its caption, ignoring case. The first case below
  // shows that the source name "Sales" is not found there.
  EXPECT_EQ(pivot::find_for_move(p, pivot::Area::Values, "values", "total"), 0u);
  EXPECT_EQ(pivot::find_for_move(p, pivot::Area::Rows, "rows", "region"), 0u);
  EXPECT_EQ(pivot::find_for_move(p, pivot::Area::Filters, "filters", "YEAR"), 0u);
  // Each case names an area, the word that area takes in the message, a field that is absent from
  // it, and the expected text. The word is used exactly as passed, as "Columns" shows.
  struct Case {
    pivot::Area area;
    const char* word;
    const char* field;
    const char* message;
  } cases[] = {
      {pivot::Area::Values, "values", "Sales", "`Sales` isn't in the values area"},
      {pivot::Area::Rows, "rows", "Region2", "`Region2` isn't in the rows area"},
      {pivot::Area::Columns, "Columns", "Region", "`Region` isn't in the Columns area"},
      {pivot::Area::Filters, "filters", "Region", "`Region` isn't in the filters area"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    auto r = pivot::find_for_move(p, c.area, c.word, c.field);
    ASSERT_FALSE(r.has_value());
    // A failed lookup is an invalid-parameters error attributed to "pivot.moveField", whichever
    // area was searched.
    EXPECT_EQ(r.error(), CmdError::invalid_params("pivot.moveField", c.message));
  }
}

TEST(OpsPivotSpecs, FuncAndGroupWords) {
  // Function names are camelCase words, and an unknown word such as "median" gives no function.
  EXPECT_EQ(pivot::parse_value_func("countNumbers"), PivotFunc::CountNumbers);
  EXPECT_EQ(pivot::parse_value_func("median"), std::nullopt);
  // The singular "Quarter" maps to Quarters. "ungroup" gives DateGroup::None, which is distinct
  // from nullopt, the result for an unknown word or an absent one.
  EXPECT_EQ(pivot::parse_date_group("Quarter"), DateGroup::Quarters);
  EXPECT_EQ(pivot::parse_date_group("ungroup"), DateGroup::None);
  EXPECT_EQ(pivot::parse_date_group("weeks"), std::nullopt);
  EXPECT_EQ(pivot::parse_date_group(std::nullopt), std::nullopt);
}

// resolve_calc_name returns the stored spelling of a source header or calc name that matches
// ignoring ASCII case. A name that differs only in its escaped bytes gets no match, and neither
// does an unknown name.
TEST(OpsPivotCalcNames, Resolve) {
  const std::vector<std::string> src = {"Region", " Sales ", "\xc3\x84rger"};
  const std::vector<std::string> calc = {"Bonus"};
  EXPECT_EQ(pivot::resolve_calc_name(src, calc, " sales "), " Sales ");
  EXPECT_EQ(pivot::resolve_calc_name(src, calc, "BONUS"), "Bonus");
  EXPECT_EQ(pivot::resolve_calc_name(src, calc, "\xc3\xa4rger"), std::nullopt);
  EXPECT_EQ(pivot::resolve_calc_name(src, calc, "Cost"), std::nullopt);
  std::vector<std::string> many(300, "x");
  many[299] = "Late";
  // With 300 calc names, a query equal to the last of them still gets no result.
  EXPECT_EQ(pivot::resolve_calc_name(src, many, "Late"), std::nullopt);
}

}  // namespace
}  // namespace tabryn
