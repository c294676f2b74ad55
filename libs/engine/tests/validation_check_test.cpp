// Checking typed input against data-validation rules: kinds, bounds, list sources, custom formulas,
// the date system of text bounds, and moving rule formulas between cells.
#include <gtest/gtest.h>

#include "tabryn/core/input.h"
#include "tabryn/engine/ops/validation_check.h"
#include "tabryn/model/workbook.h"

namespace tabryn {
namespace {

// Dereferences the parse result without checking it, so every caller passes a literal, well-formed
// reference.
CellRef a1(std::string_view text) { return *CellRef::parse(text); }
RangeRef range(std::string_view text) { return *RangeRef::parse(text); }

// Rules default to A1:A10 with blanks allowed and the error shown, so the A3 used by most cases
// lies inside the rule unless a case passes other ranges.
Validation rule(ValidationKind kind, CfOperator op, std::string f1, std::optional<std::string> f2,
                std::string_view ranges = "A1:A10") {
  Validation v;
  v.ranges = {range(ranges)};
  v.kind = kind;
  v.op = op;
  v.f1 = std::move(f1);
  v.f2 = std::move(f2);
  v.allow_blank = true;
  v.show_error = true;
  return v;
}

// Each call makes a fresh workbook whose first sheet holds only this rule, so rules from earlier
// cases never accumulate.
Workbook book_with(Validation v) {
  Workbook book = Workbook::make();
  book.sheet_mut(0)->validations.push_back(std::move(v));
  return book;
}

// Parses the input the way typing does, with the workbook's own date system, and stores the
// resulting value rather than the text, so rule formulas that reference the cell see a number
// where the text reads as one.
void put(Workbook& book, std::string_view at, std::string_view input) {
  const CellRef c = a1(at);
  book.sheet_mut(0)->set_cell(c.row, c.col, Cell(core::parse_input(input, book.date_system).value));
}

// check_value yields nothing when the input is accepted and a failure otherwise, so passing is its
// negation.
bool passes(const Workbook& book, std::string_view at, std::string_view input) {
  const CellRef c = a1(at);
  return !validation::check_value(book, 0, c.row, c.col, input);
}

TEST(ValidationCheck, KindsAndBounds) {
  struct Case {
    const char* name;
    Validation rule;
    const char* input;
    bool ok;
  };
  using K = ValidationKind;
  using O = CfOperator;
  // Bounds are inclusive: 10 passes and 11 fails. The reversed rule shows that Between also
  // accepts 5 when the bounds are swapped.
  const Validation whole = rule(K::Whole, O::Between, "1", "10");
  const Validation reversed = rule(K::Whole, O::Between, "10", "1");
  // The case list shows these rules. A missing second bound or an error bound ("1/0") fails every
  // input. A text bound is read as typed input: " 50% " becomes 0.5, so 0.6 is greater. TRUE
  // compares as 1. The six-byte input passes a length limit of 3, so length is not a byte count.
  // List items match ignoring case but not trailing spaces. A single bare word is not an item
  // list. A cell outside the rule's ranges accepts anything.
  const Case cases[] = {
      {"whole 5", whole, "5", true},
      {"whole 5.5", whole, "5.5", false},
      {"whole text", whole, "abc", false},
      {"whole 10", whole, "10", true},
      {"whole 11", whole, "11", false},
      {"reversed bounds", reversed, "5", true},
      {"no second bound", rule(K::Whole, O::Between, "1", std::nullopt), "5", false},
      {"not between", rule(K::Whole, O::NotBetween, "1", "10"), "11", true},
      {"decimal", rule(K::Decimal, O::LessOrEqual, "2.5", std::nullopt), "2.5", true},
      {"decimal bound error", rule(K::Decimal, O::Greater, "1/0", std::nullopt), "5", false},
      {"text bound", rule(K::Decimal, O::Greater, "\" 50% \"", std::nullopt), "0.6", true},
      {"bool bound", rule(K::Decimal, O::Equal, "TRUE", std::nullopt), "1", true},
      {"date", rule(K::Date, O::GreaterOrEqual, "DATE(2024,1,1)", std::nullopt), "1/2/2024", true},
      {"date before", rule(K::Date, O::GreaterOrEqual, "DATE(2024,1,1)", std::nullopt), "12/31/2023", false},
      {"date not a number", rule(K::Date, O::GreaterOrEqual, "DATE(2024,1,1)", std::nullopt), "tomorrow", false},
      {"time", rule(K::Time, O::Less, "0.5", std::nullopt), "9:00", true},
      {"text length abc", rule(K::TextLength, O::LessOrEqual, "3", std::nullopt), "abc", true},
      {"text length abcd", rule(K::TextLength, O::LessOrEqual, "3", std::nullopt), "abcd", false},
      {"text length umlauts", rule(K::TextLength, O::LessOrEqual, "3", std::nullopt), "\xC3\xA4\xC3\xB6\xC3\xBC", true},
      {"list yes", rule(K::List, O::Between, "Yes,No", std::nullopt), "yes", true},
      {"list yes space", rule(K::List, O::Between, "Yes,No", std::nullopt), "YES ", false},
      {"list maybe", rule(K::List, O::Between, "Yes,No", std::nullopt), "Maybe", false},
      {"list quoted", rule(K::List, O::Between, "\" Red, Green,Blue\"", std::nullopt), "green", true},
      {"list bare name", rule(K::List, O::Between, "Yes", std::nullopt), "Yes", false},
      {"list quoted word", rule(K::List, O::Between, "\"Yes\"", std::nullopt), "Yes", true},
      {"list numbers", rule(K::List, O::Between, "1,2,3", std::nullopt), "2", true},
      {"any", rule(K::Any, O::Between, "", std::nullopt), "whatever", true},
      {"outside the rule", rule(K::Whole, O::Between, "1", "2", "C1:C2"), "abc", true},
  };
  // Every case gets its own workbook and is checked at A3.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(passes(book_with(c.rule), "A3", c.input), c.ok);
  }
}

TEST(ValidationCheck, BlanksHiddenErrorsAndMessages) {
  Validation v = rule(ValidationKind::Whole, CfOperator::Between, "1", "10");
  // An empty input passes while blanks are allowed and fails once they aren't. With show_error
  // off, even the non-number "abc" is let through.
  EXPECT_TRUE(passes(book_with(v), "A1", ""));
  v.allow_blank = false;
  EXPECT_FALSE(passes(book_with(v), "A1", ""));
  v.show_error = false;
  EXPECT_TRUE(passes(book_with(v), "A1", "abc"));

  v.show_error = true;
  v.error_title = "Range";
  v.error_style = ErrorStyle::Warning;
  // With no error_message set, the failure carries the fixed default text. Neither the title nor
  // the Warning style changes it. The failure also holds a copy of the rule that compares equal to
  // v.
  auto failed = validation::check_value(book_with(v), 0, 0, 0, "99");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->message, "This value doesn't match the data validation restrictions defined for this cell.");
  EXPECT_EQ(failed->rule, v);
  v.error_message = "1 to 10 only";
  failed = validation::check_value(book_with(v), 0, 0, 0, "99");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->message, "1 to 10 only");
  // Sheet index 4 has no rule that applies, so the same 99 produces no failure there.
  EXPECT_FALSE(validation::check_value(book_with(v), 4, 0, 0, "99"));
}

