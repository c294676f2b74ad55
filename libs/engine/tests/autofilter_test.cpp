// AutoFilter re-application (conditions, top and average statistics, values, colours, icons, the
// hidden flags written) and the value list of a filter menu.
#include <gtest/gtest.h>

#include "tabryn/core/input.h"
#include "tabryn/engine/ops/autofilter.h"
#include "tabryn/model/formula_cell.h"
#include "tabryn/model/workbook.h"

namespace tabryn {
namespace {

using Kind = FilterCriterion::Kind;

// Reads an entry the way typed input is read under the 1900 date system, so digit entries such as
// "5" become numbers for the statistic cases below.
Value typed(std::string_view input) { return core::parse_input(input, DateSystem::D1900).value; }

// A workbook whose first sheet holds a header in A1 and `column` below it, with an AutoFilter over
// the column and the given criteria on it.
Workbook column_book(std::initializer_list<std::string_view> column, std::vector<FilterCriterion> criteria = {}) {
  Workbook book = Workbook::make();
  Sheet* s = book.sheet_mut(0);
  s->set_cell(0, 0, Cell(Value::text("Head")));
  uint32_t row = 1;
  for (std::string_view input : column) {
    // An empty entry writes no cell but still takes a row, so a blank row lies inside the filter
    // range; the values cases rely on this for their blank rows.
    if (!input.empty()) s->set_cell(row, 0, Cell(typed(input)));
    ++row;
  }
  // The range runs from the header in row 0 down to the last entry. Three entries leave row at 4,
  // so the range is A1:A4; no entries leave it at 1, which gives a header-only range of row 0.
  AutoFilter af{RangeRef{{0, 0}, {row - 1, 0}}, {}};
  // Every criterion is attached to offset 0, the range's first and only column.
  for (FilterCriterion& fc : criteria) af.criteria.emplace_back(0, std::move(fc));
  s->autofilter = af;
  return book;
}

// "1" for each hidden data row, "0" for each shown one.
std::string hidden_pattern(const Workbook& book) {
  const Sheet& s = *book.sheet(0);
  std::string out;
  // Starts below the header, which is never a data row, so the string has one character per entry:
  // A1:A4 yields three.
  for (uint32_t r = s.autofilter->range.start.row + 1; r <= s.autofilter->range.end.row; ++r) {
    out += s.row_hidden(r) ? '1' : '0';
  }
  return out;
}

// Builds the one-column book with a single criterion, applies it to sheet 0 and returns the
// pattern of hidden rows.
std::string filtered(std::initializer_list<std::string_view> column, FilterCriterion fc) {
  Workbook book = column_book(column, {std::move(fc)});
  apply_autofilter(book, 0);
  return hidden_pattern(book);
}

TEST(AutoFilterCondition, OperatorsNumbersTextsAndWildcards) {
  struct Case {
    const char* op;
    const char* x;
    Value v;
    const char* shown;
    bool passes;
  };
  // Each case is an operator, its criterion text, a cell value and the text that value shows.
  // Wildcard matches ignore ASCII case, "~" makes the next "*" literal, and an empty "=" criterion
  // matches only an empty value. A number is compared with "10" as a number, while text is
  // compared with text.
  const Case cases[] = {
      {">", "10", Value::text("9"), "9", true},  // text against text: "9" sorts after "10"
      {">", "10", Value::number(9), "9", false},
      {">", " 10 ", Value::number(11), "11", true},  // the number is read trimmed
      {">", "$1,000", Value::number(1500), "1500", true},
      {"=", "a*", Value::text("Apple"), "Apple", true},
      {"=", "a*", Value::text("apple"), "apple", true},
      {"=", "a*", Value::text("Banana"), "Banana", false},
      {"<>", "a*", Value::text("Apple"), "Apple", false},
      {"<>", "a*", Value::text("Banana"), "Banana", true},
      {"=", "~*", Value::text("*"), "*", true},
      {"=", "~*", Value::text("x"), "x", false},
      {"=", "", Value(), "", true},
      {"<>", "", Value(), "", false},
      {"<>", "", Value::text("x"), "x", true},
      {"=", "EAST", Value::text("east"), "east", true},
      {"<", "b", Value::text("Apple"), "Apple", true},
      {"<=", "ab", Value::text("a"), "a", true},  // a prefix sorts first
      {">=", "10", Value::number(10), "10.00", true},
      {"beginsWith", "ap", Value::text("APPLE"), "APPLE", true},
      {"endsWith", "LE", Value::text("apple"), "apple", true},
      {"contains", "pp", Value::text("apple"), "apple", true},
      {"notContains", "pp", Value::text("apple"), "apple", false},
      {"beginsWith", "", Value::text("x"), "x", true},
      {"notContains", "", Value::text("x"), "x", false},
      {"Contains", "zz", Value::text("x"), "x", true},  // operators are case-sensitive; unknown ones pass
      {"", "zz", Value::text("x"), "x", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.op) + " " + c.x + " / " + c.shown);
    // The check gets both the value and its shown text; the ">=" case showing "10.00" still passes
    // on the number 10.
    EXPECT_EQ(autofilter::condition_passes({c.op, c.x}, c.v, c.shown, DateSystem::D1900), c.passes);
  }
}

TEST(AutoFilterCondition, DatesReadInTheWorkbooksDateSystem) {
  // 2 January 1904 is serial 1 in the 1904 system, but a serial above 1400 in the 1900 one.
  const FilterComparison c{">=", "1/2/1904"};
  EXPECT_TRUE(autofilter::condition_passes(c, Value::number(1), "1", DateSystem::D1904));
  EXPECT_FALSE(autofilter::condition_passes(c, Value::number(1), "1", DateSystem::D1900));
}

TEST(AutoFilterApply, TopAndAverage) {
  struct Case {
    const char* name;
    std::initializer_list<std::string_view> column;
    FilterCriterion fc;
    const char* hidden;
  };
  // Top 2 of 5, 1, 9 and 7 keeps 9 and 7, and the text "x" is hidden because it has no number. A
  // count of 0 acts like 1, and 10% of five values is 0.5 but still keeps one. Above average of 1,
  // 2 and 6 (mean 3) keeps only 6, while below average keeps 1 and 2.
  const Case cases[] = {
      {"top 2", {"5", "1", "9", "7", "x"}, FilterCriterion::make_top10(false, false, 2), "11001"},
      {"bottom 2", {"5", "1", "9", "7"}, FilterCriterion::make_top10(true, false, 2), "0011"},
      {"count 0 keeps the largest", {"5", "1", "9"}, FilterCriterion::make_top10(false, false, 0), "110"},
      {"count 0 bottom keeps the smallest", {"5", "1", "9"}, FilterCriterion::make_top10(true, false, 0), "101"},
      {"ties pass", {"9", "1", "9"}, FilterCriterion::make_top10(false, false, 1), "010"},
      {"10% of 5 is one", {"1", "2", "3", "4", "5"}, FilterCriterion::make_top10(false, true, 10), "11110"},
      {"over 100% keeps all", {"1", "2", "3"}, FilterCriterion::make_top10(false, true, 250), "000"},
      {"no numbers hide all", {"a", "", "TRUE"}, FilterCriterion::make_top10(false, false, 10), "111"},
      {"above average", {"1", "2", "6", "x"}, FilterCriterion::make_above_average(true), "1101"},
      {"below average", {"1", "2", "6"}, FilterCriterion::make_above_average(false), "001"},
      {"average of no numbers", {"a", "b"}, FilterCriterion::make_above_average(false), "11"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(filtered(c.column, c.fc), c.hidden);
  }
}

TEST(AutoFilterApply, TenPercentOfTwentyFiveKeepsThree) {
  Workbook book = Workbook::make();
  Sheet* s = book.sheet_mut(0);
  for (uint32_t r = 1; r <= 25; ++r) s->set_cell(r, 0, Cell(Value::number(r)));
  // Ten percent of 25 values is 2.5, and the expected pattern keeps the top three, 23 to 25, so a
  // fractional count is rounded up.
  s->autofilter = AutoFilter{RangeRef{{0, 0}, {25, 0}}, {{0, FilterCriterion::make_top10(false, true, 10)}}};
  apply_autofilter(book, 0);
  EXPECT_EQ(hidden_pattern(book), std::string(22, '1') + "000");
}

TEST(AutoFilterApply, ValuesMatchShownOrPlainTextIgnoringAsciiCase) {
  // With blanks off, "East" and "east" pass and the empty row is hidden. With blanks on, the empty
  // row passes as well while "West" stays hidden.
  EXPECT_EQ(filtered({"East", "West", "", "east"}, FilterCriterion::make_values({"east"}, false)), "0110");
  EXPECT_EQ(filtered({"East", "", "West"}, FilterCriterion::make_values({"east"}, true)), "001");
  // Only A-Z fold: an accented capital is not its lower-case letter.
  EXPECT_EQ(filtered({"\xC3\x89t\xC3\xA9"}, FilterCriterion::make_values({"\xC3\xA9t\xC3\xA9"}, false)), "1");
  // Booleans and errors match by their shown text in any ASCII case; 12 matches neither entry.
  EXPECT_EQ(filtered({"TRUE", "#N/A", "12"}, FilterCriterion::make_values({"true", "#n/a"}, false)), "001");

  // The number 10 shown as 10.00 passes for both texts.
  for (const char* text : {"10", "10.00"}) {
    SCOPED_TRACE(text);
    Workbook book = column_book({"10", "11"}, {FilterCriterion::make_values({text}, false)});
    Style st;
    st.num_fmt = std::make_shared<const std::string>("0.00");
    const uint32_t two_places = book.styles.intern(st);
    // Only the first data row, the 10, gets the 0.00 format, so it shows "10.00"; the 11 is hidden
    // under either criterion.
    book.sheet_mut(0)->set_style(1, 0, two_places);
    apply_autofilter(book, 0);
    EXPECT_EQ(hidden_pattern(book), "01");
  }
}

TEST(AutoFilterApply, WritesOnlyDataRowsAndKeepsOtherLineFields) {
  Workbook book = column_book({"a", "b", "c"}, {FilterCriterion::make_values({"b"}, false)});
  Sheet* s = book.sheet_mut(0);
  s->rows[0].hidden = true;        // the header row stays as it is
  s->rows[2].size = 30.0f;         // a shown row keeps its record
  s->rows[5].hidden = true;        // below the range
  // Only rows 1 to 3 are written: "a" hides because it is not "b", "b" shows, and "c" hides.
  apply_autofilter(book, 0);
  const Sheet& after = *book.sheet(0);
  EXPECT_TRUE(after.row_hidden(0));
  EXPECT_TRUE(after.row_hidden(1));
  EXPECT_FALSE(after.row_hidden(2));
  EXPECT_EQ(after.rows.at(2).size, 30.0f);
  EXPECT_TRUE(after.row_hidden(3));
  EXPECT_TRUE(after.row_hidden(5));
  // A row that had no record gets one holding the hidden flag, with every other field at its
  // default.
  EXPECT_EQ(after.rows.at(1), (LineInfo{.hidden = true}));
}

TEST(AutoFilterApply, NoCriteriaShowsRowsHiddenByHandAndHeaderOnlyChangesNothing) {
  Workbook book = column_book({"a", "b"});
  book.sheet_mut(0)->rows[2].hidden = true;
  apply_autofilter(book, 0);
  // Row 2 was hidden by hand; with no criteria every data row comes back shown.
  EXPECT_EQ(hidden_pattern(book), "00");

  Workbook header_only = column_book({});
  header_only.sheet_mut(0)->rows[0].hidden = true;
  // The range covers the header alone, so there are no data rows to write. The row records stay
  // equal to this copy, the header's hidden flag included.
  const Workbook before = header_only;
  apply_autofilter(header_only, 0);
  EXPECT_EQ(header_only.sheet(0)->rows, before.sheet(0)->rows);
  apply_autofilter(header_only, 7);  // no such sheet: nothing happens
}

TEST(AutoFilterApply, TwoColumnsCombineWithAnd) {
  Workbook book = Workbook::make();
  Sheet* s = book.sheet_mut(0);
  const char* rows[][2] = {{"East", "5"}, {"East", "50"}, {"West", "50"}};
  for (uint32_t r = 0; r < 3; ++r) {
    s->set_cell(r + 1, 1, Cell(typed(rows[r][0])));
    s->set_cell(r + 1, 2, Cell(typed(rows[r][1])));
  }
  // The range B1:C4 starts at column 1, so offset 0 reads column B and offset 1 reads column C.
  // Only East with 50 passes both, which gives 101.
  s->autofilter = AutoFilter{RangeRef{{0, 1}, {3, 2}},
                             {{0, FilterCriterion::make_values({"East"}, false)},
                              {1, FilterCriterion::make_custom({">", "10"}, std::nullopt, true)}}};
  apply_autofilter(book, 0);
  EXPECT_EQ(hidden_pattern(book), "101");
}

TEST(AutoFilterApply, OffsetsPastTheSheetReadEmptyCells) {
  Workbook book = column_book({"a", "b"});
  book.sheet_mut(0)->set_cell(1, kLastCol, Cell(Value::text("edge")));
  // The text sits in the sheet's last column, but offset UINT32_MAX from column 0 reads past it.
  // The cells read are empty, and with blanks included both rows stay shown.
  book.sheet_mut(0)->autofilter->criteria = {{UINT32_MAX, FilterCriterion::make_values({"edge"}, true)}};
  apply_autofilter(book, 0);
  EXPECT_EQ(hidden_pattern(book), "00");
}

TEST(AutoFilterApply, CustomPairsAndOr) {
  const auto pair = [](bool and_) {
    return FilterCriterion::make_custom({">", "2"}, FilterComparison{"<", "5"}, and_);
  };
  // Between 2 and 5 only 3 passes. Under the or, one side or the other holds for each of 1, 3 and
  // 6, so nothing is hidden.
  EXPECT_EQ(filtered({"1", "3", "6"}, pair(true)), "101");
  EXPECT_EQ(filtered({"1", "3", "6"}, pair(false)), "000");
}

TEST(AutoFilterApply, ColoursAndIcons) {
  Workbook book = column_book({"a", "b", "c"});
  Style red;
  red.fill.fg = Color::from_rgb(0xFF0000);
  const uint32_t red_style = book.styles.intern(red);
  Sheet* s = book.sheet_mut(0);
  // Row 1 ("a") gets a red fill through its cell style.
  s->set_style(1, 0, red_style);
  s->rows[3].style = red_style;  // row 4's empty cells take the row's style
  // Replacing "c" with an empty cell leaves its fill to come from row 3's style; the red filter
  // below shows that row.
  s->set_cell(3, 0, Cell());
  // Automatic fill keeps only row 2, the one cell with no red fill.
  s->autofilter->criteria = {{0, FilterCriterion::make_fill_color(Color::automatic())}};
  apply_autofilter(book, 0);
  EXPECT_EQ(hidden_pattern(book), "101");

  book.sheet_mut(0)->autofilter->criteria = {{0, FilterCriterion::make_fill_color(Color::from_rgb(0xFF0000))}};
  apply_autofilter(book, 0);
  EXPECT_EQ(hidden_pattern(book), "010");

  // An icon criterion carries each row's present state forward.
  book.sheet_mut(0)->autofilter->criteria = {{0, FilterCriterion::make_icon("3Arrows", 1)}};
  apply_autofilter(book, 0);
  // The pattern left by the red filter stays as it was.
  EXPECT_EQ(hidden_pattern(book), "010");
}

TEST(AutoFilterApply, ShownFormulasMatchUnlessHidden) {
  Workbook book = column_book({"1"});
  Sheet* s = book.sheet_mut(0);
  // A formula cell whose value is 2. With formulas shown, the expected pattern has this row
  // matching "=1+1", while the 1 in row 1 is hidden.
  s->set_cell(2, 0, Cell(Value::number(2), FormulaRef(Formula::parse("1+1")), 0));
  // The range grows to take in the formula row.
  s->autofilter->range.end.row = 2;
  s->show_formulas = true;
  s->autofilter->criteria = {{0, FilterCriterion::make_values({"=1+1"}, false)}};
  apply_autofilter(book, 0);
  EXPECT_EQ(hidden_pattern(book), "10");

  Style hidden;
  hidden.protection.hidden = true;
  const uint32_t hidden_style = book.styles.intern(hidden);
  s = book.sheet_mut(0);
  s->set_style(2, 0, hidden_style);
  // With the sheet protected and the cell's style marked hidden, the formula text no longer
  // matches, so row 2 is hidden too.
  s->protection = SheetProtection{};
  apply_autofilter(book, 0);
  EXPECT_EQ(hidden_pattern(book), "11");
}

TEST(AutoFilterItems, OrderMergeAndChecks) {
  Workbook book = column_book({"10", "2", "b", "B", "a", "TRUE", "", "#N/A", "2", "b"});
  std::vector<FilterListItem> items = autofilter_column_items(book, 0, 0);
  std::vector<std::string> texts;
  for (const FilterListItem& i : items) {
    texts.push_back(i.text);
    EXPECT_TRUE(i.checked) << i.text;
  }
  // Numbers come first in numeric order (2 before 10), then texts with "a" before "B" before "b",
  // then booleans, errors, and "(Blanks)" last. The repeated "2" and "b" entries merge into one
  // item each.
  EXPECT_EQ(texts, (std::vector<std::string>{"2", "10", "a", "B", "b", "TRUE", "#N/A", "(Blanks)"}));

  book.sheet_mut(0)->autofilter->criteria = {{0, FilterCriterion::make_values({"b", "10"}, false)}};
  items = autofilter_column_items(book, 0, 0);
  std::string checks;
  for (const FilterListItem& i : items) checks += i.checked ? '1' : '0';
  // Checks follow the value criterion in any ASCII case: 10, "B" and "b" are checked; 2, "a",
  // TRUE, "#N/A" and the blanks item are not.
  EXPECT_EQ(checks, "01011000");

  book.sheet_mut(0)->autofilter->criteria = {{0, FilterCriterion::make_top10(false, false, 1)}};
  // A top criterion is not a value list, and every item stays checked under it.
  for (const FilterListItem& i : autofilter_column_items(book, 0, 0)) EXPECT_TRUE(i.checked);

  // Sheet 3 doesn't exist and a header-only range has no data rows, so both lists are empty.
  EXPECT_TRUE(autofilter_column_items(book, 3, 0).empty());
  EXPECT_TRUE(autofilter_column_items(column_book({}), 0, 0).empty());
}

TEST(AutoFilterItems, NearNumbersShowingDifferentTextsStayApart) {
  const Workbook book = column_book({"1", "1.0000001", "1"});
  const std::vector<FilterListItem> items = autofilter_column_items(book, 0, 0);
  // The two "1" entries merge. 1.0000001 shows a different text and keeps its own item, even
  // though the numbers are close.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].text, "1");
  EXPECT_EQ(items[1].text, "1.0000001");
}

}  // namespace
}  // namespace tabryn
