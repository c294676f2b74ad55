// Compilation of format codes: sections and their roles, token lists, brackets and the flags the
// renderers rely on.
#include <gtest/gtest.h>

#include <string>

#include "tabryn/numfmt/number_format.h"
#include "token_print.h"

namespace tabryn::numfmt {
namespace {

using T = FormatToken;

// Shorthand builders for expected tokens; dp's count defaults to 0, which the AM/PM part uses.
FormatToken lit(std::string s) { return T::literal(std::move(s)); }
FormatToken dig(char c) { return T::digit(char32_t(c)); }
FormatToken point() { return T::simple(TokenTag::DecimalPoint); }
FormatToken dp(DatePartKind k, uint8_t count = 0) { return T::date(DatePart{k, count, 0, 0}); }

// Empty or blank codes, "General" in any case with surrounding spaces, and the lower-case
// "checkbox" all compile to the General record with no sections, while code keeps the text as
// given.
TEST(Compile, GeneralCodes) {
  for (std::string code : {"", "   ", "General", "  gENERAL ", "checkbox"}) {
    SCOPED_TRACE(code);
    auto f = compile(code);
    EXPECT_TRUE(f->is_general);
    EXPECT_TRUE(f->sections.empty());
    EXPECT_EQ(f->numeric_sections, 0u);
    EXPECT_FALSE(f->has_text_section);
    EXPECT_EQ(f->code, code);
  }
  // Capital C: the h and e make a date section among literal letters.
  auto f = compile("Checkbox");
  ASSERT_FALSE(f->is_general);
  ASSERT_EQ(f->sections.size(), 1u);
  EXPECT_EQ(f->sections[0].kind, SectionKind::DateTime);
  // Traced through tokenize_section: C is a literal, h one Hour, e alone a four-digit Year, and c,
  // k, b, o, x merge into one literal.
  std::vector<FormatToken> want = {lit("C"), dp(DatePartKind::Hour, 1), dp(DatePartKind::Year, 4), lit("ckbox")};
  EXPECT_EQ(f->sections[0].tokens, want);
}

TEST(Compile, LengthLimitCountsScalars) {
  // The limit is on characters: 256 zeros fall back to General while 255 compile normally.
  EXPECT_TRUE(compile(std::string(256, '0'))->is_general);
  EXPECT_FALSE(compile(std::string(255, '0'))->is_general);
  // 100 two-byte letters and 100 zeros: 300 bytes, 200 characters.
  std::string code;
  for (int k = 0; k < 100; ++k) code += "\xC3\xA9" "0";
  EXPECT_FALSE(compile(code)->is_general);
}

// Sections split on ';' except inside quotes, after a backslash, asterisk or underscore, and
// inside a bracket that has a closing ']'; only the first four are kept, ";" gives two empty
// sections, and an unterminated quote swallows the rest.
TEST(Compile, SplitSections) {
  struct Case {
    std::string code;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"0;1;2;3;4", {"0", "1", "2", "3"}},
      {"\"a;b\"0", {"\"a;b\"0"}},
      {"\\;0;x", {"\\;0", "x"}},
      {"*;0", {"*;0"}},
      {"_;0", {"_;0"}},
      {"[<0;]0;1", {"[<0;]0", "1"}},
      {"[0;1", {"[0", "1"}},
      {";", {"", ""}},
      {"\"open;", {"\"open;"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(split_sections(c.code), c.want);
  }
}

TEST(Compile, WorkedExamples) {
  {
    // The commas vanish from the tokens and set grouping, "_)" becomes one space, and "($" merges
    // into one literal.
    auto f = compile("$#,##0.00_);($#,##0.00)");
    ASSERT_EQ(f->sections.size(), 2u);
    EXPECT_EQ(f->numeric_sections, 2u);
    EXPECT_FALSE(f->has_text_section);
    std::vector<FormatToken> first = {lit("$"), dig('#'), dig('#'), dig('#'), dig('0'), point(), dig('0'), dig('0'),
                                      lit(" ")};
    std::vector<FormatToken> second = {lit("($"), dig('#'), dig('#'), dig('#'), dig('0'), point(), dig('0'),
                                       dig('0'),  lit(")")};
    EXPECT_EQ(f->sections[0].tokens, first);
    EXPECT_EQ(f->sections[1].tokens, second);
    for (const auto& s : f->sections) {
      EXPECT_TRUE(s.grouping);
      EXPECT_TRUE(s.currency);
      EXPECT_EQ(s.kind, SectionKind::Number);
    }
  }
  {
    // "[h]" gives ElapsedHours with count 1, mm after an hour is read as Minute, and ".000"
    // becomes a three-digit SubSecond part.
    auto f = compile("[h]:mm:ss.000");
    std::vector<FormatToken> want = {dp(DatePartKind::ElapsedHours, 1), lit(":"), dp(DatePartKind::Minute, 2),
                                     lit(":"), dp(DatePartKind::Second, 2), dp(DatePartKind::SubSecond, 3)};
    EXPECT_EQ(f->sections[0].tokens, want);
  }
  {
    auto f = compile("m/d/yyyy h:mm");
    std::vector<FormatToken> want = {dp(DatePartKind::Month, 1), lit("/"),  dp(DatePartKind::Day, 1),
                                     lit("/"), dp(DatePartKind::Year, 4), lit(" "),
                                     dp(DatePartKind::Hour, 1), lit(":"), dp(DatePartKind::Minute, 2)};
    EXPECT_EQ(f->sections[0].tokens, want);
  }
  {
    auto f = compile("# ?\?/??");
    std::vector<FormatToken> want = {dig('#'), lit(" "), dig('?'), dig('?'), T::simple(TokenTag::Slash),
                                     dig('?'), dig('?')};
    EXPECT_EQ(f->sections[0].tokens, want);
    EXPECT_TRUE(f->sections[0].fraction);
  }
  {
    // Four sections: three numeric and a text section at index 3; "_(" shows as a space and "* "
    // sets a space fill.
    auto f = compile("_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)");
    ASSERT_EQ(f->sections.size(), 4u);
    EXPECT_EQ(f->numeric_sections, 3u);
    EXPECT_TRUE(f->has_text_section);
    EXPECT_EQ(f->text_section, 3u);
    const auto& s = f->sections[0];
    std::vector<FormatToken> want = {lit(" "), T::fill(' '), dig('#'), dig('#'), dig('#'), dig('0'), lit(" ")};
    EXPECT_EQ(s.tokens, want);
    EXPECT_TRUE(s.grouping);
    EXPECT_TRUE(s.has_fill);
  }
}

// A fourth section is the text section and a fifth is dropped; a lone @ makes section 0 the text
// section, and two conditional sections have none.
TEST(Compile, SectionRoles) {
  struct Case {
    std::string code;
    uint64_t numeric;
    bool has_text;
    uint64_t text_index;
  };
  const Case cases[] = {
      {"0;@", 1, true, 1},      {"@", 0, true, 0},           {"0;0;0;0", 3, true, 3},
      {"0;-0", 2, false, 0},    {"0;0;0;0;0", 3, true, 3},   {"[<=9999999]###-####;(###) ###-####", 2, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    auto f = compile(c.code);
    EXPECT_EQ(f->numeric_sections, c.numeric);
    EXPECT_EQ(f->has_text_section, c.has_text);
    if (c.has_text) {
      EXPECT_EQ(f->text_section, c.text_index);
    }
  }
  // Only the first section carries the condition; the bound is parsed as 9999999.
  auto f = compile("[<=9999999]###-####;(###) ###-####");
  ASSERT_TRUE(f->sections[0].condition_op.has_value());
  EXPECT_EQ(*f->sections[0].condition_op, ConditionOp::LessEqual);
  EXPECT_EQ(f->sections[0].condition_bound, 9999999);
  EXPECT_FALSE(f->sections[1].condition_op.has_value());

  // A colour bracket sets only its own section, and a leading '-' stays a literal token.
  auto g = compile("#,##0;[Red]-#,##0");
  ASSERT_EQ(g->sections.size(), 2u);
  EXPECT_TRUE(g->sections[0].grouping && g->sections[1].grouping);
  EXPECT_EQ(g->sections[1].color, (SectionColor{ColorName::Red, 0}));
  EXPECT_EQ(g->sections[1].tokens.front(), lit("-"));
}

// Every case compiles to the single digit token, so none of these brackets adds a token. Traced:
// 57 is above the indexed range, "-5" is not digits, "+56" loses its plus, "1e3" reads as 1000,
// and inf, 1e400 and an empty bound give no condition.
TEST(Compile, Brackets) {
  struct Case {
    std::string code;
    std::optional<SectionColor> color;
    std::optional<ConditionOp> op;
    double bound;
  };
  const Case cases[] = {
      {"[color57]0", std::nullopt, std::nullopt, 0},
      {"[color-5]0", std::nullopt, std::nullopt, 0},
      {"[COLOR10]0", SectionColor{ColorName::Indexed, 10}, std::nullopt, 0},
      {"[Color +56]0", SectionColor{ColorName::Indexed, 56}, std::nullopt, 0},
      {"[color0007]0", SectionColor{ColorName::Indexed, 7}, std::nullopt, 0},
      {"[color99999999999999999999]0", std::nullopt, std::nullopt, 0},
      {"[color]0", std::nullopt, std::nullopt, 0},
      {"[ red ]0", SectionColor{ColorName::Red, 0}, std::nullopt, 0},
      {"[Blue][Green]0", SectionColor{ColorName::Green, 0}, std::nullopt, 0},
      {"[>=1e3]0", std::nullopt, ConditionOp::GreaterEqual, 1000},
      {"[<>-2.5]0", std::nullopt, ConditionOp::NotEqual, -2.5},
      {"[=+4]0", std::nullopt, ConditionOp::Equal, 4},
      {"[<abc]0", std::nullopt, std::nullopt, 0},
      {"[>inf]0", std::nullopt, std::nullopt, 0},
      {"[>]0", std::nullopt, std::nullopt, 0},
      {"[>1e400]0", std::nullopt, std::nullopt, 0},
      {"[<1][>2]0", std::nullopt, ConditionOp::Greater, 2},
      {"[foo]0", std::nullopt, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    auto f = compile(c.code);
    const auto& s = f->sections[0];
    EXPECT_EQ(s.color, c.color);
    EXPECT_EQ(s.condition_op, c.op);
    if (c.op) {
      EXPECT_EQ(s.condition_bound, c.bound);
    }
    EXPECT_EQ(s.tokens, std::vector<FormatToken>{dig('0')});
  }
  // A locale-only tag has no symbol before '-', so it adds no literal and leaves the currency flag
  // unset.
  auto locale = compile("[$-F400]h:mm:ss AM/PM");
  EXPECT_EQ(locale->sections[0].tokens.front(), dp(DatePartKind::Hour, 1));
  EXPECT_FALSE(locale->sections[0].currency);
  // The euro bytes before "-407" become the literal and set the flag.
  auto tag = compile("[$\xE2\x82\xAC-407]#,##0");
  EXPECT_EQ(tag->sections[0].tokens.front(), lit("\xE2\x82\xAC"));
  EXPECT_TRUE(tag->sections[0].currency);
  // No ']' follows the '[', so it stays a literal after the digit.
  auto unmatched = compile("0[");
  EXPECT_EQ(unmatched->sections[0].tokens, (std::vector<FormatToken>{dig('0'), lit("[")}));
}

// Quoted, escaped and bare $, the euro and the pound set the flag; U+00A4 is not in the currency
// set.
TEST(Compile, CurrencyFlag) {
  struct Case {
    std::string code;
    bool currency;
  };
  const Case cases[] = {
      {"\"$\"0", true},      {"\\$0", true},           {"$0", true},         {"\xE2\x82\xAC" "0", true},
      {"\xC2\xA3" "0", true}, {"\xC2\xA4" "0", false}, {"0", false},         {"\"abc\"0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(compile(c.code)->sections[0].currency, c.currency);
  }
}

TEST(Compile, DateTimeParts) {
  struct Case {
    std::string code;
    std::vector<FormatToken> want;
  };
  // In a date section "mmm" stays Month before an hour, "General" contributes nothing, and only
  // zeros after the point become a SubSecond part, so "ss.#" keeps ".#" as text.
  const Case cases[] = {
      {"h:mm", {dp(DatePartKind::Hour, 1), lit(":"), dp(DatePartKind::Minute, 2)}},
      {"mm:ss", {dp(DatePartKind::Minute, 2), lit(":"), dp(DatePartKind::Second, 2)}},
      {"mmm-yy", {dp(DatePartKind::Month, 3), lit("-"), dp(DatePartKind::Year, 2)}},
      {"[h]:mm:ss",
       {dp(DatePartKind::ElapsedHours, 1), lit(":"), dp(DatePartKind::Minute, 2), lit(":"),
        dp(DatePartKind::Second, 2)}},
      {"h:mm am/pm",
       {dp(DatePartKind::Hour, 1), lit(":"), dp(DatePartKind::Minute, 2), lit(" "), dp(DatePartKind::AmPm)}},
      {"h A/p", {dp(DatePartKind::Hour, 1), lit(" "), T::date(DatePart{DatePartKind::AP, 0, 'A', 'p'})}},
      // Digit placeholders other than sub-second zeros, percent and commas print as written; @ vanishes.
      {"yy#?%,@", {dp(DatePartKind::Year, 2), lit("#?%,")}},
      {"ss.0#", {dp(DatePartKind::Second, 2), dp(DatePartKind::SubSecond, 1), lit("#")}},
      {"ss.#", {dp(DatePartKind::Second, 2), lit(".#")}},
      {"eeee", {dp(DatePartKind::Year, 4)}},
      {"mmm h", {dp(DatePartKind::Month, 3), lit(" "), dp(DatePartKind::Hour, 1)}},
      {"d General", {dp(DatePartKind::Day, 1), lit(" ")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    auto f = compile(c.code);
    EXPECT_EQ(f->sections[0].kind, SectionKind::DateTime);
    EXPECT_EQ(f->sections[0].tokens, c.want);
  }
  // A run longer than 255 letters is capped (only a section text on its own can hold one).
  EXPECT_EQ(tokenize_section(std::string(300, 'h')).tokens, std::vector<FormatToken>{dp(DatePartKind::Hour, 255)});
  EXPECT_EQ(tokenize_section("[" + std::string(300, 's') + "]").tokens,
            std::vector<FormatToken>{dp(DatePartKind::ElapsedSeconds, 255)});
}

TEST(Compile, NumberSectionFlags) {
  struct Case {
    std::string code;
    bool scientific, fraction, grouping;
    int scale, percent;
  };
  // Traced: "E+0" with no digit before the E is not scientific, each trailing comma after the last
  // digit adds one to scale_commas, a leading comma is literal, and each % adds one to
  // percent_count.
  const Case cases[] = {
      {"0.00E+00", true, false, false, 0, 0}, {"##0.0E+0", true, false, false, 0, 0},
      {"E+0", false, false, false, 0, 0},     {"# ?/?", false, true, false, 0, 0},
      {"# ?\?/??", false, true, false, 0, 0},  {"# ?/8", false, true, false, 0, 0},
      {"0./4", false, false, false, 0, 0},    {"/4 0", false, false, false, 0, 0},
      {"#,##0", false, false, true, 0, 0},    {"0,,", false, false, false, 2, 0},
      {",0", false, false, false, 0, 0},      {"0.00%", false, false, false, 0, 1},
      {"0%%", false, false, false, 0, 2},     {"0.0E+0E+0", true, false, false, 0, 0},
      {"#,##0,", false, false, true, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const auto f = compile(c.code);
    const auto& s = f->sections.at(0);
    EXPECT_EQ(s.kind, SectionKind::Number);
    EXPECT_EQ(s.scientific, c.scientific);
    EXPECT_EQ(s.fraction, c.fraction);
    EXPECT_EQ(s.grouping, c.grouping);
    EXPECT_EQ(s.scale_commas, c.scale);
    EXPECT_EQ(s.percent_count, c.percent);
  }
  EXPECT_EQ(compile("E+0")->sections[0].tokens, (std::vector<FormatToken>{lit("E+"), dig('0')}));
  EXPECT_EQ(compile(",0")->sections[0].tokens, (std::vector<FormatToken>{lit(","), dig('0')}));
  // Only the first E+ becomes an exponent token; the second stays literal text.
  EXPECT_EQ(compile("0.0E+0E+0")->sections[0].tokens,
            (std::vector<FormatToken>{dig('0'), point(), dig('0'), T::exponent(true, true), dig('0'), lit("E+"),
                                      dig('0')}));
  // A fixed denominator, and a slash followed by 0 (a bar and a placeholder).
  EXPECT_EQ(compile("# ?/16")->sections[0].tokens,
            (std::vector<FormatToken>{dig('#'), lit(" "), dig('?'), T::simple(TokenTag::Slash),
                                      T::denominator("16")}));
  // A slash before 0 still marks a fraction, with the 0 kept as a digit placeholder because a
  // denominator must start with 1 to 9.
  const auto zero_den_format = compile("?/0");
  const auto& zero_den = zero_den_format->sections.at(0);
  EXPECT_TRUE(zero_den.fraction);
  EXPECT_EQ(zero_den.tokens, (std::vector<FormatToken>{dig('?'), T::simple(TokenTag::Slash), dig('0')}));
  // After a decimal point the slash and denominator are literal.
  EXPECT_EQ(compile("0./4")->sections[0].tokens, (std::vector<FormatToken>{dig('0'), point(), lit("/4")}));
}

TEST(Compile, EscapesAndLiterals) {
  struct Case {
    std::string code;
    std::vector<FormatToken> want;
  };
  // A backslash inside quotes is literal and the quote ends at the next double quote; a trailing
  // backslash, underscore or asterisk adds nothing, and a space before a quoted literal merges
  // with it.
  const Case cases[] = {
      {"\"ab\\\"0", {lit("ab\\"), dig('0')}},
      {"\\0\\", {lit("0")}},
      {"0_", {dig('0')}},
      {"0*", {dig('0')}},
      {"_)0", {lit(" "), dig('0')}},
      {"*x0", {T::fill('x'), dig('0')}},
      {"\"unterminated 0", {lit("unterminated 0")}},
      {"(0)", {lit("("), dig('0'), lit(")")}},
      {"abc", {lit("abc")}},
      {"0 \"kg\"", {dig('0'), lit(" kg")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(compile(c.code)->sections[0].tokens, c.want);
  }
  // A literal prefix does not stop General or @ from deciding the section kind.
  EXPECT_EQ(compile("\"Total: \"General")->sections[0].kind, SectionKind::General);
  EXPECT_EQ(compile("\"x\"@")->sections[0].kind, SectionKind::Text);
  // Letters alone still make a Number section, just one with has_digits false.
  const auto lits_format = compile("abc");
  const auto& lits = lits_format->sections.at(0);
  EXPECT_EQ(lits.kind, SectionKind::Number);
  EXPECT_FALSE(lits.has_digits);
}

// Each malformed code must compile to a non-null record with at most four sections and no more
// numeric sections than sections.
TEST(Compile, MalformedCodesNeverFail) {
  const std::string codes[] = {
      "[", "]", "[[[]", "\"", "\\", "*", "_", ";;;;;;", "[$", "[$-]", "[>", "E", "e+", "/", "//1", "0/",
      "#/#/#", "0.0.0", "%%%", ",,,,", "[h", "[hm]0", "\xFF\xFE", "\xE2\x82", "0;\"", "A/", "AM/P", "Gener",
  };
  for (const std::string& code : codes) {
    SCOPED_TRACE(code);
    auto f = compile(code);
    ASSERT_NE(f, nullptr);
    EXPECT_LE(f->sections.size(), 4u);
    EXPECT_LE(f->numeric_sections, f->sections.size());
  }
  // Every byte pair and triple from a small alphabet of meaningful characters.
  const std::string alphabet = "0#?.,%E+-/1@*\\_\"[]<>=;hmsdyAP$ ";
  // The 31 characters give 29,791 three-character codes, each of which must compile.
  for (char a : alphabet) {
    for (char b : alphabet) {
      for (char c : alphabet) {
        auto f = compile(std::string{a, b, c});
        ASSERT_NE(f, nullptr);
      }
    }
  }
}

}  // namespace
}  // namespace tabryn::numfmt