TEST(ValidationCheck, RelativeBoundsAndCustomFormulasFollowTheCell) {
  // The relative bound A1, anchored at the rule's first cell B1, shifts to A3 when B3 is checked.
  // It therefore compares against 5, and A1's 100 plays no part: 6 passes and 4 fails.
  Workbook book = book_with(rule(ValidationKind::Decimal, CfOperator::Greater, "A1", std::nullopt, "B1:B10"));
  put(book, "A1", "100");
  put(book, "A3", "5");
  EXPECT_TRUE(passes(book, "B3", "6"));
  EXPECT_FALSE(passes(book, "B3", "4"));

  // The formula sees the typed value in the cell under test.
  Workbook custom = book_with(rule(ValidationKind::Custom, CfOperator::Between, "B1>0", std::nullopt, "B1:B10"));
  // B1>0 shifts to B4>0 for cell B4, where the typed 5 or -1 stands in B4.
  EXPECT_TRUE(passes(custom, "B4", "5"));
  EXPECT_FALSE(passes(custom, "B4", "-1"));
}

TEST(ValidationCheck, TextBoundsUseTheWorkbooksDateSystem) {
  // The bound is a text, read as a date: in a 1904 workbook it must be a 1904 serial, like the
  // typed input, or 1/2/2024 would compare against a bound four years later.
  Workbook book = book_with(rule(ValidationKind::Date, CfOperator::GreaterOrEqual, "\"1/1/2024\"", std::nullopt));
  // The date system is set after the rule is added, so the bound's text is read as a date at check
  // time, not when the rule is made.
  book.date_system = DateSystem::D1904;
  EXPECT_TRUE(passes(book, "A2", "1/2/2024"));
  EXPECT_FALSE(passes(book, "A2", "12/31/2023"));
}

