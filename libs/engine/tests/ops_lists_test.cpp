// Cell and index lists, data and forecast helpers, scenarios and the list transformations.
#include <gtest/gtest.h>

#include <cmath>

#include "tabryn/engine/ops/cell_lists.h"
#include "tabryn/engine/ops/data_ops.h"
#include "tabryn/engine/ops/list_transforms.h"
#include "tabryn/model/formula_cell.h"
#include "tabryn/model/sheet.h"

namespace tabryn {
namespace {

// Covers list-building helpers for charts, the solver, analysis input, forecasts, print ranges,
// outlines, scenarios, slicers and spelling suggestions. Most cases pass small literal inputs and
// compare the whole output. rr and cr parse A1 text into a range or its top-left cell and assume
// the text parses.
RangeRef rr(std::string_view a1) { return *RangeRef::parse(a1); }
CellRef cr(std::string_view a1) { return rr(a1).start; }

TEST(OpsCellLists, SeriesAndSolverCells) {
  // No index means all three series, while a given index selects just that one.
  EXPECT_EQ(chart::target_series(3, std::nullopt), (std::vector<size_t>{0, 1, 2}));
  EXPECT_EQ(chart::target_series(3, 1), (std::vector<size_t>{1}));

  std::vector<CellRef> vars = *solver::cells_of_range(rr("B2:C3"));
  auto one = *solver::cells_of_range(rr("B2"));
  vars.insert(vars.end(), one.begin(), one.end());
  // Ranges expand row by row. Dedup keeps the first occurrence of each cell, in the original
  // order.
  EXPECT_EQ(vars, (std::vector<CellRef>{cr("B2"), cr("C2"), cr("B3"), cr("C3"), cr("B2")}));
  EXPECT_EQ(solver::dedup_cells(vars), (std::vector<CellRef>{cr("B2"), cr("C2"), cr("B3"), cr("C3")}));
  EXPECT_FALSE(solver::cells_of_range(rr("A:Z")).has_value());  // far too many cells
  EXPECT_EQ(solver::cells_of_range(rr("XFD1048576"))->size(), 1u);
}

TEST(OpsCellLists, AnalysisNumbers) {
  const std::vector<std::vector<Value>> ok = {{Value::number(1), Value::number(2)}, {Value::number(3)}};
  auto r = analysis::numbers_of_columns(ok);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, (std::vector<std::vector<double>>{{1, 2}, {3}}));
  // An empty value counts as non-numeric, so a single gap fails the whole input.
  const std::vector<std::vector<Value>> gap = {{Value::number(1)}, {Value::number(1), Value()}};
  auto e = analysis::numbers_of_columns(gap);
  ASSERT_FALSE(e.has_value());
  EXPECT_EQ(e.error(), CmdError::message("Input range contains non-numeric data."));
}

TEST(OpsCellLists, TimelinePoints) {
  const forecast::Timeline numeric{forecast::Timeline::Kind::Numeric, 10, 5, 1, 3};  // 10, 15, 20, 25
  // Starting from 1 gives the steps after the last index, 30 and 35. Passing 3 instead yields an
  // empty list.
  EXPECT_EQ(forecast::timeline_points(numeric, 1, 2), (std::vector<double>{30, 35}));
  EXPECT_EQ(forecast::timeline_points(numeric, 3, 2), std::vector<double>{});

  // Monthly from 31 January 2024 (serial 45322), last point 31 March 2024 (index 2).
  const forecast::Timeline monthly{forecast::Timeline::Kind::Monthly, 45322, 0, 1, 2};
  auto pts = forecast::timeline_points(monthly, 1, 2);
  ASSERT_TRUE(pts.has_value());
  // Months are counted from the start date, so the day clamps to 30 in April and returns to 31 in
  // May.
  EXPECT_EQ(*pts, (std::vector<double>{45412, 45443}));  // 30 April, 31 May 2024

  // 31 October 9999, monthly: the third step runs past the last date.
  const double oct9999 = 2958404;
  const forecast::Timeline late{forecast::Timeline::Kind::Monthly, oct9999, 0, 1, 0};
  EXPECT_EQ(late.point_at(1), 2958434);  // 30 November 9999
  EXPECT_EQ(late.point_at(2), 2958465);  // 31 December 9999
  // A step past the last supported date gives no point, and one such point makes timeline_points
  // fail as a whole.
  EXPECT_EQ(late.point_at(3), std::nullopt);
  EXPECT_FALSE(forecast::timeline_points(late, 1, 3).has_value());
  // Two steps of 1e308 overflow a double, which also gives no point.
  const forecast::Timeline huge{forecast::Timeline::Kind::Numeric, 0, 1e308, 1, 0};
  EXPECT_EQ(huge.point_at(2), std::nullopt);
}

TEST(OpsCellLists, SpillCellsInPrintedRange) {
  std::map<CellRef, Value> spills;
  for (uint32_t r = 1; r < 20; ++r) spills[{r, 0}] = Value::number(r);
  spills[{3, 5}] = Value::number(1);
  std::vector<CellRef> cells = {cr("B1")};
  // Spill cells inside the range are appended after the existing entry. Rows 2 to 10 of column A
  // qualify, while F4 and the rows past 10 do not, giving 1 + 9 = 10.
  print::spill_cells_in_range(spills, rr("A1:C10"), cells);
  ASSERT_EQ(cells.size(), 10u);
  EXPECT_EQ(cells[1], cr("A2"));
  EXPECT_EQ(cells.back(), cr("A10"));
}

TEST(OpsDataOps, OutlineTests) {
  struct Case {
    uint32_t start, end, lo, hi;
    bool holds, summarised;
  } cases[] = {
      {3, 7, 4, 6, true, false},
      {3, 7, 8, 8, false, true},
      {3, 7, 9, 12, false, false},
      {0, UINT32_MAX, UINT32_MAX, UINT32_MAX, true, true},
      {0, UINT32_MAX, 0, 0, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.start << ".." << c.end << " / " << c.lo << ".." << c.hi);
    EXPECT_EQ(outline::group_holds_lines(c.start, c.end, c.lo, c.hi), c.holds);
    EXPECT_EQ(outline::group_summarised_by_lines(c.start, c.end, c.lo, c.hi), c.summarised);
  }
}

TEST(OpsDataOps, ForecastRowFormulas) {
  Sheet sheet = Sheet::make("Forecast");
  sheet.set_cell(25, 3, Cell(Value::text("keep")));
  // Formulas go into row 26, index 25. The point formula lands in column C, references A26 and
  // gets style 4.
  forecast::RowFormulas f{26, "$B$2:$B$25", "$A$2:$A$25", "1,1,1", std::nullopt, 4};
  // Without a confidence level only one formula is written, and the text in D26 is left alone.
  EXPECT_EQ(forecast::write_row_formulas(sheet, f), 1u);
  const Cell* c = sheet.cells.get(25, 2);
  ASSERT_TRUE(c && c->formula);
  EXPECT_EQ(c->formula->text, "FORECAST.ETS(A26,$B$2:$B$25,$A$2:$A$25,1,1,1)");
  EXPECT_EQ(c->style, 4u);
  EXPECT_EQ(sheet.cells.get(25, 3)->value.as_text(), "keep");

  f.confidence = 0.95;
  // With a confidence level, columns D and E get lower and upper bounds built from CONFINT,
  // overwriting D26.
  EXPECT_EQ(forecast::write_row_formulas(sheet, f), 3u);
  EXPECT_EQ(sheet.cells.get(25, 3)->formula->text,
            "C26-FORECAST.ETS.CONFINT(A26,$B$2:$B$25,$A$2:$A$25,0.95,1,1,1)");
  EXPECT_EQ(sheet.cells.get(25, 4)->formula->text,
            "C26+FORECAST.ETS.CONFINT(A26,$B$2:$B$25,$A$2:$A$25,0.95,1,1,1)");
}

TEST(OpsDataOps, Scenarios) {
  Scenario best{"Best", "Sheet1", "B2:B4", {Value::number(1.5), Value::text("a\"b"), Value::boolean(true), Value()},
                std::nullopt};
  // Quotes are escaped, an empty value becomes null, and a missing comment is written as an empty
  // string.
  EXPECT_EQ(scenario::to_json_text(best),
            R"({"name":"Best","sheet":"Sheet1","changing":"B2:B4","values":[1.5,"a\"b",true,null],"comment":""})");
  const std::vector<Scenario> list = {best, Scenario{"Worst", "Sheet1", "B2", {}, "c"},
                                      Scenario{"Best", "Sheet2", "B2", {}, std::nullopt}};
  // Names and sheets match case-insensitively, and the index of the first match is returned.
  EXPECT_EQ(scenario::find_by_name_and_sheet(list, "best", "sheet1"), 0u);
  EXPECT_EQ(scenario::find_by_name_and_sheet(list, "best", "SHEET2"), 2u);
  EXPECT_EQ(scenario::find_by_name_and_sheet(list, "Best", "Sheet3"), std::nullopt);
  EXPECT_EQ(scenario::of_sheet(list, "SHEET1").size(), 2u);
  EXPECT_TRUE(scenario::of_sheet(list, "Other").empty());
}

