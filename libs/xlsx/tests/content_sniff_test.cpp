// Content sniffing: the kind of a file by its first bytes.
#include <gtest/gtest.h>

#include "cfb_writer.h"
#include "tabryn/xlsx/content_sniff.h"
#include "xlsb_writer.h"
#include "zip_builder.h"

namespace tabryn {
namespace {

// An empty input or a lone zero byte is Unknown, while text with a byte-order mark passes even
// when it holds zero or control bytes. Without a mark, three 0x07 bytes in sixty still count as
// text but four don't; tab, CR, LF, VT and FF are text. The full eight-byte signature is needed,
// since seven of its bytes give Unknown, and the zip prefix alone is enough for Zip.
TEST(ContentSniff, Kinds) {
  const std::string sig("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  struct Case {
    const char* what;
    std::string bytes;
    ContentKind expected;
  };
  const Case cases[] = {
      {"empty", "", ContentKind::Unknown},
      {"one letter", "a", ContentKind::Text},
      {"one zero byte", std::string(1, '\0'), ContentKind::Unknown},
      {"UTF-16 with zero bytes", "\xFF\xFE" + std::string("a\0b\0", 4), ContentKind::Text},
      {"UTF-16 big-endian", "\xFE\xFF" + std::string("\0a", 2), ContentKind::Text},
      {"UTF-8 mark", "\xEF\xBB\xBF\x01\x01\x01", ContentKind::Text},
      {"three bells in sixty", std::string(3, '\x07') + std::string(57, 'x'), ContentKind::Text},
      {"four bells in sixty", std::string(4, '\x07') + std::string(56, 'x'), ContentKind::Unknown},
      {"tabs and line ends", "a\tb\r\nc\x0B\x0C", ContentKind::Text},
      {"seven signature bytes", sig.substr(0, 7), ContentKind::Unknown},
      {"damaged zip", "PK\x03\x04garbage", ContentKind::Zip},
      {"workbook", test_cfb::build({{u"Workbook", "x"}}), ContentKind::Xls},
      {"book", test_cfb::build({{u"Book", "x"}}), ContentKind::Xls},
      {"encrypted beside a workbook",
       test_cfb::build({{u"Workbook", "x"}, {u"EncryptionInfo", "x"}, {u"EncryptedPackage", "y"}}),
       ContentKind::EncryptedPackage},
      {"other compound", test_cfb::build({{u"WordDocument", "x"}}), ContentKind::OtherCompound},
      {"damaged compound", sig + std::string(100, '\x01'), ContentKind::OtherCompound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(xlsx::sniff_content(c.bytes), c.expected);
  }
}

// An OpenDocument spreadsheet is known only from an entry named exactly "mimetype" that holds the
// spreadsheet type with nothing after it. Any other zip, including one holding only
// xl/workbook.bin, stays Zip.
TEST(ContentSniff, ZipPackages) {
  using tabryn::testing::build_zip;
  EXPECT_EQ(xlsx::sniff_content(build_zip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}})),
            ContentKind::Ods);
  // A binary workbook is known by its relationships and content types, not by a part's name.
  test_xlsb::BookSpec book;
  book.sheets.push_back({"Sheet1", test_xlsb::worksheet("")});
  EXPECT_EQ(xlsx::sniff_content(test_xlsb::build_package(book)), ContentKind::Xlsb);
  EXPECT_EQ(xlsx::sniff_content(build_zip({{"xl/workbook.bin", "x"}})), ContentKind::Zip);
  EXPECT_EQ(xlsx::sniff_content(build_zip({{"mimetype", "application/vnd.oasis.opendocument.text"}})),
            ContentKind::Zip);
  // The mimetype entry is found by its exact name and must hold the type alone.
  EXPECT_EQ(xlsx::sniff_content(build_zip({{"MIMETYPE", "application/vnd.oasis.opendocument.spreadsheet"}})),
            ContentKind::Zip);
  EXPECT_EQ(xlsx::sniff_content(build_zip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet\n"}})),
            ContentKind::Zip);
}

}  // namespace
}  // namespace tabryn
