// Inputs of the binary workbook fuzzer, replayed the way the fuzz target reads them: a package as it
// is, or one part of the writer's sample book replaced by the input.
#include <gtest/gtest.h>

#include "corpus_files.h"
#include "tabryn/xlsx/content_sniff.h"
#include "tabryn/xlsx/xlsb_read.h"
#include "xlsb_fuzz_input.h"

namespace tabryn {
namespace {

TEST(XlsbFuzzRegression, Inputs) {
  for (const auto& [name, bytes] : test_support::corpus_files("xlsb")) {
    SCOPED_TRACE(name);
    const std::string file = test_xlsb::fuzz_package(bytes);
    auto read = xlsb::read(file);
    if (!read) {
      EXPECT_FALSE(read.error().fmt().empty());
    }
    (void)xlsx::sniff_content(file);
  }
}

// The fuzzer's own packages must open, or it would explore nothing past the archive.
TEST(XlsbFuzzRegression, UnchangedPartsImport) {
  auto parts = test_xlsb::package_parts(test_xlsb::sample_book());
  for (size_t i = 0; i < test_xlsb::kFuzzParts.size(); ++i) {
    SCOPED_TRACE(test_xlsb::kFuzzParts[i]);
    const std::string input = std::string(1, char(i)) + test_xlsb::part(parts, test_xlsb::kFuzzParts[i]);
    auto read = xlsb::read(test_xlsb::fuzz_package(input));
    ASSERT_TRUE(read) << read.error().fmt();
    EXPECT_EQ(read->first.sheets.size(), 2u);
  }
}

}  // namespace
}  // namespace tabryn