TEST(ValidationCheck, ListSources) {
  // Cells of the source range are read in order. The empty C2 is skipped, and the number in C1 is
  // listed as its display text "1". Matching against the listed values ignores case, so "X"
  // passes.
  Workbook book = book_with(rule(ValidationKind::List, CfOperator::Between, "C1:C3", std::nullopt, "A1:A5"));
  put(book, "C1", "1");
  put(book, "C3", "x");
  const Sheet& s = *book.sheet(0);
  EXPECT_EQ(validation::list_values(book, 0, s.validations[0]), (std::vector<std::string>{"1", "x"}));
  EXPECT_TRUE(passes(book, "A2", "X"));
  EXPECT_FALSE(passes(book, "A2", "y"));

  // A bare word is not split into items, so it gives an empty list.
  Workbook named = book_with(rule(ValidationKind::List, CfOperator::Between, "Yes", std::nullopt));
  EXPECT_TRUE(validation::list_values(named, 0, named.sheet(0)->validations[0]).empty());
  // Items are trimmed, blank items are dropped and duplicates are kept in order.
  Workbook items = book_with(rule(ValidationKind::List, CfOperator::Between, " a, ,b,a ", std::nullopt));
  EXPECT_EQ(validation::list_values(items, 0, items.sheet(0)->validations[0]),
            (std::vector<std::string>{"a", "b", "a"}));
}

TEST(ValidationRebase, FormulasMoveWithTheCell) {
  // Moving from B1 to B3 shifts each relative reference down two rows. $A$1 stays.
  EXPECT_EQ(validation::rebase_formula("$A$1+A1", a1("B1"), a1("B3")), "$A$1+A3");
  // A1 moved one row up and one column left from B2 falls off the sheet, and the whole result
  // becomes #REF!.
  EXPECT_EQ(validation::rebase_formula("=A1", a1("B2"), a1("A1")), "#REF!");
  // Text that doesn't parse comes back unchanged.
  EXPECT_EQ(validation::rebase_formula("A1 +", a1("B2"), a1("A1")), "A1 +");
  // With the same source and destination, the text is returned as written, leading "= " included.
  // After a real move from B1 to C1, it is rewritten as "=B1" with the space gone.
  EXPECT_EQ(validation::rebase_for_paste("= A1", a1("B1"), a1("B1")), "= A1");
  EXPECT_EQ(validation::rebase_for_paste("= A1", a1("B1"), a1("C1")), "=B1");
  // A formula with only absolute references keeps its exact text, the lowercase function name
  // included.
  EXPECT_EQ(validation::rebase_for_paste("sum($A$1)", a1("B1"), a1("C1")), "sum($A$1)");
}

}  // namespace
}  // namespace tabryn
