// The allowed-edit ranges of a protected sheet as the review commands address them: finding one by
// its title and hashing a range's password. Passwords are never logged, journalled or returned.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "tabryn/engine/cmd_error.h"
#include "tabryn/model/password_hash.h"

namespace tabryn {

struct Sheet;

namespace review {

// The index of the first edit range titled `title` (ASCII case ignored, equal byte length), or
// InvalidParams for "review.allowEditRanges": "missing `title`" or "no range titled `{}`".
std::expected<size_t, CmdError> find_edit_range(const Sheet& sheet, std::optional<std::string_view> title);

// The iterated hash of a range's password. The 16 salt bytes come from the operating system's random
// source, mixed with the sheet name and range title (joined by a NUL) so that one salt never serves
// two ranges; fails only when the random source is unavailable.
std::expected<PasswordHash, std::string> hash_edit_range_password(std::string_view sheet_name, std::string_view title,
                                                                  std::string_view password);

}  // namespace review
}  // namespace tabryn
