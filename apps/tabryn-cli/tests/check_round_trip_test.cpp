/*
 * Tests the workbook comparison used by the round-trip check. round_trip compares a workbook with
 * what is read back from its xlsx bytes and returns 14 categories, the last being "package".
 * compare_workbooks compares two in-memory workbooks over the other 13 categories. Each category
 * counts every difference and keeps up to max_report example lines. The helper below reduces
 * results to the categories that differ, so expectations only list what changed.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "check/round_trip.h"
#include "check_fixtures.h"
#include "debug_form.h"

using namespace tabryn;
using namespace tabryn::check;
using namespace tabryn::check::testing;

namespace {

// Category name -> example lines of the categories with differences.
std::map<std::string, std::vector<std::string>> differing(const std::vector<CategoryDiff>& cats) {
  // A category with differences but a cap of zero still appears, with an empty list.
  std::map<std::string, std::vector<std::string>> out;
  for (const auto& c : cats)
    if (c.diffs > 0) out[c.name] = c.examples;
  return out;
}

using Lines = std::map<std::string, std::vector<std::string>>;

// Both sides start from this same one-cell workbook, so only the changes made by a case's setup
// can differ.
Workbook two_books_base() {
  Workbook b = Workbook::make();
  b.sheet_mut(0)->set_cell(0, 0, Cell(Value::number(1)));
  return b;
}

// Every format shares range A1:B2 and an empty style, so cases differ only in priority and
// formula.
CondFormat cond_format(uint32_t priority, std::string formula) {
  CondFormat c;
  c.ranges = {*RangeRef::parse("A1:B2")};
  c.rule = CfRule::Expression{std::move(formula), Style{}};
  c.priority = priority;
  return c;
}

}  // namespace

TEST(CheckRoundTrip, UnchangedWorkbookGivesFourteenEqualCategories) {
  Workbook book = Workbook::make();
  Sheet* s = book.sheet_mut(0);
  s->set_cell(0, 0, Cell(Value::number(3)));
  s->set_cell(1, 0, Cell(Value::text("abc")));
  s->set_cell(2, 0, formula_cell("=A1*2", Value::number(6)));
  book.names.push_back(DefinedName{"Rate", std::nullopt, "0.2", "", false});
  // Covers a value, a text, a formula with a cached result and a defined name. An unchanged round
  // trip must report no error and no differing category.
  const RoundTripResult r = round_trip(book, xlsx_of(book), 20);
  EXPECT_FALSE(r.error);
  ASSERT_EQ(r.categories.size(), 14u);
  std::vector<std::string> names;
  for (const auto& c : r.categories) names.push_back(c.name);
  EXPECT_EQ(names, (std::vector<std::string>{"sheets", "values", "formulas", "numFmts", "merges", "names", "tables",
                                             "condFormats", "validations", "charts", "comments", "hyperlinks",
                                             "pivots", "package"}));
  EXPECT_EQ(differing(r.categories), Lines{});
}

TEST(CheckRoundTrip, Categories) {
  struct Case {
    const char* what;
    std::function<void(Workbook&, Workbook&)> setup;
    Lines lines;
    size_t max_report = 20;
  };
  // Lines name cells by the first workbook's sheet names. Sheets are paired by position, so a
  // renamed sheet's contents are still compared. A sheet missing from the second workbook has its
  // cells skipped: Third's A1 is not reported.
  const std::vector<Case> cases = {
      {"renamed sheet, contents still compared",
       [](Workbook&, Workbook& b) {
         b.sheet_mut(0)->name = "Other";
         b.sheet_mut(0)->set_cell(0, 0, Cell(Value::number(4)));
       },
       {{"sheets", {"[\"Sheet1\"] \u2192 [\"Other\"]"}}, {"values", {"Sheet1!A1: 1 \u2192 4"}}}},
      {"a lost sheet",
       [](Workbook& a, Workbook& b) {
         a.push_sheet(Sheet::make("Q1 Data"));
         a.push_sheet(Sheet::make("Third"));
         b.push_sheet(Sheet::make("Q1 Data"));
         a.sheet_mut(2)->set_cell(0, 0, Cell(Value::number(1)));
         a.sheet_mut(1)->set_cell(1, 1, Cell(Value::text("x")));
       },
       {{"sheets", {"[\"Sheet1\", \"Q1 Data\", \"Third\"] \u2192 [\"Sheet1\", \"Q1 Data\"]"}},
        {"values", {"'Q1 Data'!B2: \"x\" \u2192 (blank)"}}}},
      {"style-only cell lost: only a differing format counts",
       [](Workbook& a, Workbook&) {
         // A5 gets a percent format with no value, so losing it shows only under numFmts. A6 uses
         // style 0 and matches a blank cell, so it is no difference.
         Style pct = a.styles.style(0);
         pct.num_fmt = std::make_shared<const std::string>("0%");
         const uint32_t index = a.styles.intern(pct);
         a.sheet_mut(0)->set_cell(4, 0, Cell(Value(), index));
         a.sheet_mut(0)->set_cell(5, 0, Cell(Value(), 0));
       },
       {{"numFmts", {"Sheet1!A5: 0% \u2192 General"}}}},
      {"errors folded, NaN never equal",
       [](Workbook& a, Workbook& b) {
         // Per the expectation, Spill against a Value error and Circ against 0 are equal, while
         // NaN never equals NaN.
         a.sheet_mut(0)->set_cell(1, 0, Cell(Value::error(CellError::Spill)));
         b.sheet_mut(0)->set_cell(1, 0, Cell(Value::error(CellError::Value)));
         a.sheet_mut(0)->set_cell(2, 0, Cell(Value::error(CellError::Circ)));
         b.sheet_mut(0)->set_cell(2, 0, Cell(Value::number(0)));
         a.sheet_mut(0)->set_cell(3, 0, Cell(Value::number(std::nan(""))));
         b.sheet_mut(0)->set_cell(3, 0, Cell(Value::number(std::nan(""))));
       },
       {{"values", {"Sheet1!A4: NaN \u2192 NaN"}}}},
      {"formula texts",
       [](Workbook& a, Workbook& b) {
         a.sheet_mut(0)->set_cell(1, 0, formula_cell("=1+1", Value::number(2)));
         b.sheet_mut(0)->set_cell(1, 0, Cell(Value::number(2)));
         // Cells are reported row by row, so B1 comes before A2. An array formula is shown in
         // braces, and a lost formula shows an empty right side.
         Formula arr = Formula::parse("=TRANSPOSE(A1:A2)");
         arr.array = RangeRef::parse("B1:C1");
         a.sheet_mut(0)->set_cell(0, 1, Cell(Value::number(1), FormulaRef(std::move(arr)), 0));
         b.sheet_mut(0)->set_cell(0, 1, formula_cell("=TRANSPOSE(A1:A2)", Value::number(1)));
       },
       {{"formulas", {"Sheet1!B1: {=TRANSPOSE(A1:A2)} \u2192 =TRANSPOSE(A1:A2)", "Sheet1!A2: =1+1 \u2192 "}}}},
      {"merges as sets",
       [](Workbook& a, Workbook& b) {
         // Merges compare as sets, with lost ranges listed before gained ones. Whole-column and
         // whole-row ranges count like any other range.
         a.sheet_mut(0)->merges = {*RangeRef::parse("A1:B2"), *RangeRef::parse("D1:E1"), *RangeRef::parse("A:C")};
         b.sheet_mut(0)->merges = {*RangeRef::parse("D1:E1"), *RangeRef::parse("A:C"), *RangeRef::parse("3:4")};
       },
       {{"merges", {"Sheet1: lost A1:B2", "Sheet1: gained 3:4"}}}},
      {"conditional formats by priority, one difference per sheet",
       [](Workbook& a, Workbook& b) {
         // After ordering by priority, both sides begin with A1>2, and the first differing pair is
         // A1>3 against A1>4. The priority-2 pair also differs, but only one line per sheet is
         // kept.
         a.sheet_mut(0)->cond_formats = {cond_format(2, "A1>1"), cond_format(1, "A1>2"), cond_format(1, "A1>3")};
         b.sheet_mut(0)->cond_formats = {cond_format(1, "A1>2"), cond_format(1, "A1>4"), cond_format(2, "A1>9")};
       },
       {{"condFormats",
         {"Sheet1: [RangeRef { start: CellRef { row: 0, col: 0 }, end: CellRef { row: 1, col: 1 } }] "
          "Expression { formula: \"A1>3\", style: " +
          cli::debug::form(Style{}) + " } stopIfTrue=false \u2192 [RangeRef { start: CellRef { row: 0, col: 0 }, "
          "end: CellRef { row: 1, col: 1 } }] Expression { formula: \"A1>4\", style: " +
          cli::debug::form(Style{}) + " } stopIfTrue=false"}}}},
      {"conditional format counts",
       [](Workbook& a, Workbook& b) {
         a.sheet_mut(0)->cond_formats = {cond_format(1, "A1>1"), cond_format(2, "A1>2")};
         b.sheet_mut(0)->cond_formats = {cond_format(1, "A1>1")};
       },
       {{"condFormats", {"Sheet1: 2 \u2192 1"}}}},
      {"counted objects",
       [](Workbook& a, Workbook&) {
         Sheet* s = a.sheet_mut(0);
         s->validations.resize(2);
         s->comments[CellRef{0, 0}] = Comment{};
         s->hyperlinks[CellRef{0, 0}] = Hyperlink{};
         s->pivots.resize(1);
       },
       {{"validations", {"Sheet1: 2 \u2192 0"}},
        {"comments", {"Sheet1: 1 \u2192 0"}},
        {"hyperlinks", {"Sheet1: 1 \u2192 0"}},
        {"pivots", {"Sheet1: 1 \u2192 0"}}}},
      {"charts and tables",
       [](Workbook& a, Workbook& b) {
         Chart c;
         c.kind = ChartKind::Pie;
         c.series.resize(2);
         a.sheet_mut(0)->charts.push_back(c);
         c.kind = ChartKind::Line;
         b.sheet_mut(0)->charts.push_back(c);
         Table t;
         t.name = "Sales";
         t.range = *RangeRef::parse("A1:B5");
         t.columns.resize(2);
         t.columns[0].name = "Region";
         t.columns[1].name = "Amount";
         a.sheet_mut(0)->tables.push_back(t);
       },
       {{"charts", {"Sheet1: [\"Pie (2 series)\"] \u2192 [\"Line (2 series)\"]"}},
        {"tables", {"Sheet1: lost Sales A1:B5 [Region, Amount]"}}}},
      {"names, scoped past the last sheet",
       [](Workbook& a, Workbook& b) {
         // Far's scope index 7 is past the last sheet, so it shows as '?'. Rate moving from
         // workbook scope to Sheet1 counts as one lost and one gained name. Its comment and hidden
         // flag do not appear in the lines.
         a.names.push_back(DefinedName{"Rate", std::nullopt, "0.2", "", false});
         a.names.push_back(DefinedName{"Far", size_t{7}, "1", "", false});
         b.names.push_back(DefinedName{"Rate", size_t{0}, "0.2", "hidden comment", true});
       },
       {{"names", {"workbook: lost '?'!Far=1", "workbook: lost Rate=0.2", "workbook: gained Sheet1!Rate=0.2"}}}},
      {"every difference counted, the first kept",
       [](Workbook& a, Workbook&) {
         // Five differences with a cap of 2 must count all five but keep only the first two lines.
         // cats[1] is the values category.
         for (uint32_t r = 1; r <= 5; ++r) a.sheet_mut(0)->set_cell(r, 0, Cell(Value::number(r)));
       },
       {{"values", {"Sheet1!A2: 1 \u2192 (blank)", "Sheet1!A3: 2 \u2192 (blank)"}}},
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Workbook a = two_books_base();
    Workbook b = two_books_base();
    c.setup(a, b);
    const auto cats = compare_workbooks(a, b, c.max_report);
    // compare_workbooks never adds the package category, so it returns 13 categories against
    // round_trip's 14.
    ASSERT_EQ(cats.size(), 13u);
    EXPECT_EQ(differing(cats), c.lines);
    if (c.max_report == 2) {
      EXPECT_EQ(cats[1].diffs, 5u);
    }
  }
}
