/*
 * Table tests of parse_command_line, parse_port, app_data_dir and splash_skipped. The last two
 * read the environment, so their tests set variables for each case and restore or unset them
 * afterwards.
 */
#include <gtest/gtest.h>

#include "command_line.h"

namespace tabryn::app {
namespace {

// Each row holds the args and the environment port, then the expected version flag, sample,
// control port and files. "--sample" takes the next argument whatever it is; a lone one gives
// "sales", and the last one wins. A bad or missing "--control" value leaves no port even when the
// environment gives one. "-psn_" arguments are dropped while other dashed words stay files, and
// "-V" sets version while also staying a file.
TEST(CommandLine, Arguments) {
  struct Case {
    std::vector<std::string> args;
    std::optional<uint16_t> env_port;
    bool version;
    std::optional<std::string> sample;
    std::optional<uint16_t> port;
    std::vector<std::string> files;
  } cases[] = {
      {{"--sample", "--version"}, {}, true, "--version", {}, {}},
      {{"--sample"}, {}, false, "sales", {}, {}},
      {{"--sample", "budget", "--sample", "grades"}, {}, false, "grades", {}, {}},
      {{"--sample", "--control", "8080"}, {}, false, "--control", {}, {"8080"}},
      {{"--control", "x"}, 7000, false, {}, {}, {}},
      {{"--control", "+7001"}, 7000, false, {}, 7001, {}},
      {{"--control", "65536"}, {}, false, {}, {}, {}},
      {{"--control"}, 7000, false, {}, {}, {}},
      {{}, 7000, false, {}, 7000, {}},
      {{"-psn_0_123", "-psn", "", "-x", "a.xlsx"}, {}, false, {}, {}, {"-psn", "", "-x", "a.xlsx"}},
      {{"a.xlsx", "-V"}, {}, true, {}, {}, {"a.xlsx", "-V"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    CommandLine cl = parse_command_line(c.args, c.env_port);
    EXPECT_EQ(cl.version, c.version);
    EXPECT_EQ(cl.sample, c.sample);
    EXPECT_EQ(cl.control_port, c.port);
    EXPECT_EQ(cl.files, c.files);
  }
}

// Ports accept an optional leading plus and leading zeros, must otherwise be all digits, and run
// from 0 to 65535.
TEST(CommandLine, Ports) {
  struct Case {
    const char* text;
    std::optional<uint16_t> port;
  } cases[] = {{"0", 0}, {"+80", 80}, {"65535", 65535}, {"65536", {}}, {"", {}}, {"+", {}},
               {"-1", {}}, {" 80", {}}, {"8o", {}}, {"0000080", 80}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_port(c.text), c.port);
  }
}

// XDG_CONFIG_HOME counts only when it is absolute; otherwise HOME/.config is used, and an empty or
// relative HOME gives no folder.
TEST(CommandLine, DataFolderStandsInForTheApplicationDataFolder) {
  struct Case {
    const char* config;  // null: unset
    const char* home;
    std::optional<std::string> dir;
  } cases[] = {
      {"/c", "/h", "/c/MvSheet"},
      {nullptr, "/h", "/h/.config/MvSheet"},
      {"", "/h", "/h/.config/MvSheet"},
      {"relative", "/h", "/h/.config/MvSheet"},
      {"", "", std::nullopt},
      {nullptr, "rel", std::nullopt},
  };
  // The values are copied into strings because getenv's pointers may not survive the setenv calls
  // below.
  const char* saved_config = std::getenv("XDG_CONFIG_HOME");
  const char* saved_home = std::getenv("HOME");
  std::string keep_config = saved_config ? saved_config : "", keep_home = saved_home ? saved_home : "";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config ? c.config : "(unset)");
    if (c.config) setenv("XDG_CONFIG_HOME", c.config, 1); else unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", c.home, 1);
    auto dir = app_data_dir();
    EXPECT_EQ(dir ? std::optional<std::string>(dir->string()) : std::nullopt, c.dir);
  }
  if (saved_config) setenv("XDG_CONFIG_HOME", keep_config.c_str(), 1); else unsetenv("XDG_CONFIG_HOME");
  if (saved_home) setenv("HOME", keep_home.c_str(), 1); else unsetenv("HOME");
}

TEST(CommandLine, SplashSwitch) {
  struct Case {
    const char* value;
    bool skipped;
  } cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"00", true}, {"1", true}, {"no", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    // Only an unset, empty or exactly "0" value keeps the splash; "00" does not count as zero.
    if (c.value) setenv("MV_NO_SPLASH", c.value, 1); else unsetenv("MV_NO_SPLASH");
    EXPECT_EQ(splash_skipped(), c.skipped);
  }
  unsetenv("MV_NO_SPLASH");
}

}  // namespace
}  // namespace tabryn::app
