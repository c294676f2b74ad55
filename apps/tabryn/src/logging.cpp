// The logger. Formatting and the echo to standard error happen outside the lock; the file, the
// waiting records and the counters change only under it. Every record is written to the file at
// once (no buffer in the program), so what was logged is on disk when the call returns.
#include "logging.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "tabryn/core/text.h"
#include "tabryn/core/thread_name.h"

namespace tabryn::logging {

namespace {

std::optional<Level> level_word(std::string_view w) {
  static constexpr std::pair<std::string_view, Level> kWords[] = {
      {"off", Level::Off}, {"error", Level::Error}, {"warn", Level::Warn},
      {"info", Level::Info}, {"debug", Level::Debug}, {"trace", Level::Trace}};
  // Level words match without regard to case, so "WARN" and "warn" are the same level.
  for (auto [name, level] : kWords)
    if (core::ascii_iequals(w, name)) return level;
  return std::nullopt;
}

bool directive_matches(std::string_view name, std::string_view target) {
  // A trailing * makes a plain prefix, so "tabryn*" matches "tabrynx" as well as "tabryn::ui".
  // Without it a name matches itself or a target below it at a :: boundary: "tabryn" matches
  // "tabryn::theme" but not "tabryn_x".
  if (name.ends_with('*')) return target.starts_with(name.substr(0, name.size() - 1));
  if (target == name) return true;
  return target.size() > name.size() + 1 && target.starts_with(name) && target.substr(name.size(), 2) == "::";
}

std::string_view level_text(Level l) {
  switch (l) {
    case Level::Error: return "ERROR";
    // Level words are padded to five characters so the messages line up.
    case Level::Warn: return "WARN ";
    case Level::Info: return "INFO ";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
    case Level::Off: return "OFF  ";
  }
  return "?    ";
}

double system_unix_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

Logger* g_logger = nullptr;
std::once_flag g_init;

}  // namespace

Filter Filter::parse(std::string_view text) {
  Filter f;
  size_t start = 0;
  // After the last piece start moves one past the end, which ends the loop. Example: "warn,
  // tabryn::ui=debug" gives the default Warn and one directive.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    std::string_view piece = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    start = comma == std::string_view::npos ? text.size() + 1 : comma + 1;
    piece = core::trim_white_space(piece);
    if (piece.empty()) continue;
    size_t eq = piece.find('=');
    if (eq == std::string_view::npos) {
      if (auto l = level_word(piece)) {
        f.default_level = *l;
      } else {
        // A bare name without a level word enables everything (Trace) for that target.
        f.directives.emplace_back(std::string(piece), Level::Trace);
      }
      continue;
    }
    std::string_view name = core::trim_white_space(piece.substr(0, eq));
    auto l = level_word(core::trim_white_space(piece.substr(eq + 1)));
    // A piece with an empty name or an unknown level word is dropped without notice.
    if (!name.empty() && l) f.directives.emplace_back(std::string(name), *l);
  }
  return f;
}

Level Filter::max_level() const noexcept {
  Level m = default_level;
  // Levels compare by their numeric order, where larger means more verbose, as enabled also
  // assumes.
  for (const auto& d : directives) m = std::max(m, d.second);
  return m;
}

bool Filter::enabled(Level level, std::string_view target) const noexcept {
  const std::pair<std::string, Level>* chosen = nullptr;
  for (const auto& d : directives) {
    if (!directive_matches(d.first, target)) continue;
    // The longest matching name wins, and with >= a later directive wins a tie. Example: with
    // "tabryn=warn,tabryn::ui=debug", the target "tabryn::ui::grid" gets Debug.
    if (chosen == nullptr || d.first.size() >= chosen->first.size()) chosen = &d;
  }
  Level f = chosen ? chosen->second : default_level;
  // Off is never logged, even under a Trace filter.
  return level != Level::Off && static_cast<uint8_t>(level) <= static_cast<uint8_t>(f);
}

std::string format_record(double unix_ms, Level level, std::string_view thread, std::string_view target,
                          std::string_view message) {
  // Non-positive, NaN or infinite times are printed as the epoch.
  if (!(unix_ms > 0) || !std::isfinite(unix_ms)) unix_ms = 0;
  // The time is clamped before it is floored to whole milliseconds, so the int64 conversion stays
  // in range.
  const int64_t total_ms = static_cast<int64_t>(std::floor(std::min(unix_ms, 253402300799999.0)));
  const time_t secs = static_cast<time_t>(total_ms / 1000);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  // One trailing newline is dropped because the record adds its own.
  if (message.ends_with('\n')) message.remove_suffix(1);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z {} [{}] {}: {}\n", tm.tm_year + 1900, tm.tm_mon + 1,
                     tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, total_ms % 1000, level_text(level), thread, target,
                     message);
}

Logger::Logger(Filter filter, uint64_t cap) : filter_(std::move(filter)), max_level_(filter_.max_level()), cap_(cap) {
  // By default each record is echoed to standard error and stamped with the system clock.
  err_sink = [](std::string_view line) { (void)std::fwrite(line.data(), 1, line.size(), stderr); };
  clock = system_unix_ms;
}

