// The progress line: shown on a terminal once the work outlasts the delay, cleared at the end, and
// never shown anywhere else.
#include "progress.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tabryn::cli {
namespace {

using namespace std::chrono_literals;

struct Sink {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::string> writes;

  Progress::Options options(bool terminal) {
    return {.delay = 0ms, .tick = 1ms, .terminal = terminal, .write = [this](std::string_view text) {
              std::lock_guard<std::mutex> g(lock);
              writes.emplace_back(text);
              changed.notify_all();
            }};
  }
  // Waits (up to a generous bound, not a timing check) until `n` lines were written.
  bool wait_for(size_t n) {
    std::unique_lock<std::mutex> g(lock);
    return changed.wait_for(g, 30s, [&] { return writes.size() >= n; });
  }
};

TEST(Progress, ATerminalSeesTheLineUpdatedThenCleared) {
  Sink sink;
  {
    Progress progress("Opening big.csv", sink.options(true));
    ASSERT_TRUE(sink.wait_for(2));
  }
  ASSERT_GE(sink.writes.size(), 3u);
  EXPECT_TRUE(sink.writes[0].starts_with("\r\x1b[K| Opening big.csv\xE2\x80\xA6 "));
  EXPECT_TRUE(sink.writes[0].ends_with(" s"));
  EXPECT_TRUE(sink.writes[1].starts_with("\r\x1b[K/ Opening big.csv\xE2\x80\xA6 "));
  EXPECT_EQ(sink.writes.back(), "\r\x1b[K");
}

TEST(Progress, NothingIsShownElsewhereOrBeforeTheDelay) {
  Sink sink;
  { Progress progress("Saving a.csv", sink.options(false)); }
  auto slow = sink.options(true);
  slow.delay = 1h;
  { Progress progress("Saving a.csv", slow); }
  EXPECT_TRUE(sink.writes.empty());
}

}  // namespace
}  // namespace tabryn::cli
