// The check subcommand end to end: the built program over folders of workbooks written by the
// project's own writer, with its exit codes, its text report and its JSON report.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "check/check.h"
#include "check/report.h"
#include "check_fixtures.h"
#include "cli_process.h"
#include "cli.h"

using namespace tabryn;
using namespace tabryn::check;
using namespace tabryn::check::testing;
namespace fs = std::filesystem;

namespace {

using cli_process::CliRun;

// A fresh empty folder under the system's temporary folder, removed with the object.
struct TempDir {
  // Holds the folder that mkdtemp created.
  fs::path path;
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "tabryn-check-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX of the buffer in place, so it needs the writable data
    // of the string rather than a copy.
    path = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    // Uses the error_code overload so that a failed removal can't throw out of the destructor.
    fs::remove_all(path, ec);
  }
  void write(const std::string& rel, const std::string& bytes) const {
    // Creates the parent folders first, so nested names such as "z/d.xlsx" can be written.
    fs::create_directories((path / rel).parent_path());
    std::ofstream(path / rel, std::ios::binary) << bytes;
  }
};

// Runs the program with standard output and error going to files.
CliRun run_cli(std::vector<std::string> args, const fs::path& work) {
  // Every run gets `work` as its folder, so relative paths in the arguments resolve inside the
  // test's own temporary folder.
  return cli_process::run_cli_in(work, std::move(args), false);
}

// A1 = 3 and B1 = A1*2 saved as 6: recalculation gives 6, so every checked cell matches.
Workbook agreeing_book() {
  Workbook book = Workbook::make();
  book.sheet_mut(0)->set_cell(0, 0, Cell(Value::number(3)));
  book.sheet_mut(0)->set_cell(0, 1, formula_cell("=A1*2", Value::number(6)));
  return book;
}

// A1 = 2 and B1 = A1*3 saved as 7: recalculation gives 6, so B1 is a mismatch with no mismatching
// precedent.
Workbook mismatching_book() {
  Workbook book = Workbook::make();
  book.sheet_mut(0)->set_cell(0, 0, Cell(Value::number(2)));
  book.sheet_mut(0)->set_cell(0, 1, formula_cell("=A1*3", Value::number(7)));
  return book;
}

// The usage text that follows every argument error, ending in a newline.
const std::string kUsageTail = std::string(cli::kUsage) + "\n";

}  // namespace

// Of the eleven names written, only three are listed. Names starting with "." or "~$" are skipped,
// and so are folders with those starts. Other extensions, a bare ".xlsx" and names without an
// extension are skipped too. The list comes out in byte order, so "B.XLSM" sorts before "a.xlsx".
TEST(CheckDriver, WalksFoldersInNameOrder) {
  TempDir dir;
  for (const char* name : {"a.xlsx", "B.XLSM", ".hidden.xlsx", "~$a.xlsx", "c.xls", "notes.txt", ".xlsx",
                           "z/d.xlsx", ".git/e.xlsx", "~$dir/f.xlsx", "noext"})
    dir.write(name, "x");
  std::vector<fs::path> list;
  walk_dir(dir.path, 0, list);
  EXPECT_EQ(list, (std::vector<fs::path>{dir.path / "B.XLSM", dir.path / "a.xlsx", dir.path / "z" / "d.xlsx"}));

  // A missing folder, or a starting depth of 33, adds nothing to the list.
  std::vector<fs::path> none;
  walk_dir(dir.path / "missing", 0, none);
  EXPECT_TRUE(none.empty());
  walk_dir(dir.path, 33, none);
  EXPECT_TRUE(none.empty());
}

