// The allowed-edit ranges of a protected sheet as the review commands address them: finding one by
// its title.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "tabryn/engine/cmd_error.h"

namespace tabryn {

struct Sheet;

namespace review {

// The index of the first edit range titled `title` (ASCII case ignored, equal byte length), or
// InvalidParams for "review.allowEditRanges": "missing `title`" or "no range titled `{}`".
std::expected<size_t, CmdError> find_edit_range(const Sheet& sheet, std::optional<std::string_view> title);

}  // namespace review
}  // namespace tabryn
