// Stand-ins for CUPS's client tools: shell scripts written to a private folder that goes first on
// PATH, recording their arguments and answering with the output and exit code a test chose.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tabryn::print::testing {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_file(const fs::path& p, std::string_view text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class FakeToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tabryn-print-test-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    bin_ = root_ / "bin";
    spool_ = root_ / "spool";
    fs::create_directories(bin_);
    fs::create_directories(spool_);
    const char* path = std::getenv("PATH");
    old_path_ = path != nullptr ? path : "";
    const char* tmpdir = std::getenv("TMPDIR");
    had_tmpdir_ = tmpdir != nullptr;
    if (had_tmpdir_) old_tmpdir_ = tmpdir;
    ::setenv("PATH", (bin_.string() + ":" + old_path_).c_str(), 1);
    ::setenv("TMPDIR", spool_.c_str(), 1);
  }
  void TearDown() override {
    ::setenv("PATH", old_path_.c_str(), 1);
    if (had_tmpdir_) {
      ::setenv("TMPDIR", old_tmpdir_.c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // A tool `name` that records its arguments (one per line) in <name>.args and answers with the
  // files <name>.out and <name>.err and the exit code in <name>.code (0 when absent). `extra` runs
  // first, with the arguments in "$@".
  void install(const std::string& name, const std::string& extra = "") {
    const std::string d = root_.string();
    std::string script = "#!/bin/sh\n"
                         "d='" + d + "'\n"
                         ": > \"$d/" + name + ".args\"\n"
                         "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$d/" + name + ".args\"; done\n" +
                         extra +
                         "[ -f \"$d/" + name + ".out\" ] && cat \"$d/" + name + ".out\"\n"
                         "[ -f \"$d/" + name + ".err\" ] && cat \"$d/" + name + ".err\" >&2\n"
                         "[ -f \"$d/" + name + ".code\" ] && exit \"$(cat \"$d/" + name + ".code\")\"\n"
                         "exit 0\n";
    write_file(bin_ / name, script);
    ::chmod((bin_ / name).c_str(), 0755);
  }
  // A tool `name` whose whole body after the shebang is `body`, with $d naming the test's folder.
  void install_script(const std::string& name, const std::string& body) {
    write_file(bin_ / name, "#!/bin/sh\nd='" + root_.string() + "'\n" + body);
    ::chmod((bin_ / name).c_str(), 0755);
  }
  void answer(const std::string& name, std::string_view out, std::string_view err = "", int code = 0) {
    write_file(root_ / (name + ".out"), out);
    write_file(root_ / (name + ".err"), err);
    write_file(root_ / (name + ".code"), std::to_string(code));
  }
  std::vector<std::string> args_of(const std::string& name) { return lines_of(read_file(root_ / (name + ".args"))); }
  bool spool_empty() const { return fs::is_empty(spool_); }

  fs::path root_, bin_, spool_;
  std::string old_path_, old_tmpdir_;
  bool had_tmpdir_ = false;
};

}  // namespace tabryn::print::testing
