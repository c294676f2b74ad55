// Finding an allowed-edit range by its title.
#include "tabryn/engine/ops/edit_ranges.h"

#include <fmt/format.h>

#include "tabryn/core/text.h"
#include "tabryn/model/sheet.h"

namespace tabryn::review {

namespace {
// Command name carried by every error this lookup returns.
constexpr std::string_view kCommand = "review.allowEditRanges";
}  // namespace

std::expected<size_t, CmdError> find_edit_range(const Sheet& sheet, std::optional<std::string_view> title) {
  // A missing title is an invalid-params error, not a failed search.
  if (!title) return std::unexpected(CmdError::invalid_params(kCommand, "missing `title`"));
  // Titles match ASCII case-insensitively; the first matching index wins.
  for (size_t i = 0; i < sheet.edit_ranges.size(); ++i) {
    if (core::ascii_iequals(sheet.edit_ranges[i].title, *title)) return i;
  }
  return std::unexpected(CmdError::invalid_params_with(kCommand, fmt::format("no range titled `{}`", *title)));
}

}  // namespace tabryn::review
