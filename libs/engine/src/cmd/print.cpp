// The print and PDF export commands: their rows of the command table.
#include <array>

#include "cmd/families.h"

namespace tabryn::print {

namespace {
// Filled, in table order, when these commands are built.
constexpr std::array<CommandDef, 0> kCommands{};
}  // namespace

std::span<const CommandDef> command_table() { return kCommands; }

}  // namespace tabryn::print
