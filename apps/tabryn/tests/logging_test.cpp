/*
 * Tests for the logger: parsing and matching of the filter, the layout of a record, and the log
 * file's life. Records logged before open_log_file are held in memory. Opening rotates older files
 * and then replays what was held. After that, each record goes to the file until the size cap and
 * is also echoed to err_sink. quiet_logger silences err_sink and pins the clock, so file contents
 * can be compared byte for byte.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "logging.h"

namespace tabryn::logging {
namespace {

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Named by the run's random seed and the test's name so tests never share a folder; the folder is
// removed both on creation and on destruction.
struct TempDir {
  TempDir() {
    path = std::filesystem::temp_directory_path() /
           ("tabryn_log_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(path);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::filesystem::path path;
};

// The cap is the file's byte limit, kLogFileCap unless a test needs a smaller one.
std::unique_ptr<Logger> quiet_logger(std::string_view filter, uint64_t cap = kLogFileCap) {
  auto l = std::make_unique<Logger>(Filter::parse(filter), cap);
  l->err_sink = [](std::string_view) {};
  l->clock = [] { return 1741338302041.0; };  // 2025-03-07T09:05:02.041Z
  return l;
}

TEST(LogFilter, Cases) {
  struct Case {
    const char* filter;
    Level level;
    const char* target;
    bool enabled;
  } cases[] = {
      {"warn,tabryn*=info", Level::Info, "tabryn::control_server", true},
      {"warn,tabryn*=info", Level::Info, "wgpu_core", false},
      {"warn,tabryn*=info", Level::Warn, "wgpu_core", true},
      {"debug", Level::Debug, "anything", true},
      {"tabryn=debug", Level::Debug, "tabryn::print", true},
      {"tabryn=debug", Level::Warn, "other", false},
      {"tabryn=debug", Level::Error, "other", true},
      {"tabryn=debug", Level::Debug, "tabrynx", false},
      {"info,tabryn::graphics=trace,tabryn*=warn", Level::Trace, "tabryn::graphics", true},
      {"info,tabryn::graphics=trace,tabryn*=warn", Level::Info, "tabryn::print", false},
      {"abc=info,abd=error", Level::Info, "abc", true},
      {"tabryn::a*=error,tabryn::a*=trace", Level::Trace, "tabryn::ab", true},
      {"tabryn::a*=trace,tabryn::a*=error", Level::Trace, "tabryn::ab", false},
      {"tabryn", Level::Trace, "tabryn::x", true},
      {"=info,tabryn=loud", Level::Warn, "tabryn", false},
      {"off", Level::Error, "tabryn", false},
  };
  // A bare level sets the default, and with none the default is Error. "name=level" matches that
  // exact target or a "::" path below it, so tabryn matches tabryn::print but not tabrynx. A
  // trailing * matches any target with that prefix. An exact name beats a later wildcard, while
  // between equal patterns the later wins. A name with no level allows everything. A directive
  // with an empty name or an unknown level is dropped, and "off" disables all.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.filter) + " " + c.target);
    EXPECT_EQ(Filter::parse(c.filter).enabled(c.level, c.target), c.enabled);
  }
  Filter f = Filter::parse("=info,tabryn=loud");
  EXPECT_TRUE(f.directives.empty());
  EXPECT_EQ(f.default_level, Level::Error);
  // The most verbose level any directive or the default allows, here trace from the graphics
  // directive.
  EXPECT_EQ(Filter::parse("info,tabryn::graphics=trace").max_level(), Level::Trace);
}

TEST(LogRecord, Layout) {
  // Time in UTC with milliseconds and a Z, the level padded to five characters, the thread in
  // brackets, then target and message. A newline is added only when the message lacks one, a
  // newline inside the message is kept, and a negative time is clamped to the epoch.
  EXPECT_EQ(format_record(1741338302041.0, Level::Info, "main", "tabryn", "hello\n"),
            "2025-03-07T09:05:02.041Z INFO  [main] tabryn: hello\n");
  EXPECT_EQ(format_record(-5, Level::Error, "?", "t", "a\nb"), "1970-01-01T00:00:00.000Z ERROR [?] t: a\nb\n");
}

TEST(LogFile, WaitingRecordsAreReplayedUpTo512ThenCounted) {
  TempDir dir;
  auto l = quiet_logger("info");
  for (int i = 0; i < 600; ++i) l->log(Level::Info, "tabryn", "record " + std::to_string(i));
  auto path = l->open_log_file(dir.path / "logs");
  ASSERT_TRUE(path) << path.error();
  std::string text = slurp(*path);
  std::istringstream lines(text);
  std::string line;
  int n = 0;
  std::string last;
  while (std::getline(lines, line)) {
    if (n == 0) EXPECT_EQ(line, "2025-03-07T09:05:02.041Z INFO  [?] tabryn: record 0");
    last = line;
    ++n;
  }
  // 600 records were held but only 512 are replayed, plus one notice line, giving 513; the notice
  // counts the other 600 − 512 = 88.
  EXPECT_EQ(n, 513);
  EXPECT_EQ(last, "88 earlier log lines were dropped before the log file was opened");
}

TEST(LogFile, RotationKeepsTwoBackups) {
  TempDir dir;
  const auto logs = dir.path / "logs";
  std::filesystem::create_directories(logs);
  std::ofstream(logs / "tabryn.log") << "current";
  std::ofstream(logs / "tabryn.1.log") << "one";
  std::ofstream(logs / "tabryn.2.log") << "two";
  auto l = quiet_logger("info");
  ASSERT_TRUE(l->open_log_file(logs));
  // Each backup shifts up one place, the oldest .2 is discarded, and a new empty tabryn.log
  // starts. In an empty folder no backup is made.
  EXPECT_EQ(slurp(logs / "tabryn.2.log"), "one");
  EXPECT_EQ(slurp(logs / "tabryn.1.log"), "current");
  EXPECT_EQ(slurp(logs / "tabryn.log"), "");

  TempDir empty;
  auto l2 = quiet_logger("info");
  ASSERT_TRUE(l2->open_log_file(empty.path));
  EXPECT_TRUE(std::filesystem::exists(empty.path / "tabryn.log"));
  EXPECT_FALSE(std::filesystem::exists(empty.path / "tabryn.1.log"));
}

TEST(LogFile, CapStopsTheFileWithANotice) {
  TempDir dir;
  const std::string line = format_record(1741338302041.0, Level::Info, "?", "t", "x");
  // Room for exactly two records: the second brings the total to the cap and is still written.
  auto l = quiet_logger("info", line.size() * 2);
  std::vector<std::string> echoed;
  l->err_sink = [&](std::string_view s) { echoed.emplace_back(s); };
  auto path = l->open_log_file(dir.path);
  ASSERT_TRUE(path);
  // The first two records fill the cap exactly and are written. The third would go past it, so the
  // notice is written instead and the file stops. Every one of the four is still echoed to
  // err_sink.
  for (int i = 0; i < 4; ++i) l->log(Level::Info, "t", "x");
  EXPECT_EQ(slurp(*path), line + line + "log file reached " + std::to_string(line.size() * 2) +
                              " bytes; later records go to standard error only\n");
  EXPECT_EQ(echoed.size(), 4u);
}

TEST(LogFile, DiscardDropsWaitingRecords) {
  TempDir dir;
  auto l = quiet_logger("info");
  l->log(Level::Info, "t", "before");
  // Discarding empties the buffer and also keeps "after", logged before any file is open, from
  // being held, so the new file is empty.
  l->discard_buffered();
  l->log(Level::Info, "t", "after");
  auto path = l->open_log_file(dir.path);
  ASSERT_TRUE(path);
  EXPECT_EQ(slurp(*path), "");
}

TEST(LogFile, UnusableFolderFailsWithItsPath) {
  TempDir dir;
  std::filesystem::create_directories(dir.path);
  std::ofstream(dir.path / "file") << "x";
  auto l = quiet_logger("info");
  auto r = l->open_log_file(dir.path / "file" / "logs");
  ASSERT_FALSE(r);
  // The error text begins with the folder that could not be created, followed by ": ".
  EXPECT_EQ(r.error().rfind((dir.path / "file" / "logs").string() + ": ", 0), 0u);
}

}  // namespace
}  // namespace tabryn::logging