// Each bad invocation exits with 2, prints nothing to standard output and writes "tabryn-cli:
// <message>" and the usage to standard error. When both options are bad, the --tolerance error is
// the one reported. --tolerance rejects non-numbers, negatives, infinity and NaN. --max-report
// rejects fractions, negatives, a bare sign and values too large to hold.
TEST(CheckDriver, ArgumentErrors) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"check"}, "missing <file-or-dir>"},
      {{"check", "a.xlsx", "--tolerance", "x"}, "--tolerance needs a number \u2265 0, not `x`"},
      {{"check", "a.xlsx", "--tolerance", "-1"}, "--tolerance needs a number \u2265 0, not `-1`"},
      {{"check", "a.xlsx", "--tolerance=inf"}, "--tolerance needs a number \u2265 0, not `inf`"},
      {{"check", "a.xlsx", "--tolerance", "NaN"}, "--tolerance needs a number \u2265 0, not `NaN`"},
      {{"check", "a.xlsx", "--tolerance", "-1", "--max-report", "x"},
       "--tolerance needs a number \u2265 0, not `-1`"},
      {{"check", "a.xlsx", "--max-report", "1.5"}, "--max-report needs a whole number, not `1.5`"},
      {{"check", "a.xlsx", "--max-report", "-1"}, "--max-report needs a whole number, not `-1`"},
      {{"check", "a.xlsx", "--max-report", "+"}, "--max-report needs a whole number, not `+`"},
      {{"check", "a.xlsx", "--max-report", "99999999999999999999999"},
       "--max-report needs a whole number, not `99999999999999999999999`"},
      {{"check", "a.xlsx", "--max-report"}, "--max-report needs a value"},
      {{"check", "a.xlsx", "--bogus"}, "unknown option --bogus"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const CliRun r = run_cli(c.args, dir.path);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tabryn-cli: " + std::string(c.message) + "\n" + kUsageTail);
  }
}

// Each of these values is accepted on an empty folder, with exit 0 and nothing on standard error.
// They include -0, 1e-400 (which underflows to zero), a leading "+" on the count and a repeated
// --tolerance.
TEST(CheckDriver, AcceptedOptionValues) {
  TempDir dir;
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"--tolerance", "0"}, {"--tolerance", "-0"}, {"--tolerance", "1e-400"}, {"--max-report", "+5"},
           {"--max-report", "0"}, {"--tolerance", "1", "--tolerance", "2", "--json"}}) {
    args.insert(args.begin(), {"check", dir.path.string()});
    const CliRun r = run_cli(args, dir.path);
    // After the insertion, args[2] and args[3] are the first option and its value.
    SCOPED_TRACE(args[2] + " " + args[3]);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
  }
  // When --tolerance is repeated, the last value wins, so the JSON report shows 2.5.
  const CliRun last = run_cli({"check", dir.path.string(), "--tolerance", "1", "--tolerance=2.5", "--json"}, dir.path);
  EXPECT_NE(last.out.find("\"tolerance\": 2.5"), std::string::npos) << last.out;
}

// With no files, the text report is just the table header and the three summary lines, all zero,
// and the exit code is 0.
TEST(CheckDriver, EmptyFolderReportsZeroFiles) {
  TempDir dir;
  const CliRun r = run_cli({"check", dir.path.string()}, dir.path);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out,
            "\n"
            "file  formulas   checked   matched  mismatch  no-oracle  volatile  round trip\n"
            "\n"
            "files: 0 (0 opened, 0 failed to open)\n"
            "formula cells: 0 (0 checked: 0 matched, 0 mismatched; 0 no oracle; 0 volatile)\n"
            "round trip: 0 of 0 files differ\n");
}

// A file whose formulas all match exits with 0. Any mismatch makes the exit code 1. An unopenable
// path gets its own section, and the text after its path is the system's message, which is not
// compared.
TEST(CheckDriver, TextReportAndExitCodes) {
  TempDir dir;
  dir.write("good.xlsx", xlsx_of(agreeing_book()));
  const std::string good = (dir.path / "good.xlsx").string();
  CliRun r = run_cli({"check", good}, dir.path);
  EXPECT_EQ(r.code, 0) << r.out;

  dir.write("bad.xlsx", xlsx_of(mismatching_book()));
  const std::string bad = (dir.path / "bad.xlsx").string();
  const std::string missing = (dir.path / "missing.xlsx").string();
  r = run_cli({"check", bad, missing}, dir.path);
  EXPECT_EQ(r.code, 1);
  // Each file gets a "== path" section with its counts, one line per listed mismatch, and its
  // round trip result.
  const std::string expected_head = "== " + bad +
                                    "\n"
                                    "  formulas 1: 1 checked, 0 matched, 1 mismatched, 0 no oracle, 0 volatile\n"
                                    "  mismatch Sheet1!B1  =A1*3  expected 7  got 6  [(no function)]\n"
                                    "  round trip: all equal\n"
                                    "== " +
                                    missing + "\n  can't open: " + missing + ": ";
  EXPECT_TRUE(r.out.starts_with(expected_head)) << r.out;
  // The report ends with the function table, the mismatch signatures and the totals across all
  // files.
  const std::string tail =
      "\n"
      "top mismatching functions (primary = no mismatching precedent):\n"
      "  function               primary  mismatched   checked\n"
      "  (no function)                1           1         1\n"
      "\n"
      "mismatch signatures (expected \u2192 Morvane Sheet):\n"
      "         1  number \u2192 number\n"
      "\n"
      "files: 2 (1 opened, 1 failed to open)\n"
      "formula cells: 1 (1 checked: 0 matched, 1 mismatched; 0 no oracle; 0 volatile)\n"
      "round trip: 0 of 1 files differ\n";
  EXPECT_TRUE(r.out.ends_with(tail)) << r.out;
}

