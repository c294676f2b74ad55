// Print-job submission against a fake lp: the argument vector per setting, the private temporary
// file, receipts and error texts.
#include "tabryn/print/print_job.h"

#include <gtest/gtest.h>

#include <thread>

#include "fake_tools.h"
#include "submit.h"

namespace tabryn::print {
namespace {

using testing::FakeToolsTest;
using testing::read_file;

// The fake lp keeps what it saw of the file: its mode, its bytes, its standard input and any print
// test switch that leaked into its environment.
constexpr const char* kLpProbe =
    "for f in \"$@\"; do :; done\n"
    "stat -c %a \"$f\" > \"$d/lp.mode\"\n"
    "cat \"$f\" > \"$d/lp.copy\"\n"
    "cat > \"$d/lp.stdin\"\n"
    "env | grep '^WEFT_PRINT_' > \"$d/lp.env\"\n";

// Each test gets a fake lp that also records the temporary file's mode and bytes, its standard
// input and any leaked test switch.
class PrintJobTest : public FakeToolsTest {
 protected:
  void SetUp() override {
    FakeToolsTest::SetUp();
    install("lp", kLpProbe);
  }
};

// Each case lists lp's arguments before "--" and the file. The cases cover a title with shell
// characters passed verbatim, a printer named "-d", copies 0 and 40000, and an out-of-range duplex
// byte.
TEST_F(PrintJobTest, ArgumentVectorPerSetting) {
  struct Case {
    const char* what;
    PrintJob job;
    std::vector<std::string> expected;  // before "--" and the file
  } cases[] = {
      {"defaults, no printer", PrintJob{.title = "Book1", .printer = {}},
       {"-n", "1", "-o", "collate=true", "-o", "fit-to-page", "-t", "Book1"}},
      {"named printer, every option",
       PrintJob{.title = "Q3 \"final\"; rm -rf ~",
                .printer = "Office Laser 'A'",
                .copies = 3,
                .collate = false,
                .scaling = Scaling::Exact,
                .grayscale = true,
                .duplex = DuplexMode::OneSided},
       {"-d", "Office Laser 'A'", "-n", "3", "-o", "collate=false", "-o", "sides=one-sided", "-o",
        "print-scaling=none", "-o", "print-color-mode=monochrome", "-t", "Q3 \"final\"; rm -rf ~"}},
      {"empty printer name means the default, copies 0 print one",
       PrintJob{.title = "-t", .printer = "", .copies = 0, .duplex = DuplexMode::LongEdge},
       {"-n", "1", "-o", "collate=true", "-o", "sides=two-sided-long-edge", "-o", "fit-to-page", "-t", "-t"}},
      {"copies clamp to 32767, short edge",
       PrintJob{.title = "T", .printer = "-d", .copies = 40000, .duplex = DuplexMode::ShortEdge},
       {"-d", "-d", "-n", "32767", "-o", "collate=true", "-o", "sides=two-sided-short-edge", "-o", "fit-to-page",
        "-t", "T"}},
      {"an unknown duplex byte leaves the printer's setting",
       PrintJob{.title = "T", .printer = {}, .duplex = static_cast<DuplexMode>(7)},
       {"-n", "1", "-o", "collate=true", "-o", "fit-to-page", "-t", "T"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The answer is rewritten for each case, so the output and exit code of earlier cases do not
    // carry over.
    answer("lp", "request id is Office-1 (1 file(s))\n");
    auto receipt = print_pdf("%PDF-1.7 body", c.job);
    ASSERT_TRUE(receipt.has_value()) << receipt.error();
    auto args = args_of("lp");
    // Two more than expected: the "--" separator and the temporary file path.
    ASSERT_EQ(args.size(), c.expected.size() + 2);
    EXPECT_EQ(std::vector<std::string>(args.begin(), args.end() - 2), c.expected);
    EXPECT_EQ(args[args.size() - 2], "--");
    const std::string& file = args.back();
    // TMPDIR points at the spool folder, so the path lp got must start there.
    EXPECT_EQ(file.rfind((spool_ / "tabryn-print-").string(), 0), 0u) << file;
    // Same length as the template, so exactly six characters replaced the X's.
    EXPECT_EQ(file.size(), (spool_ / "tabryn-print-XXXXXX.pdf").string().size());
    EXPECT_TRUE(file.ends_with(".pdf"));
    // The file lp read has already been removed when print_pdf returns.
    EXPECT_TRUE(spool_empty());
  }
}

// The switches are set in the test's own environment, so an empty lp.env shows that run_child
// removed them from the child's environment.
TEST_F(PrintJobTest, LpReadsAPrivateCopyAndTheFileIsGoneAfterwards) {
  ::setenv("WEFT_PRINT_DRYRUN", "1", 1);
  ::setenv("WEFT_PRINT_TEST_SETTINGS", "1", 1);
  std::string pdf = "%PDF-1.7\n";
  // The explicit length keeps the leading zero byte, which a C string would end at, so the copy
  // check also covers binary content.
  pdf += std::string("\0\xff\x80 binary", 10);
  answer("lp", "request id is P-7 (1 file(s))\n");
  auto receipt = print_pdf(pdf, PrintJob{.title = "Book1", .printer = {}});
  ::unsetenv("WEFT_PRINT_DRYRUN");
  ::unsetenv("WEFT_PRINT_TEST_SETTINGS");
  ASSERT_TRUE(receipt.has_value()) << receipt.error();
  // mkostemps creates the file with mode 0600, and stat reports it as "600".
  EXPECT_EQ(read_file(root_ / "lp.mode"), "600\n");
  EXPECT_EQ(read_file(root_ / "lp.copy"), pdf);
  // lp's standard input is /dev/null, so cat records nothing.
  EXPECT_EQ(read_file(root_ / "lp.stdin"), "");
  EXPECT_EQ(read_file(root_ / "lp.env"), "");
  EXPECT_TRUE(spool_empty());
}

// The cases check the trimmed receipt on exit 0 (standard error ignored), then the order standard
// error, standard output, kJobRefused. An exit code of 137 is what decode_status gives for a child
// killed by a signal, and it still reads as a refusal.
TEST_F(PrintJobTest, ReceiptsAndErrorTexts) {
  struct Case {
    const char* what;
    std::string out, err;
    int code;
    bool ok;
    std::string text;
  } cases[] = {
      {"receipt trimmed", "  request id is Office-12 (1 file(s))\r\n", "warning\n", 0, true,
       "request id is Office-12 (1 file(s))"},
      {"empty receipt is still a success", "", "", 0, true, ""},
      {"invalid UTF-8 replaced", "id \xff\n", "", 0, true, "id \xEF\xBF\xBD"},
      {"standard error first", "ignored\n", "lp: The printer or class does not exist.\n", 1, false,
       "lp: The printer or class does not exist."},
      {"standard output when standard error is blank", "lp: error - no default destination\n", " \n", 2, false,
       "lp: error - no default destination"},
      {"nothing said", "", "", 1, false, "the print job was refused"},
      {"killed by a signal", "", "", 137, false, "the print job was refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    answer("lp", c.out, c.err, c.code);
    auto result = print_pdf("%PDF", PrintJob{.title = "T", .printer = {}});
    ASSERT_EQ(result.has_value(), c.ok);
    // A success compares the receipt and a failure compares the error text, both against the same
    // column.
    EXPECT_EQ(c.ok ? *result : result.error(), c.text);
    EXPECT_TRUE(spool_empty());
  }
}

// With PATH leading only to a missing folder, posix_spawnp fails, and its system text follows the
// spooler prefix.
TEST_F(PrintJobTest, MissingLpIsNamed) {
  ::setenv("PATH", (root_ / "nowhere").c_str(), 1);
  auto result = print_pdf("%PDF", PrintJob{.title = "T", .printer = {}});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "the print spooler is not available: No such file or directory");
  EXPECT_TRUE(spool_empty());
}

TEST_F(PrintJobTest, UnwritableTemporaryFolderIsNamed) {
  const auto missing = root_ / "missing";
  ::setenv("TMPDIR", missing.c_str(), 1);
  auto result = print_pdf("%PDF", PrintJob{.title = "T", .printer = {}});
  ASSERT_FALSE(result.has_value());
  // The message names the path that was tried: the folder, "tabryn-print-", six characters, ".pdf".
  const std::string prefix =
      "the print job could not be written: No such file or directory at path \"" + (missing / "tabryn-print-").string();
  EXPECT_EQ(result.error().rfind(prefix, 0), 0u) << result.error();
  // Six for the random characters and five for ".pdf" plus the closing quote.
  EXPECT_EQ(result.error().size(), prefix.size() + 6 + 5);
  EXPECT_TRUE(result.error().ends_with(".pdf\""));
  // The failure comes before lp would run, so lp never wrote its args file.
  EXPECT_FALSE(std::filesystem::exists(root_ / "lp.args"));
}

TEST_F(PrintJobTest, AHungSpoolerIsKilledWithEverythingItStarted) {
  // The fake leaves a process of its own holding the pipes, as a stuck backend would.
  install("lp", "sleep 60 &\necho $! > \"$d/lp.child\"\nsleep 60\n");
  // A 300 ms deadline against a fake that sleeps 60 s forces the time-out path.
  auto result = detail::print_pdf_within("%PDF", PrintJob{.title = "T", .printer = {}}, std::chrono::milliseconds(300));
  ASSERT_FALSE(result.has_value());
  // The error is the fixed kSubmitTimedOut text, whatever deadline print_pdf_within was given.
  EXPECT_EQ(result.error(), "the print job did not finish within 10 minutes");
  EXPECT_TRUE(spool_empty());
  // The background sleep was in lp's process group, so it got the kill too. Delivery is not
  // instant: wait (boundedly) for it to become a zombie awaiting its reaper, or to be gone.
  const pid_t child = std::stoi(read_file(root_ / "lp.child"));
  // /proc/PID/stat reads empty once the process is gone. For a zombie, the state field after the
  // command name in parentheses is "Z".
  const std::string stat_path = "/proc/" + std::to_string(child) + "/stat";
  bool dead = false;
  // Up to 1000 checks 10 ms apart, about ten seconds in all, before the test gives up.
  for (int i = 0; i < 1000 && !dead; ++i) {
    const std::string stat = read_file(stat_path);
    dead = stat.empty() || stat.find(") Z") != std::string::npos;
    if (!dead) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(dead) << read_file(stat_path);
}

}  // namespace
}  // namespace tabryn::print
