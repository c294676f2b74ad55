// The file commands (new, open, save, close, the window list): their rows of the command table.
#include <array>

#include "cmd/families.h"

namespace tabryn::cmd::file {

namespace {
// Filled, in table order, when these commands are built.
constexpr std::array<CommandDef, 0> kCommands{};
}  // namespace

std::span<const CommandDef> commands() { return kCommands; }

}  // namespace tabryn::cmd::file
