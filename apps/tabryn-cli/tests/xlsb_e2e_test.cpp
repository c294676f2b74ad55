// The built program on a binary workbook made by the test support's record writer: cat as CSV, info
// with the hidden sheet marked, the import notes on standard error, and a damaged package refused.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scratch_dir.h"
#include "xlsb_writer.h"

extern char** environ;

namespace tabryn {
namespace {

namespace fs = std::filesystem;

struct CliRun {
  int code = -1;
  std::string out, err;
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Runs the program inside `dir`, so that files are named as the user would name them.
CliRun run_in(const fs::path& dir, std::vector<std::string> args) {
  CliRun r;
  const fs::path out = dir / ".out";
  const fs::path err = dir / ".err";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  args.insert(args.begin(), TABRYN_CLI_PATH);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, TABRYN_CLI_PATH, &fa, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&fa);
  r.out = slurp(out);
  r.err = slurp(err);
  return r;
}

TEST(XlsbEndToEnd, CatInfoAndDamage) {
  test_support::ScratchDir dir("tabryn_cli_xlsb_");
  auto parts = test_xlsb::package_parts(test_xlsb::sample_book());
  dir.write("book.xlsb", test_xlsb::zip(parts));
  test_xlsb::part(parts, "xl/worksheets/sheet1.bin").pop_back();
  dir.write("bad.xlsb", test_xlsb::zip(parts));

  const CliRun cat = run_in(dir.dir(), {"cat", "book.xlsb", "--csv"});
  EXPECT_EQ(cat.code, 0) << cat.err;
  EXPECT_EQ(cat.out,
            "Item,Qty,Price,Ok,Err,Total\n"
            "Apple,3,1.25,TRUE,#DIV/0!,3.75\n"
            "Pear,10.5,2,FALSE,#N/A,none\n"
            ",,,,,\n"
            "Merged,,,,,\n");
  // The import notes: the data-only note first, the skipped-block sentence once.
  const std::string note = "Warning: XLSB data-only import: formulas become their saved results";
  EXPECT_EQ(cat.err.rfind(note, 0), 0u) << cat.err;
  const std::string blocks = "Warning: Unsupported XLSB future-record and alternate-content blocks were skipped.\n";
  const size_t first = cat.err.find(blocks);
  EXPECT_NE(first, std::string::npos) << cat.err;
  EXPECT_EQ(cat.err.find(blocks, first + 1), std::string::npos);

  const CliRun info = run_in(dir.dir(), {"info", "book.xlsb"});
  EXPECT_EQ(info.code, 0) << info.err;
  EXPECT_NE(info.out.find("* Data: used A1:F5, 19 cells\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("  Notes (Hidden): used A1, 1 cells\n"), std::string::npos) << info.out;

  const CliRun bad = run_in(dir.dir(), {"cat", "bad.xlsb", "--csv"});
  EXPECT_NE(bad.code, 0);
  EXPECT_EQ(bad.out, "");
  EXPECT_NE(bad.err.find("We can't import 'bad.xlsb': the file is not a valid spreadsheet: XLSB: truncated record or "
                         "string"),
            std::string::npos)
      << bad.err;
}

}  // namespace
}  // namespace tabryn
