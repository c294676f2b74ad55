// The regular-expression dialect of the REGEX functions over a linear-time engine: patterns rewritten
// into the engine's syntax, compiled once into a bounded shared cache, successive matches with the
// empty-match rule, and the expansion of replacement texts. The engine stays behind this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tabryn/core/value.h"

namespace tabryn::text {

// A pattern of this many UTF-8 bytes or more is refused without compiling.
inline constexpr size_t kMaxPatternBytes = 32768;
// The deepest nesting of groups a pattern may have.
inline constexpr int kMaxPatternNesting = 100;
// The most bytes a rewritten pattern may take: each \w expands to an explicit class of several kilobytes,
// and a pattern this long could not compile within the engine's memory budget anyway.
inline constexpr size_t kMaxRewrittenBytes = size_t{4} << 20;
// The engine's memory budget for one compiled pattern: the program and the lazily built automaton.
inline constexpr int64_t kRegexMaxMem = int64_t{8} << 20;
// The most compiled patterns kept between calls.
inline constexpr size_t kMaxCachedPatterns = 32;

// The dialect's pattern in the engine's syntax: (?<name> becomes (?P<name>; the x flag is applied here
// (blanks and # comments dropped in its scope); \d, \s, \w and their negations become explicit Unicode
// classes, inside brackets too. #VALUE! for what the engine cannot express the dialect's way:
// look-around, back-references, nested classes and class set operations (&&, --, ~~), nesting deeper
// than kMaxPatternNesting, and a rewritten text beyond kMaxRewrittenBytes.
std::expected<std::string, CellError> rewrite_pattern(std::string_view pattern);

// A compiled pattern; shared, immutable and safe to match from several threads.
class Regex;

// The compiled form of a dialect pattern, from the cache when it was compiled before. #VALUE! for a
// pattern of kMaxPatternBytes or more, one the rewrite refuses, or one the engine does not compile.
std::expected<std::shared_ptr<const Regex>, CellError> compile_regex(std::string_view pattern,
                                                                     bool case_insensitive);

// One match: byte offsets of the whole match and of each capture group (npos where a group took no part).
struct RegexMatch {
  static constexpr size_t npos = static_cast<size_t>(-1);
  struct Span {
    size_t begin = npos;
    size_t end = npos;
  };
  std::vector<Span> groups;  // groups[0] is the whole match

  size_t begin() const { return groups[0].begin; }
  size_t end() const { return groups[0].end; }
};

// The number of capture groups of the pattern (group 0 not counted).
size_t group_count(const Regex& re);
// Whether the pattern matches anywhere in the text.
bool regex_found(const Regex& re, std::string_view text);
// Where a successive search stands: the next search position and the end of the last match taken.
struct MatchCursor {
  size_t pos = 0;
  size_t last_end = RegexMatch::npos;
};

// The next of the successive matches of the text, left to right without overlap, into `m`; false when
// there is none. An empty match ending where the previous match ended is skipped and the search resumes
// one character further on. With `with_groups` false only the whole match is filled in.
bool next_match(const Regex& re, std::string_view text, bool with_groups, MatchCursor& cursor, RegexMatch& m);

// Calls `each` for the successive matches (next_match) until it returns false.
template <class F>
void for_each_match(const Regex& re, std::string_view text, bool with_groups, F&& each) {
  MatchCursor cursor;
  RegexMatch m;
  while (next_match(re, text, with_groups, cursor, m)) {
    if (!each(static_cast<const RegexMatch&>(m))) return;
  }
}

// The match that starts at `at` (the one the successive search found there), with its groups.
RegexMatch match_at(const Regex& re, std::string_view text, size_t at);

// A replacement with every $ followed by ASCII digits turned into ${digits}, so the digits alone name the
// group ($1a is group 1 then "a"). An escaped dollar "$$" is kept as it is ("$$1" expands to "$1").
std::string rewrite_replacement(std::string_view replacement);
// Appends the expansion of a rewritten replacement for one match: ${name}, ${n} and $name give the
// group's text (empty when it does not exist or took no part), $$ gives $, any other $ stays literal.
void expand_replacement(const Regex& re, std::string_view replacement, std::string_view text,
                        const RegexMatch& m, std::string& out);
// Whether a rewritten replacement refers to any group (holds a $).
bool uses_groups(std::string_view replacement);

}  // namespace tabryn::text