TEST(OpsListTransforms, SlicerButtons) {
  Slicer s;
  // With no selection list, every item shows as selected. An empty list selects none, and matching
  // ignores case but not a trailing space.
  auto all = slicer::mark_selected_items({"East", "West"}, s);
  EXPECT_TRUE(all[0].second && all[1].second);
  s.selected = std::vector<std::string>{"east"};
  auto some = slicer::mark_selected_items({"East", "East ", "West"}, s);
  EXPECT_EQ(some, (std::vector<std::pair<std::string, bool>>{{"East", true}, {"East ", false}, {"West", false}}));
  s.selected = std::vector<std::string>{};
  EXPECT_FALSE(slicer::mark_selected_items({"East"}, s)[0].second);
}

TEST(OpsListTransforms, SpellingCapitals) {
  // Only the first character is uppercased, which can change the string's byte length. Empty and
  // digit-led strings pass through unchanged, and false leaves the list as it is.
  EXPECT_EQ(spelling::capitalize_suggestions({"the", "", "\xc3\x9f" "e", "\xc3\xa9t\xc3\xa9", "1st"}, true),
            (std::vector<std::string>{"The", "", "SSe", "\xc3\x89t\xc3\xa9", "1st"}));
  EXPECT_EQ(spelling::capitalize_suggestions({"the"}, false), std::vector<std::string>{"the"});
}

