// Text matching with the find wildcards: "*" any run of characters, "?" one character, "~" making the
// next character literal. Kept apart from the criteria matcher of the worksheet functions, which
// folds case and anchors differently.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tabryn::wildcard {

// The whole text matches the whole pattern, code point by code point (case counts). Greedy matching
// that only ever goes back to the last asterisk: time at most text length times pattern length, no
// recursion. A lone trailing "~" is dropped.
bool matches(std::string_view text, std::string_view pattern);

// The test of find and replace: without `match_case` both sides are lowered (full Unicode lower
// case); a `what` holding "*" or "?" is matched as a pattern (wrapped in "*" unless `whole_cell`),
// otherwise compared as plain text (equality for `whole_cell`, else a substring search).
bool text_matches(std::string_view text, std::string_view what, bool match_case, bool whole_cell);

// text_matches with `what` prepared once for a whole search: its lower case and parsed pattern are
// kept, and the buffers a test needs are reused. Not for use from several threads at once.
class Matcher {
 public:
  Matcher(std::string_view what, bool match_case, bool whole_cell);
  // The same answer as text_matches(text, what, match_case, whole_cell).
  bool test(std::string_view text) const;

 private:
  struct Unit {
    char32_t ch = 0;
    bool escaped = false;
  };
  std::string what_;           // lowered unless case matters
  std::vector<Unit> pattern_;  // parsed (and wrapped in "*" unless whole cell) when `wild_`
  bool match_case_ = false;
  bool whole_cell_ = false;
  bool wild_ = false;
  mutable std::string lowered_;
  mutable std::u32string points_;
};

}  // namespace tabryn::wildcard
