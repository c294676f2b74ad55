// Text routines shared by the text functions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "tabryn/core/value.h"

namespace tabryn::text {

// The most characters a text result holds, and the byte count at which joins give up early.
inline constexpr size_t kMaxTextChars = 32767;
inline constexpr size_t kMaxJoinBytes = 4 * kMaxTextChars;

// A built text as a Text value, or #VALUE! beyond 32,767 characters.
Value text_result(std::string_view s);
// At most `take` characters after the first `skip` characters (Unicode scalar values).
std::string substring_chars(std::string_view s, size_t skip, size_t take);
// Only the characters whose code point is 32 or more.
std::string remove_control_chars(std::string_view s);

}  // namespace tabryn::text