TEST(OpsListTransforms, AnalysisColumns) {
  std::vector<analysis::InputColumn> cols = {{"A", {Value::number(1), Value(), Value::number(3)}}};
  // Skipping blanks drops empty values, while not skipping makes a blank fail. Numeric-looking
  // text fails either way, and only the non-skipping call reports the message.
  auto skip = analysis::columns_to_numbers(cols, true);
  ASSERT_TRUE(skip.has_value());
  EXPECT_EQ((*skip)[0], (analysis::NumberColumn{"A", {1, 3}}));
  EXPECT_FALSE(analysis::columns_to_numbers(cols, false).has_value());
  std::vector<analysis::InputColumn> text = {{"B", {Value::text("4")}}};
  EXPECT_FALSE(analysis::columns_to_numbers(text, true).has_value());
  auto err = analysis::columns_to_numbers(text, false);
  ASSERT_FALSE(err.has_value());
  EXPECT_EQ(err.error(), CmdError::message("Input range contains non-numeric data."));
}

TEST(OpsListTransforms, SimplexRows) {
  using solver::Relation;
  const double nan = std::nan("");
  auto rows = solver::normalise_rows({{{1, -2}, Relation::LessEqual, -5},
                                      {{0, 1}, Relation::Equal, -3},
                                      {{1}, Relation::GreaterEqual, 0},
                                      {{4}, Relation::LessEqual, nan},
                                      {{2}, Relation::GreaterEqual, -1}});
  // A row with a negative right-hand side is negated and its inequality flipped, so x - 2y <= -5
  // becomes -x + 2y >= 5. Equalities stay equalities, and a zero coefficient becomes negative
  // zero.
  EXPECT_EQ(rows[0], (solver::ConstraintRow{{-1, 2}, Relation::GreaterEqual, 5}));
  EXPECT_TRUE(std::signbit(rows[1].coefficients[0]));
  EXPECT_EQ(rows[1].relation, Relation::Equal);
  EXPECT_EQ(rows[1].rhs, 3);
  EXPECT_EQ(rows[2], (solver::ConstraintRow{{1}, Relation::GreaterEqual, 0}));
  // A NaN right-hand side is not negative, so that row keeps its relation.
  EXPECT_TRUE(std::isnan(rows[3].rhs));
  EXPECT_EQ(rows[3].relation, Relation::LessEqual);
  EXPECT_EQ(rows[4], (solver::ConstraintRow{{-2}, Relation::LessEqual, 1}));
}

}  // namespace
}  // namespace tabryn
