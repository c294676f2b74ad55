// Warnings the engine writes for its host program. The program's logger sits above the engine, so
// the program hands the engine a sink at start-up; until it does, records go to standard error.
#pragma once

#include <cstdint>
#include <string_view>

namespace tabryn::engine_log {

enum class Level : uint8_t { Error, Warn, Info };

// Receives each record with its target (such as "tabryn_engine::sample") and its message. The sink
// does its own filtering by level and target.
using Sink = void (*)(Level level, std::string_view target, std::string_view message);

// Installs `sink` for every later record and returns the one it replaces (null: the default, which
// writes "WARN  {target}: {message}" lines to standard error). Safe from any thread.
Sink set_sink(Sink sink) noexcept;

void warn(std::string_view target, std::string_view message);

}  // namespace tabryn::engine_log
