// Criteria parsing and matching, wildcard patterns and the search of SEARCH.
#include <gtest/gtest.h>

#include <string>

#include "tabryn/functions/criteria.h"

namespace tabryn::criteria {
namespace {

// Short builders for the three Value kinds the criteria tables use most, so each table row stays
// on one line.
Value num(double x) { return Value::number(x); }
Value txt(std::string_view t) { return Value::text(t); }
Value err(CellError e) { return Value::error(e); }

// The cells every criterion below is tested against, by name.
struct Cell {
  // The label matching() prints for this cell, written the way the cell would appear in a formula,
  // so texts keep their quotes and errors their hash signs.
  const char* name;
  Value value;
};
// Built once on the first call and reused by every test. The order here is the order in which
// every expected string in these tests lists its matches.
const std::vector<Cell>& cells() {
  static const std::vector<Cell> all = {
      {"empty", Value()},
      {"\"\"", txt("")},
      {"0", num(0)},
      {"1", num(1)},
      {"7", num(7)},
      {"10", num(10)},
      {"0.1+0.2", num(0.1 + 0.2)},
      {"\"7\"", txt("7")},
      {"\" 7 \"", txt(" 7 ")},
      {"\"Apple\"", txt("Apple")},
      {"\"a\"", txt("a")},
      {"\"A\"", txt("A")},
      {"\"b\"", txt("b")},
      {"\"aa\"", txt("aa")},
      {"\"x\"", txt("x")},
      {"\"*\"", txt("*")},
      {"\"abc~\"", txt("abc~")},
      {"\"abc\"", txt("abc")},
      {"TRUE", Value::boolean(true)},
      {"FALSE", Value::boolean(false)},
      {"#NULL!", err(CellError::Null)},
      {"#DIV/0!", err(CellError::Div0)},
      {"#NUM!", err(CellError::Num)},
      {"#N/A", err(CellError::NA)},
      {"#SPILL!", err(CellError::Spill)},
  };
  return all;
}

// Returns the names of every cell in cells() that the criterion matches, in cells() order and
// separated by single spaces. An empty result means no cell matched.
std::string matching(const Criteria& c) {
  std::string out;
  for (const Cell& cell : cells()) {
    // A space goes only before the second and later names, so the result never starts or ends with
    // one.
    if (c.matches(cell.value)) out += std::string(out.empty() ? "" : " ") + cell.name;
  }
  return out;
}

// An empty criterion matches both the empty cell and the empty text, while "=" matches only the
// empty cell. "=7" matches the number 7 and the texts "7" and " 7 ". "0.3" matches 0.1+0.2, so
// number equality has a tolerance.
TEST(Criteria, TextCriteriaSelectCells) {
  struct Case {
    std::string_view criterion;
    std::string expected;
  };
  // Text rows ignore case ("A" matches "a*"). "~*" makes the star literal, and the lone tilde in
  // "abc~" stands for itself. "<b" selects only text cells, digits and the empty text among them.
  // ">" alone selects every non-empty text, while "<", "==7" and "50%" select nothing.
  const Case cases[] = {
      {"", "empty \"\""},
      {"=", "empty"},
      {"<>",
       "\"\" 0 1 7 10 0.1+0.2 \"7\" \" 7 \" \"Apple\" \"a\" \"A\" \"b\" \"aa\" \"x\" \"*\" \"abc~\" \"abc\" TRUE "
       "FALSE #NULL! #DIV/0! #NUM! #N/A #SPILL!"},
      {">=10", "10"},
      {">5", "7 10"},
      {"> 5", "7 10"},
      {"=7", "7 \"7\" \" 7 \""},
      {"0.3", "0.1+0.2"},
      {"<>x",
       "empty \"\" 0 1 7 10 0.1+0.2 \"7\" \" 7 \" \"Apple\" \"a\" \"A\" \"b\" \"aa\" \"*\" \"abc~\" \"abc\" TRUE "
       "FALSE #NULL! #DIV/0! #NUM! #N/A #SPILL!"},
      {"a*", "\"Apple\" \"a\" \"A\" \"aa\" \"abc~\" \"abc\""},
      {"?", "\"7\" \"a\" \"A\" \"b\" \"x\" \"*\""},
      {"~*", "\"*\""},
      {"abc~", "\"abc~\""},
      {"<b", "\"\" \"7\" \" 7 \" \"Apple\" \"a\" \"A\" \"aa\" \"*\" \"abc~\" \"abc\""},
      {">a", "\"Apple\" \"b\" \"aa\" \"x\" \"abc~\" \"abc\""},
      {"TRUE", "TRUE"},
      {"<>true", "empty \"\" 0 1 7 10 0.1+0.2 \"7\" \" 7 \" \"Apple\" \"a\" \"A\" \"b\" \"aa\" \"x\" \"*\" \"abc~\" "
                 "\"abc\" FALSE #NULL! #DIV/0! #NUM! #N/A #SPILL!"},
      {"#N/A", "#N/A"},
      {"<#N/A", "#NULL! #DIV/0! #NUM!"},
      {">", "\"7\" \" 7 \" \"Apple\" \"a\" \"A\" \"b\" \"aa\" \"x\" \"*\" \"abc~\" \"abc\""},
      {"<", ""},
      {"==7", ""},
      {"50%", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.criterion));
    // Each criterion is parsed from its text, then tried against every named cell.
    EXPECT_EQ(matching(Criteria::parse_text(c.criterion)), c.expected);
  }
}

// ">=1/1/2024" becomes the date serial 45292 and "50%" becomes 0.5. Only the first "=" is read as
// the operator, so "==5" keeps "=5" as its text operand, and "= apple" keeps its leading space.
TEST(Criteria, ParsedOperands) {
  const Criteria date = Criteria::parse_text(">=1/1/2024");
  EXPECT_EQ(date.op, CriteriaOp::Ge);
  EXPECT_EQ(date.operand.kind, CriteriaOperand::Kind::Number);
  EXPECT_EQ(date.operand.number, 45292);
  const Criteria pct = Criteria::parse_text("50%");
  EXPECT_EQ(pct.operand.number, 0.5);
  const Criteria eqeq = Criteria::parse_text("==5");
  EXPECT_EQ(eqeq.operand.kind, CriteriaOperand::Kind::Text);
  EXPECT_EQ(eqeq.operand.text, "=5");
  const Criteria spaced = Criteria::parse_text("= apple");
  EXPECT_EQ(spaced.operand.text, " apple");
}

// Builds criteria from cell values rather than text. An empty criterion cell matches only the
// number 0, not the empty cell. An array criterion uses its first element, so ">=10" selects 10.
TEST(Criteria, FromValue) {
  struct Case {
    const char* what;
    Value criterion;
    std::string expected;
  };
  const Case cases[] = {
      {"empty cell means equal to 0", Value(), "0"},
      {"number", num(7), "7 \"7\" \" 7 \""},
      {"boolean", Value::boolean(true), "TRUE"},
      {"error", err(CellError::Div0), "#DIV/0!"},
      {"array stands for its first element",
       Value::from_array(*Array::from_vec(1, 2, {txt(">=10"), num(1)})), "10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto crit = Criteria::from_value(c.criterion);
    // from_value can refuse, so its success is asserted before matching() reads it.
    ASSERT_TRUE(crit);
    EXPECT_EQ(matching(*crit), c.expected);
  }
}

// from_value accepts a criterion of 255 characters and refuses 256 with #VALUE!.
TEST(Criteria, LongCriteria) {
  const std::string t255(255, 'a');
  const std::string t256(256, 'a');
  ASSERT_TRUE(Criteria::from_value(txt(t255)));
  auto refused = Criteria::from_value(txt(t256));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), CellError::Value);
  // Cut: behaves like its first 255 characters.
  const Criteria cut = Criteria::parse_operator(txt(t256));
  // The 256-character text matches the 255-character one but not itself, which shows that only the
  // first 255 characters are kept.
  EXPECT_EQ(cut.operand.kind, CriteriaOperand::Kind::Text);
  EXPECT_TRUE(cut.matches(txt(t255)));
  EXPECT_FALSE(cut.matches(txt(t256)));
  // A character outside the BMP at units 255-256: cut to 254 units, kept as a long text.
  const std::string astral = "<" + std::string(253, 'b') + "\xF0\x9F\x98\x80" + "zz";
  // The '<' is unit 1 and the b's fill units 2 to 254, so cutting to 254 units keeps the operator
  // and 253 b's. The LongText kind still matches the 253-b text under '<', which a plain '<' on
  // the cut operand would not. It also matches "a", refuses "c", and never matches a number.
  const Criteria long_text = Criteria::parse_operator(txt(astral));
  EXPECT_EQ(long_text.operand.kind, CriteriaOperand::Kind::LongText);
  EXPECT_EQ(long_text.op, CriteriaOp::Lt);
  EXPECT_EQ(long_text.operand.text, std::string(253, 'b'));
  EXPECT_TRUE(long_text.matches(txt("a")));
  EXPECT_TRUE(long_text.matches(txt(std::string(253, 'b'))));
  EXPECT_FALSE(long_text.matches(txt("c")));
  EXPECT_FALSE(long_text.matches(num(1)));
  // Cutting this text leaves exactly 254 b's, yet the LongText operand does not equal that text,
  // because the cut dropped part of the criterion.
  const Criteria long_eq = Criteria::parse_operator(txt(std::string(254, 'b') + "\xF0\x9F\x98\x80"));
  EXPECT_EQ(long_eq.operand.kind, CriteriaOperand::Kind::LongText);
  EXPECT_FALSE(long_eq.matches(txt(std::string(254, 'b'))));
}

