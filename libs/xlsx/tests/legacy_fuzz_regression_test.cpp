// Inputs of the legacy-workbook and encrypted-package fuzzers, replayed the way the fuzz targets
// read them: a Workbook stream wrapped in a compound file, and a length-prefixed EncryptionInfo
// stream followed by the EncryptedPackage stream.
#include <gtest/gtest.h>

#include "cfb_writer.h"
#include "corpus_files.h"
#include "tabryn/xlsx/content_sniff.h"
#include "tabryn/xlsx/crypto.h"
#include "tabryn/xlsx/xls_read.h"

namespace tabryn {
namespace {

TEST(LegacyFuzzRegression, XlsInputs) {
  for (const auto& [name, bytes] : test_support::corpus_files("xls")) {
    SCOPED_TRACE(name);
    const std::string file =
        bytes.starts_with("\xD0\xCF\x11\xE0") ? bytes : test_cfb::build({{u"Workbook", bytes}});
    auto read = xls::read_globals(file);
    if (!read) {
      EXPECT_FALSE(read.error().fmt().empty());
    }
    (void)xlsx::sniff_content(file);
  }
}

TEST(LegacyFuzzRegression, EncryptedInputs) {
  for (const auto& [name, bytes] : test_support::corpus_files("encrypted")) {
    SCOPED_TRACE(name);
    if (bytes.size() < 2) continue;
    const size_t n = std::min<size_t>(bytes.size() - 2, size_t(uint8_t(bytes[0]) | uint8_t(bytes[1]) << 8));
    const std::string file =
        test_cfb::build({{u"EncryptionInfo", bytes.substr(2, n)}, {u"EncryptedPackage", bytes.substr(2 + n)}});
    auto checked = crypto::check_package(file);
    if (!checked) {
      EXPECT_NE(checked.error().kind, crypto::DecryptError::Kind::WrongPassword);
    }
    (void)xlsx::sniff_content(file);
  }
}

}  // namespace
}  // namespace tabryn
