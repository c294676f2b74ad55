// The built program on a binary workbook made by the test support's record writer: cat as CSV, info
// with the hidden sheet marked, the import notes on standard error, and a damaged package refused.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_process.h"
#include "scratch_dir.h"
#include "xlsb_writer.h"

namespace tabryn {
namespace {

namespace fs = std::filesystem;

using cli_process::CliRun;

// Runs the program inside `dir`, so that files are named as the user would name them.
CliRun run_in(const fs::path& dir, std::vector<std::string> args) {
  return cli_process::run_cli_in(dir, std::move(args), true);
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