// Both pattern and text are folded to lower case, Greek and accented letters included. With whole
// set to false, the pattern may match part of the text, so "" matches "x" and "ab" matches "abc".
// The five-star row has many ways to split the text and must still answer false.
TEST(Wildcards, Patterns) {
  struct Case {
    std::string_view pattern;
    std::string_view text;
    bool whole;
    bool expected;
  };
  const Case cases[] = {
      {"a*", "Apple", true, true},      {"a*e", "Apple", true, true},   {"a*e", "Apples", true, false},
      {"*", "", true, true},            {"", "", true, true},           {"", "x", true, false},
      {"", "x", false, true},           {"?", "", true, false},         {"a?c", "ABC", true, true},
      {"*b*", "abc", true, true},       {"*~?", "what?", true, true},   {"*~?", "whatx", true, false},
      {"ab", "abc", false, true},       {"ab", "abc", true, false},     {"ÉTÉ", "été", true, true},
      {"*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", true, false},
      {"Ω?", "ωx", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + std::string(c.text));
    const Pattern p = compile_pattern(c.pattern);
    const auto chars = text::lowercase_chars(c.text);
    EXPECT_EQ(wildcard_match(p, chars, c.whole), c.expected);
    // wildcard_equals takes raw strings and always compares whole texts, so it is checked only on
    // the whole-match rows.
    if (c.whole) {
      EXPECT_EQ(wildcard_equals(c.pattern, c.text), c.expected);
    }
  }
  // A tilde counts as a wildcard marker, because it changes how the next character is read.
  EXPECT_TRUE(has_wildcards("a*"));
  EXPECT_TRUE(has_wildcards("a?"));
  EXPECT_TRUE(has_wildcards("a~b"));
  EXPECT_FALSE(has_wildcards("abc"));
  // A trailing tilde has nothing to escape, so it compiles to a second element holding a literal
  // '~'.
  const Pattern tilde = compile_pattern("a~");
  ASSERT_EQ(tilde.size(), 2u);
  EXPECT_EQ(tilde[1].ch, U'~');
}