// The read end of the pipe is closed before the program starts, so every write to its standard
// output goes to a pipe with no reader. The test requires a normal exit with the usual code: 1 for
// the mismatching file and 0 for the empty folder.
TEST(CheckDriver, ClosedPipeKeepsTheExitCode) {
  TempDir dir;
  dir.write("bad.xlsx", xlsx_of(mismatching_book()));
  for (const auto& [file, code] : {std::pair{"bad.xlsx", 1}, std::pair{"none", 0}}) {
    SCOPED_TRACE(file);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ::close(fds[0]);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // In the child, this puts the pipe's write end on descriptor 1 and then closes the original
    // descriptor.
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[1]);
    std::string exe = TABRYN_CLI_PATH;
    std::string word = "check";
    std::string target = file == std::string("none") ? (dir.path / "empty").string() : (dir.path / file).string();
    // The empty folder is the target of the "none" case. create_directories doesn't fail when the
    // folder is already there from an earlier loop.
    fs::create_directories(dir.path / "empty");
    char* argv[] = {exe.data(), word.data(), target.data(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, TABRYN_CLI_PATH, &fa, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), code);
  }
}

TEST(CheckDriver, JsonReport) {
  TempDir dir;
  dir.write("bad.xlsx", xlsx_of(mismatching_book()));
  // With --max-report 0 no mismatch is listed, but the count stays at 1 and so does the exit code.
  const CliRun r = run_cli({"check", dir.path.string(), "--json", "--max-report", "0"}, dir.path);
  EXPECT_EQ(r.code, 1);
  auto doc = nlohmann::json::parse(r.out);
  std::vector<std::string> top;
  size_t at = 0;
  // Members of the top level are indented by two spaces exactly.
  while ((at = r.out.find("\n  \"", at)) != std::string::npos) {
    // Moves past those four characters to the first letter of the key.
    at += 4;
    top.push_back(r.out.substr(at, r.out.find('"', at) - at));
  }
  // The top-level keys appear in alphabetical order.
  EXPECT_EQ(top, (std::vector<std::string>{"files", "functions", "schema", "signatures", "tolerance", "totals"}));
  EXPECT_EQ(doc["schema"], "tabryn-check/1");
  // The default tolerance is written as 1e-9.
  EXPECT_NE(r.out.find("\"tolerance\": 1e-9"), std::string::npos);
  const auto& file = doc["files"][0];
  EXPECT_EQ(file["opened"], true);
  EXPECT_EQ(file["error"], nullptr);
  EXPECT_EQ(file["calc"]["mismatched"], 1);
  // The mismatch list is empty because of --max-report 0, while the count above stays 1.
  EXPECT_EQ(file["calc"]["mismatches"], nlohmann::json::array());
  EXPECT_EQ(file["calc"]["signatures"]["number \u2192 number"], 1);
  // Every opened file reports all 14 round trip categories, even when none of them differs.
  EXPECT_EQ(file["roundTrip"]["categories"].size(), 14u);
  EXPECT_EQ(file["roundTrip"]["categories"]["values"], (nlohmann::json{{"diffs", 0}, {"equal", true}, {"examples", nlohmann::json::array()}}));
  EXPECT_EQ(doc["totals"]["mismatched"], 1);
  EXPECT_EQ(doc["totals"]["categoriesDiffering"], nlohmann::json::object());
  EXPECT_EQ(doc["functions"][0]["name"], "(no function)");
  EXPECT_TRUE(r.out.ends_with("}\n"));
}

