// The regular-expression dialect: the rewrite into the engine's syntax, the pattern limits that a case
// file cannot spell out, the compiled-pattern cache under concurrent use, and the expansion rules.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "families_support.h"
#include "regex_dialect.h"

namespace tabryn::text {
namespace {

// Named groups gain the P spelling, free-spacing mode drops spaces and # comments but keeps them
// inside classes and \Q...\E, and the x flag itself is removed while other flags stay; a scoped
// (?x:...) affects only its group.
TEST(RegexDialect, RewritesWhatTheEngineSpellsOtherwise) {
  struct Case {
    std::string_view pattern;
    std::string_view rewritten;
  };
  const Case cases[] = {
      {"(?<n>a)", "(?P<n>a)"},
      {"(?x) a b # c\nd", "abd"},
      {"(?ix)a b", "(?i)ab"},
      {"(?x:a b) c", "(?:ab) c"},
      {"(?x)[ ]", "[ ]"},
      {"(?x)\\Q a \\E", "\\Q a \\E"},
      {"(?-x)a b", "a b"},
      {"\\x{41}\\p{Greek}", "\\x{41}\\p{Greek}"},
      {"a\\.b", "a\\.b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern));
    auto r = rewrite_pattern(c.pattern);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, c.rewritten);
  }
}

// Lookarounds, backreferences and class set operations or nested classes have no rewrite, so each
// yields an empty optional.
TEST(RegexDialect, RefusesWhatTheEngineCannotExpress) {
  for (std::string_view p : {"(?=a)", "(?!a)", "(?<=a)", "(?<!a)", "(a)\\1", "\\k<n>", "(?P=n)", "[a&&b]",
                             "[a--b]", "[a~~b]", "[[a]]"}) {
    SCOPED_TRACE(std::string(p));
    EXPECT_FALSE(rewrite_pattern(p).has_value());
  }
}

// Shorthand classes are spelled out as code point ranges, and a negated class inside brackets
// becomes the ranges around the digits.
TEST(RegexDialect, ClassesBecomeExplicitRanges) {
  auto d = rewrite_pattern("\\d");
  ASSERT_TRUE(d.has_value());
  EXPECT_TRUE(d->starts_with("[\\x{30}-\\x{39}"));
  auto nd = rewrite_pattern("[\\D]");
  ASSERT_TRUE(nd.has_value());
  EXPECT_TRUE(nd->starts_with("[\\x{0}-\\x{2F}\\x{3A}-"));
}

TEST(RegexDialect, PatternLengthIsMeasuredInBytes) {
  std::string two_byte;
  for (int i = 0; i < 16384; ++i) two_byte += "\u00E9";
  // 16384 copies of a two-byte character give exactly kMaxPatternBytes bytes, which is refused,
  // while two bytes fewer compiles, so the limit counts bytes and excludes the limit itself.
  EXPECT_EQ(two_byte.size(), kMaxPatternBytes);
  EXPECT_FALSE(compile_regex(two_byte, false).has_value());
  two_byte.resize(two_byte.size() - 2);
  EXPECT_TRUE(compile_regex(two_byte, false).has_value());

  using functions::testing::call;
  const std::string formula = "REGEXTEST(\"a\", \"" + std::string(32768, 'a') + "\")";
  // Through REGEXTEST an oversized pattern surfaces as #VALUE!.
  EXPECT_EQ(functions::testing::show(call(formula)), "#VALUE!");
}

TEST(RegexDialect, OversizedPatternsFailInsteadOfGrowing) {
  // Thousands of \w classes would expand past any sensible size: refused while rewriting.
  std::string many;
  for (int i = 0; i < 5000; ++i) many += "\\w";
  // 5000 \w classes are refused during the rewrite, before the engine sees them.
  EXPECT_FALSE(rewrite_pattern(many).has_value());
  // A pattern whose program exceeds the engine's budget does not compile.
  EXPECT_FALSE(compile_regex("(\\w{100}){100}", false).has_value());
}

TEST(RegexDialect, CacheServesManyThreadsAndStaysBounded) {
  std::vector<std::jthread> threads;
  std::atomic<int> wrong = 0;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        // The patterns cycle through twice kMaxCachedPatterns distinct texts, and the second flag
        // alternates, so the cache has to evict entries while the other threads are reading it.
        const std::string p = "x" + std::to_string((i + t) % (kMaxCachedPatterns * 2)) + "\\w";
        auto re = compile_regex(p, i % 2 == 0);
        if (!re || !regex_found(**re, "ax" + std::to_string((i + t) % (kMaxCachedPatterns * 2)) + "\u00E9")) {
          ++wrong;
        }
      }
    });
  }
  // Clearing the vector joins every jthread before wrong is read.
  threads.clear();
  EXPECT_EQ(wrong.load(), 0);
}

// Found by fuzzing: an empty view without storage must still give its empty match.
TEST(RegexDialect, EmptyViewWithoutStorageMatches) {
  auto re = compile_regex("", true);
  ASSERT_TRUE(re.has_value());
  int count = 0;
  for_each_match(**re, std::string_view(), true, [&](const RegexMatch& m) {
    EXPECT_EQ(m.begin(), 0u);
    EXPECT_EQ(m.end(), 0u);
    // The callback stops after ten matches, so a count of 1 shows the empty match is reported once
    // and not repeated.
    return ++count < 10;
  });
  EXPECT_EQ(count, 1);
  EXPECT_TRUE(regex_found(**re, std::string_view()));
}

TEST(RegexDialect, ReplacementExpansion) {
  auto re = compile_regex("(?<word>a)(b)?", false);
  ASSERT_TRUE(re.has_value());
  struct Case {
    std::string_view replacement;
    std::string_view expanded;
  };
  // $$ yields a literal $, a group number with no group expands to nothing, and a lone $, an
  // unclosed ${ or $ followed by a space stays literal.
  const Case cases[] = {
      {"$1a", "aa"},     {"${word}", "a"}, {"$word!", "a!"}, {"$$1", "$1"}, {"$2", "b"},
      {"${3}", ""},      {"$", "$"},       {"${x", "${x"},   {"$ ", "$ "},  {"$99999999999999999999", ""},
  };
  const std::string_view text = "ab";
  // On "ab" the match sets group 1, named word, to "a" and group 2 to "b".
  RegexMatch m = match_at(**re, text, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.replacement));
    std::string out;
    // The replacement is rewritten first and then expanded against the match, appending to out.
    expand_replacement(**re, rewrite_replacement(c.replacement), text, m, out);
    EXPECT_EQ(out, c.expanded);
  }
}

}  // namespace
}  // namespace tabryn::text