// Start and result are 0-based character positions. "é" in "ÀÉ" is found at 1 although À takes two
// bytes. An empty pattern is found at the end (3) but not past it (4). A leading "*" matches from
// the start itself ("*c" from 1 gives 1), yet "*" at the very end finds nothing.
TEST(Wildcards, FindCharsFrom) {
  struct Case {
    std::string_view pattern;
    std::string_view text;
    size_t start;
    std::optional<size_t> expected;
  };
  const Case cases[] = {
      {"b", "abcb", 0, 1},      {"b", "abcb", 2, 3},       {"B?", "abcb", 0, 1},  {"x", "abc", 0, std::nullopt},
      {"", "abc", 3, 3},        {"", "abc", 4, std::nullopt}, {"c*", "abc", 0, 2}, {"é", "ÀÉ", 0, 1},
      {"b", "abc", 5, std::nullopt}, {"*c", "abcabc", 1, 1}, {"*z", "abc", 0, std::nullopt},
      {"*", "abc", 3, std::nullopt}, {"?c", "abc", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " in " + std::string(c.text));
    EXPECT_EQ(text::find_chars_from(c.pattern, c.text, c.start), c.expected);
  }
}

// 0.1+0.2 and 0.3 compare equal, but 1 and 1+1e-10 do not, so the tolerance is tighter than 1e-10.
// Negative and positive zero are equal.
TEST(Criteria, NumberOrdering) {
  EXPECT_EQ(compare_numbers(0.1 + 0.2, 0.3), Ordering::Equal);
  EXPECT_EQ(compare_numbers(1, 1 + 1e-10), Ordering::Less);
  EXPECT_EQ(compare_numbers(2, 1), Ordering::Greater);
  EXPECT_EQ(compare_numbers(-0.0, 0.0), Ordering::Equal);
}

}  // namespace
}  // namespace tabryn::criteria
