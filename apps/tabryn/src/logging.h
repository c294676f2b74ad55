// The process-wide logger: records filtered by level and target, one line each, always to standard
// error and to the log file once it is open. Records made before the file opens wait in memory (at
// most 512) and are replayed into it; the file is rotated at start and capped in size.
#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace tabryn::logging {

// Filter levels; a record of level L passes filter level F when L <= F.
enum class Level : uint8_t { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

inline constexpr std::string_view kDefaultFilter = "warn,tabryn*=info";
inline constexpr std::string_view kFilterVariable = "TABRYN_LOG";
inline constexpr size_t kMaxPending = 512;
inline constexpr uint64_t kLogFileCap = 16777216;

struct Filter {
  Level default_level = Level::Error;
  std::vector<std::pair<std::string, Level>> directives;  // in the order written

  static Filter parse(std::string_view text);
  Level max_level() const noexcept;
  bool enabled(Level level, std::string_view target) const noexcept;
};

// "2025-03-07T09:05:02.041Z INFO  [main] tabryn: message\n"; a clock before 1970 reads as 1970.
std::string format_record(double unix_ms, Level level, std::string_view thread, std::string_view target,
                          std::string_view message);

class Logger {
 public:
  explicit Logger(Filter filter, uint64_t cap = kLogFileCap);
  ~Logger();
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  bool enabled(Level level, std::string_view target) const noexcept {
    return static_cast<uint8_t>(level) <= static_cast<uint8_t>(max_level_) && filter_.enabled(level, target);
  }
  Level max_level() const noexcept { return max_level_; }
  void log(Level level, std::string_view target, std::string_view message);
  // Rotates and opens "tabryn.log" in `folder`; replays the waiting records. Fails with
  // "{folder}: {system error}" and then keeps records on standard error only.
  std::expected<std::filesystem::path, std::string> open_log_file(const std::filesystem::path& folder);
  // No file will come: drops the waiting records; standard error only from now on.
  void discard_buffered();

  // Where standard-error lines go (tests capture them); the default writes to stderr.
  std::function<void(std::string_view)> err_sink;
  // The clock of the time stamps (tests fix it); the default is the system's.
  std::function<double()> clock;

 private:
  void capped_write(std::string_view text);

  Filter filter_;
  Level max_level_;
  mutable std::mutex mutex_;
  std::FILE* file_ = nullptr;
  uint64_t written_ = 0;
  uint64_t cap_;
  std::deque<std::string> pending_;
  uint64_t dropped_ = 0;
  bool closed_ = false;
};

// Creates the process's logger from the filter variable (default kDefaultFilter); null when one
// was installed before.
Logger* init_logger();
Logger* global() noexcept;
// Installs a logger made elsewhere (tests); the previous one is returned.
Logger* set_global_for_tests(Logger* logger) noexcept;

void log(Level level, std::string_view target, std::string_view message);

template <class... A>
void error(std::string_view target, fmt::format_string<A...> f, A&&... a) {
  if (Logger* l = global(); l && l->enabled(Level::Error, target)) l->log(Level::Error, target, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void warn(std::string_view target, fmt::format_string<A...> f, A&&... a) {
  if (Logger* l = global(); l && l->enabled(Level::Warn, target)) l->log(Level::Warn, target, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void info(std::string_view target, fmt::format_string<A...> f, A&&... a) {
  if (Logger* l = global(); l && l->enabled(Level::Info, target)) l->log(Level::Info, target, fmt::format(f, std::forward<A>(a)...));
}

}  // namespace tabryn::logging
