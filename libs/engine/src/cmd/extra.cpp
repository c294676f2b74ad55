// The extra commands (chart elements, scripts, windows, watch window): their rows of the command table.
#include <array>

#include "cmd/families.h"

namespace tabryn::cmd::extra {

namespace {
// Filled, in table order, when these commands are built.
constexpr std::array<CommandDef, 0> kCommands{};
}  // namespace

std::span<const CommandDef> commands() { return kCommands; }

}  // namespace tabryn::cmd::extra
