// The drawing commands (pen, eraser, strokes, ink to shape): their rows of the command table.
#include <array>

#include "cmd/families.h"

namespace tabryn::cmd::draw {

namespace {
// Filled, in table order, when these commands are built.
constexpr std::array<CommandDef, 0> kCommands{};
}  // namespace

std::span<const CommandDef> commands() { return kCommands; }

}  // namespace tabryn::cmd::draw
