// The engine's log hook: one atomic function pointer, so a sink installed on one thread is seen by
// commands running on another without a lock around every record.
#include "tabryn/engine/log.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace tabryn::engine_log {

namespace {

std::atomic<Sink> g_sink{nullptr};

std::string_view level_text(Level l) {
  switch (l) {
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN ";
    case Level::Info: return "INFO ";
  }
  return "?    ";
}

// One write per record, so lines from several threads do not interleave.
void write_stderr(Level level, std::string_view target, std::string_view message) {
  std::string line;
  line.reserve(level_text(level).size() + target.size() + message.size() + 4);
  line.append(level_text(level)).append(" ").append(target).append(": ").append(message).append("\n");
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void emit(Level level, std::string_view target, std::string_view message) {
  if (Sink s = g_sink.load(std::memory_order_acquire)) {
    s(level, target, message);
  } else {
    write_stderr(level, target, message);
  }
}

}  // namespace

Sink set_sink(Sink sink) noexcept { return g_sink.exchange(sink, std::memory_order_acq_rel); }

void warn(std::string_view target, std::string_view message) { emit(Level::Warn, target, message); }

}  // namespace tabryn::engine_log
