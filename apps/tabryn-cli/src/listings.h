// The command catalogue search of the commands subcommand.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tabryn/engine/command.h"

namespace tabryn::cli {

// The entries, in catalogue order, whose id, label or one element of the menu path (each folded to
// ASCII lower case) contains `search`, which is already folded. No search keeps every entry; the
// parameter synopsis and the shortcut are not searched.
std::vector<CommandInfo> filter_listing(std::vector<CommandInfo> catalogue, const std::optional<std::string>& search);

}  // namespace tabryn::cli
