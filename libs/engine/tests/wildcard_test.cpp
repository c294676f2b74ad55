// The find wildcards: whole-text matching and the find and replace test.
#include <gtest/gtest.h>

#include "tabryn/engine/ops/wildcard.h"

namespace tabryn::wildcard {
namespace {

// Each case fixes how matches treats a pattern against the whole text: "*" covers any run (empty
// included), "?" exactly one character (so "é" and "😀" each count as one), "~" makes the next
// character literal, and letters compare with case kept ("Abc" fails "abc").
TEST(Wildcard, MatchesWholeTexts) {
  struct Case {
    const char* text;
    const char* pattern;
    bool expected;
  } cases[] = {
      {"abc", "a*c", true},      {"ac", "a*c", true},      {"abbbc", "a*c", true},   {"abcd", "a*c", false},
      {"", "*", true},           {"anything", "*", true},  {"", "", true},           {"a", "", false},
      {"ab", "a**b", true},      {"é", "?", true},         {"😀", "?", true},        {"ab", "?", false},
      {"*", "~*", true},         {"a", "~*", false},       {"?", "~?", true},        {"x", "~?", false},
      {"~", "~~", true},         {"a", "~a", true},        {"ab", "ab~", true},      {"*", "?", true},
      {"a*b", "a~*b", true},     {"axb", "a~*b", false},   {"Abc", "abc", false},    {"aXbXc", "a*b*c", true},
  };
  for (const Case& c : cases) {
    // Puts text and pattern into any failure message, since every case shares one EXPECT line.
    SCOPED_TRACE(std::string(c.text) + " ~ " + c.pattern);
    EXPECT_EQ(matches(c.text, c.pattern), c.expected);
  }
}

// Without whole_cell a match may sit anywhere in the text ("Shop" contains "h*o"), and an empty
// pattern then matches any text. With whole_cell it must cover the whole text. Ignoring case
// matches "ΟΔΟΣ" to "οδος" but not "STRASSE" to "straße".
TEST(Wildcard, TextMatchesWithTheFindChoices) {
  struct Case {
    const char* text;
    const char* what;
    bool match_case, whole_cell, expected;
  } cases[] = {
      {"Hello", "lo", false, false, true},   {"LOW", "lo", false, false, true},    {"LOW", "lo", true, false, false},
      {"Hello", "Hello", false, true, true}, {"HELLO", "hello", false, true, true}, {"Hello!", "Hello", false, true, false},
      {"Shop", "h*o", false, false, true},   {"photo", "h*o", false, false, true},  {"hello", "h*o", false, true, true},
      {"hellos", "h*o", false, true, false}, {"anything", "", false, false, true},  {"", "", false, true, true},
      {"x", "", false, true, false},         {"xab*", "a?~", false, false, true},   {"xab", "a?~", false, false, false},
      {"STRASSE", "straße", false, false, false}, {"\u039f\u0394\u039f\u03a3", "\u03bf\u03b4\u03bf\u03c2", false, true, true}, {"a~b", "~", false, false, true},
      {"234", "2?4", false, true, true},     {"2345", "2?4", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.what);
    EXPECT_EQ(text_matches(c.text, c.what, c.match_case, c.whole_cell), c.expected);
  }
}

}  // namespace
}  // namespace tabryn::wildcard
