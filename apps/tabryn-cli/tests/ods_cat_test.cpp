// cat and info over an OpenDocument spreadsheet built in code: the saved results, the date in its
// imported format, the merge and the second sheet, with the import report on standard error.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli.h"
#include "ods_writer.h"

namespace tabryn {
namespace {

namespace fs = std::filesystem;

struct Ran {
  int code = -1;
  std::string out;
  std::string err;
};

Ran run(std::vector<std::string> args) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  Ran r;
  r.code = cli::main(args);
  r.out = ::testing::internal::GetCapturedStdout();
  r.err = ::testing::internal::GetCapturedStderr();
  return r;
}

TEST(OdsCat, SampleBook) {
  const fs::path dir = fs::temp_directory_path() / ("tabryn_ods_cat_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string book = (dir / "book.ods").string();
  std::ofstream(book, std::ios::binary) << test_ods::sample_book();

  const Ran cat = run({"cat", book, "--csv"});
  EXPECT_EQ(cat.code, 0) << cat.err;
  EXPECT_EQ(cat.out, "Item,Qty,Next\nApple,3,4\nPear,10,11\nTotal,13,2024-01-05\nMerged,,\n");
  EXPECT_NE(cat.err.find("ODS data-only import: formulas become their saved results and will not recalculate."),
            std::string::npos);

  const Ran info = run({"info", book});
  EXPECT_EQ(info.code, 0) << info.err;
  EXPECT_NE(info.out.find("Data"), std::string::npos);
  EXPECT_NE(info.out.find("Notes"), std::string::npos);

  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace tabryn
