// The desktop program's start-up: logging, the command line, the engine and UI state, the settings
// files, the window with its renderer (one retry on the other renderer) and the control channel.
#pragma once

#include <span>
#include <string>

namespace tabryn::app {

// Runs the program; the process exit code (0 closed or version, 1 the window failed).
int run(std::span<const std::string> args);

}  // namespace tabryn::app