Logger::~Logger() {
  if (file_ != nullptr) std::fclose(file_);
}

void Logger::log(Level level, std::string_view target, std::string_view message) {
  if (!enabled(level, target)) return;
  const std::string& name = core::thread_name();
  // The record is formatted and echoed before the lock is taken, so the standard error copy is
  // written even after the file has closed.
  std::string line = format_record(clock(), level, name.empty() ? std::string_view("?") : std::string_view(name), target, message);
  if (err_sink) err_sink(line);
  std::lock_guard lock(mutex_);
  if (file_ != nullptr) {
    capped_write(line);
  } else if (!closed_) {
    // Until the file opens, records wait in memory up to kMaxPending; past that only a count is
    // kept, which stops at UINT64_MAX.
    if (pending_.size() >= kMaxPending) {
      if (dropped_ != UINT64_MAX) ++dropped_;
    } else {
      pending_.push_back(std::move(line));
    }
  }
}

void Logger::capped_write(std::string_view text) {
  if (closed_ || file_ == nullptr) return;
  uint64_t total = written_ + text.size();
  // If the sum overflows it saturates, which is also above any cap.
  if (total < written_) total = UINT64_MAX;
  std::string notice;
  // The record that would pass the cap is not written. A one-line notice takes its place and the
  // file gets nothing more; the notice itself may go past the cap.
  if (total > cap_) {
    closed_ = true;
    notice = fmt::format("log file reached {} bytes; later records go to standard error only\n", cap_);
    text = notice;
  } else {
    written_ = total;
  }
  // Each write is flushed, and a failed write or flush closes the file for good.
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() || std::fflush(file_) != 0) {
    std::fclose(file_);
    file_ = nullptr;
    closed_ = true;
  }
}

std::expected<std::filesystem::path, std::string> Logger::open_log_file(const std::filesystem::path& folder) {
  std::lock_guard lock(mutex_);
  // On failure the waiting records and the drop count are discarded and closed_ is set, so later
  // records go to standard error only and memory stops growing.
  auto fail = [&](const std::string& why) -> std::expected<std::filesystem::path, std::string> {
    pending_.clear();
    dropped_ = 0;
    closed_ = true;
    return std::unexpected(folder.string() + ": " + why);
  };
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return fail(ec.message());
  const auto current = folder / "tabryn.log";
  const auto backup1 = folder / "tabryn.1.log";
  const auto backup2 = folder / "tabryn.2.log";
  // .1 moves to .2 first and then the current file to .1, so the oldest backup is overwritten; a
  // missing file is not an error.
  for (auto [from, to] : {std::pair{backup1, backup2}, std::pair{current, backup1}}) {
    if (std::rename(from.c_str(), to.c_str()) != 0 && errno != ENOENT) return fail(std::strerror(errno));
  }
  // The "e" mode flag (glibc) opens the file close-on-exec, so spawned programs do not inherit it;
  // "w" truncates it.
  std::FILE* f = std::fopen(current.c_str(), "we");
  if (f == nullptr) return fail(std::strerror(errno));
  if (file_ != nullptr) std::fclose(file_);
  file_ = f;
  written_ = 0;
  closed_ = false;
  // Waiting records are replayed in order through the cap, and then the drop count is noted.
  while (!pending_.empty()) {
    capped_write(pending_.front());
    pending_.pop_front();
  }
  if (dropped_ != 0) {
    capped_write(fmt::format("{} earlier log lines were dropped before the log file was opened\n", dropped_));
    dropped_ = 0;
  }
  return current;
}

void Logger::discard_buffered() {
  std::lock_guard lock(mutex_);
  pending_.clear();
  // Setting closed_ also stops further buffering, so records from then on reach standard error
  // only.
  closed_ = true;
}

Logger* init_logger() {
  Logger* made = nullptr;
  // Only the first call creates the logger and returns it; every later call returns null.
  std::call_once(g_init, [&] {
    std::string_view text;
    const char* env = std::getenv(std::string(kFilterVariable).c_str());
    // An unset, non-UTF-8 or blank variable falls back to kDefaultFilter.
    if (env != nullptr && core::utf8_valid(env) && !core::trim_white_space(env).empty()) text = env;
    if (text.empty()) text = kDefaultFilter;
    // Never freed: records may come from threads that outlive main's locals.
    made = new Logger(Filter::parse(text));
    g_logger = made;
  });
  return made;
}

Logger* global() noexcept { return g_logger; }

// The previous global is returned so that it can be put back later.
Logger* set_global_for_tests(Logger* logger) noexcept { return std::exchange(g_logger, logger); }

void log(Level level, std::string_view target, std::string_view message) {
  // Records logged before init_logger are dropped without a trace.
  if (Logger* l = global()) l->log(level, target, message);
}

}  // namespace tabryn::logging
