// Text matching with the find wildcards: "*" any run of characters, "?" one character, "~" making the
// next character literal. Kept apart from the criteria matcher of the worksheet functions, which
// folds case and anchors differently.
#pragma once

#include <string_view>

namespace tabryn::wildcard {

// The whole text matches the whole pattern, code point by code point (case counts). Greedy matching
// that only ever goes back to the last asterisk: time at most text length times pattern length, no
// recursion. A lone trailing "~" is dropped.
bool matches(std::string_view text, std::string_view pattern);

// The test of find and replace: without `match_case` both sides are lowered (full Unicode lower
// case); a `what` holding "*" or "?" is matched as a pattern (wrapped in "*" unless `whole_cell`),
// otherwise compared as plain text (equality for `whole_cell`, else a substring search).
bool text_matches(std::string_view text, std::string_view what, bool match_case, bool whole_cell);

}  // namespace tabryn::wildcard
