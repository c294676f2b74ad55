// The characters a sheet name may not hold, removed from a text that is to become one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tabryn {

// The text without * / : ? [ \ ] and cut to `max_chars` characters.
std::string sanitize_sheet_name(std::string_view text, size_t max_chars);

}  // namespace tabryn
