// The progress line. The work runs on the calling thread; a helper thread only sleeps and writes.
#include "progress.h"

#include <unistd.h>

#include <cstdio>

#include <fmt/format.h>

namespace tabryn::cli {

namespace {

// Erases the line the cursor is on: back to its start, then clear to its end.
constexpr std::string_view kClearLine = "\r\x1b[K";
constexpr std::string_view kSpinner[] = {"|", "/", "-", "\\"};

void write_stderr(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

Progress::Progress(std::string label)
    : Progress(std::move(label), Options{.terminal = ::isatty(STDERR_FILENO) == 1, .write = write_stderr}) {}

Progress::Progress(std::string label, Options options) : label_(std::move(label)), options_(std::move(options)) {
  if (options_.terminal && options_.write) thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

Progress::~Progress() {
  if (!thread_.joinable()) return;
  thread_.request_stop();
  wake_.notify_all();
  thread_.join();
}

void Progress::run(std::stop_token stop) {
  const auto start = std::chrono::steady_clock::now();
  std::unique_lock<std::mutex> guard(lock_);
  if (wake_.wait_for(guard, stop, options_.delay, [] { return false; }) || stop.stop_requested()) return;
  size_t frame = 0;
  do {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    options_.write(fmt::format("{}{} {}\xE2\x80\xA6 {} s", kClearLine, kSpinner[frame % std::size(kSpinner)], label_,
                               seconds.count()));
    ++frame;
  } while (!wake_.wait_for(guard, stop, options_.tick, [] { return false; }) && !stop.stop_requested());
  options_.write(kClearLine);
}

}  // namespace tabryn::cli