// A blank actual value becomes null, and an error value becomes an object with an "error" member.
// A newline in the formula is kept as a JSON string character.
TEST(CheckReport, JsonMismatchAndUnopenedFile) {
  Mismatch m;
  m.cell = "Sheet1!A1";
  m.formula = "=A\n1";
  m.expected = Value::error(CellError::NA);
  m.actual = Value();
  m.kind = "blank";
  m.functions = {"SUM"};
  m.primary = true;
  EXPECT_EQ(mismatch_json(m), (nlohmann::json{{"actual", nullptr},
                                              {"cell", "Sheet1!A1"},
                                              {"expected", {{"error", "#N/A"}}},
                                              {"formula", "=A\n1"},
                                              {"functions", {"SUM"}},
                                              {"kind", "blank"},
                                              {"primary", true}}));
  // A file that failed to open still gets the full JSON shape, with zero counts and empty
  // categories.
  FileReport r;
  r.path = "x.xlsx";
  r.open_error = "gone";
  const auto j = file_json(r);
  EXPECT_EQ(j["opened"], false);
  EXPECT_EQ(j["error"], "gone");
  EXPECT_EQ(j["calc"]["formulaCells"], 0);
  EXPECT_EQ(j["roundTrip"]["categories"], nlohmann::json::object());
  EXPECT_EQ(j["roundTrip"]["differing"], nlohmann::json::array());
}

// The three reports cover a failed round trip with a 60-character path, two differing categories,
// and an open error containing a newline.
TEST(CheckReport, TableRowsAndSummary) {
  FileReport failed;
  failed.path = std::string(60, 'p');
  failed.round_trip_error = "write failed: x";
  FileReport differs;
  differs.path = "ab";
  differs.categories.emplace_back("values", 20);
  differs.categories.emplace_back("numFmts", 20);
  differs.categories[0].note("Sheet1!A1: 1 \u2192 2\tx");
  differs.categories[1].diffs = 3;
  FileReport unopened;
  unopened.path = "u";
  unopened.open_error = "bad\nthing";
  const std::vector<FileReport> reports{failed, differs, unopened};
  const std::string text = text_report(reports, totals(reports), 20);
  // A path longer than the 50-column field is cut to an ellipsis plus its last 49 characters.
  // Shorter paths are padded to 50 columns.
  const std::string w50 = "\u2026" + std::string(49, 'p');
  EXPECT_NE(text.find("\n" + w50 + "         0         0         0         0          0         0  FAILED\n"),
            std::string::npos)
      << text;
  // Differing categories are joined with commas in the order the report holds them.
  EXPECT_NE(text.find("\nab" + std::string(48, ' ') + "         0         0         0         0          0         0  values,numFmts\n"),
            std::string::npos)
      << text;
  // In the table row the open error's newline is escaped as "\n". The detail line checked next
  // keeps the raw newline.
  EXPECT_NE(text.find("\nu" + std::string(49, ' ') + "  can't open: bad\\nthing\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  can't open: bad\nthing\n"), std::string::npos);
  // A noted example is printed with its tab escaped as "\t".
  EXPECT_NE(text.find("  round trip values: 1 difference(s)\n    Sheet1!A1: 1 \u2192 2\\tx\n"), std::string::npos);
  // numFmts has 3 differences but no noted example, so all of them show as "… 3 more".
  EXPECT_NE(text.find("  round trip numFmts: 3 difference(s)\n    \u2026 3 more\n"), std::string::npos);
  // The denominator counts only opened files, and the failed round trip counts as differing.
  // Categories are counted once per file and listed by name.
  EXPECT_TRUE(text.ends_with("round trip: 2 of 2 files differ (1 failed); categories (files): numFmts 1, values 1\n"))
      << text;
  // A differing round trip alone makes the exit code 1. An empty list of reports gives 0.
  EXPECT_EQ(exit_code({differs}), 1);
  EXPECT_EQ(exit_code({}), 0);
}
