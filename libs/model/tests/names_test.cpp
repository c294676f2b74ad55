/*
 * Tests LAMBDA detection for defined names, table column lookup and data rows, and equality of
 * filter criteria.
 */
#include "tabryn/model/names.h"

#include <gtest/gtest.h>

namespace tabryn {
namespace {

TEST(Names, IsLambda) {
  struct Case {
    const char* formula;
    bool lambda;
  };
  // A formula counts as LAMBDA with up to two leading signs, spaces after the signs or before the
  // keyword, and the keyword in any case. The bracket must follow the keyword at once, and a space
  // before the sign rules it out.
  const Case cases[] = {
      {"LAMBDA(x,x+1)", true},  {"=lambda(x, x)", true}, {"==Lambda(y,y)", true},
      {"= LAMBDA(x,x)", true},  {" LAMBDA(x,x)", true},  {"LAMBDA (x,x)", false},
      {"LAMBDA", false},        {" =LAMBDA(x,x)", false}, {"SUM(A1)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formula);
    DefinedName n{"F", std::nullopt, c.formula, "", false};
    EXPECT_EQ(n.is_lambda(), c.lambda);
  }
}

TEST(Names, TableColumnsFoldOnlyAsciiLetters) {
  Table t;
  t.range = {{0, 0}, {4, 2}};
  t.columns = {{"Qty", TotalsFunc::None, {}, {}, {}, {}},
               {"\xC3\x89t\xC3\xA9", TotalsFunc::Sum, {}, {}, {}, {}},  // Été
               {"qty", TotalsFunc::None, {}, {}, {}, {}}};
  // Lookup folds only ASCII letters and needs the whole name, so Qty wins over the later qty and a
  // prefix finds nothing.
  EXPECT_EQ(t.find_column("QTY"), 0u);
  EXPECT_EQ(t.find_column("\xC3\x89T\xC3\xA9"), 1u);
  EXPECT_FALSE(t.find_column("\xC3\xA9t\xC3\xA9"));  // é is not folded onto É
  EXPECT_FALSE(t.find_column("Qt"));
}

TEST(Names, TableDataRows) {
  Table t;
  t.range = {{3, 0}, {4, 1}};
  t.header_row = false;
  t.totals_row = false;
  // Rows 3 and 4 are all data when there is no header or totals row; with both, those two rows are
  // used up and no data range remains.
  EXPECT_EQ(t.data_rows(), (std::pair<uint32_t, uint32_t>{3, 4}));
  t.header_row = true;
  t.totals_row = true;
  EXPECT_FALSE(t.data_rows());
}

TEST(Names, FilterCriteria) {
  // A Custom criterion without a second comparison ignores the join.
  auto one_and = FilterCriterion::make_custom({">", "5"}, std::nullopt, true);
  auto one_or = FilterCriterion::make_custom({">", "5"}, std::nullopt, false);
  EXPECT_EQ(one_and, one_or);
  auto two_and = FilterCriterion::make_custom({">", "5"}, FilterComparison{"<", "9"}, true);
  auto two_or = FilterCriterion::make_custom({">", "5"}, FilterComparison{"<", "9"}, false);
  EXPECT_NE(two_and, two_or);
  // Entries for the same offset are kept in the order given.
  AutoFilter f{{{0, 0}, {9, 3}}, {}};
  f.criteria.push_back({1, FilterCriterion::make_values({"a"}, false)});
  f.criteria.push_back({1, FilterCriterion::make_above_average(true)});
  AutoFilter copy = f;
  ASSERT_EQ(copy.criteria.size(), 2u);
  EXPECT_EQ(copy.criteria[1].second.kind, FilterCriterion::Kind::AboveAverage);
  EXPECT_EQ(copy, f);
}

}  // namespace
}  // namespace tabryn
