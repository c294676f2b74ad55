// File formats by extension, path pieces, and content kinds by the bytes.
#include "tabryn/engine/files/file_format.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>


namespace tabryn {
namespace {

constexpr std::string_view kCompoundSignature{"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8};

TEST(FileFormat, ByExtension) {
  struct Case {
    std::string path;
    std::optional<FileFormat> expected;
  } cases[] = {
      {"a/book.XLSM", FileFormat::Xlsx}, {"b.xltx", FileFormat::Xlsx}, {"q3.xls", FileFormat::Xls},
      {"x.xlt", FileFormat::Xls},        {"x.xlsb", FileFormat::Xlsb}, {"x.ods", FileFormat::Ods},
      {"x.csv", FileFormat::Csv},        {"x.tab", FileFormat::Tsv},   {"notes.TXT", FileFormat::Tsv},
      {"x.tbjson", FileFormat::Json},    {"x.htm", FileFormat::Html},  {"report.pdf", std::nullopt},
      {".csv", std::nullopt},            {"dir/..", std::nullopt},     {"noext", std::nullopt},
      {"a.csv/", FileFormat::Csv},       {"x.\xFF", std::nullopt},     {"a.b.json", FileFormat::Json},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(file_format_from_path(c.path), c.expected);
  }
}

TEST(FileFormat, PathPieces) {
  EXPECT_EQ(io::last_component("/tmp/x/data.csv"), "data.csv");
  EXPECT_EQ(io::path_stem("/tmp/x/data.tar.csv"), "data.tar");
  EXPECT_EQ(io::path_stem(".hidden"), ".hidden");
  EXPECT_EQ(io::path_stem("/"), std::nullopt);
  EXPECT_EQ(io::path_extension("a."), "");
}

// A compound file of 512-byte sectors: header, one FAT sector (sector 0), one directory sector
// (sector 1) holding the root entry and one stream named `stream`.
std::string compound_with(std::u16string_view stream) {
  std::string b(512 * 3, '\0');
  std::memcpy(b.data(), kCompoundSignature.data(), 8);
  auto put16 = [&](size_t off, uint16_t v) {
    b[off] = static_cast<char>(v & 0xFF);
    b[off + 1] = static_cast<char>(v >> 8);
  };
  auto put32 = [&](size_t off, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[off + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  put16(0x1E, 9);
  put16(0x20, 6);  // 64-byte mini sectors
  put32(0x2C, 1);
  put32(0x30, 1);           // directory starts at sector 1
  put32(0x3C, 0xFFFFFFFE);  // no mini FAT
  put32(0x44, 0xFFFFFFFE);  // no DIFAT sectors
  put32(0x4C, 0);           // FAT in sector 0
  for (size_t i = 1; i < 109; ++i) put32(0x4C + 4 * i, 0xFFFFFFFF);
  const size_t fat = 512;
  put32(fat, 0xFFFFFFFD);      // sector 0: FAT
  put32(fat + 4, 0xFFFFFFFE);  // sector 1: end of the directory chain
  for (size_t i = 2; i < 128; ++i) put32(fat + 4 * i, 0xFFFFFFFF);
  const size_t dir = 1024;
  auto entry = [&](size_t at, std::u16string_view name, uint8_t type) {
    for (size_t i = 0; i < name.size(); ++i) put16(at + 2 * i, name[i]);
    put16(at + 0x40, static_cast<uint16_t>((name.size() + 1) * 2));
    b[at + 0x42] = static_cast<char>(type);
    put32(at + 0x44, 0xFFFFFFFF);  // no left sibling
    put32(at + 0x48, 0xFFFFFFFF);  // no right sibling
    put32(at + 0x4C, 0xFFFFFFFF);  // no child
  };
  entry(dir, u"Root Entry", 5);
  entry(dir + 128, stream, 2);
  put32(dir + 0x4C, 1);  // the stream is the root's child
  return b;
}

TEST(ContentKind, ByBytes) {
  struct Case {
    std::string name;
    std::string bytes;
    ContentKind expected;
  } cases[] = {
      {"empty", "", ContentKind::Unknown},
      {"csv", "a,b\n1,2\n", ContentKind::Text},
      {"bom", "\xEF\xBB\xBF\x01\x02\x03", ContentKind::Text},
      {"utf16", "\xFF\xFE" + std::string("a\0b\0", 4), ContentKind::Text},
      {"nul", std::string("ab\0cd", 5), ContentKind::Unknown},
      {"controls", std::string(10, '\x01') + std::string(100, 'a'), ContentKind::Unknown},
      {"few controls", std::string(5, '\x01') + std::string(100, 'a'), ContentKind::Text},
      {"broken zip", "PK\x03\x04garbage", ContentKind::Zip},
      {"not zip", "PK12 is text", ContentKind::Text},
      {"workbook", compound_with(u"Workbook"), ContentKind::Xls},
      {"book", compound_with(u"BOOK"), ContentKind::Xls},
      {"encrypted", compound_with(u"EncryptedPackage"), ContentKind::EncryptedPackage},
      {"other", compound_with(u"WordDocument"), ContentKind::OtherCompound},
      {"truncated compound", std::string(kCompoundSignature) + "xx", ContentKind::OtherCompound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(io::content_kind(c.bytes), c.expected);
  }
}

TEST(ContentKind, LoopingDirectoryChainEnds) {
  std::string b = compound_with(u"Workbook");
  // The directory sector links to itself.
  b[512 + 4] = 1;
  b[512 + 5] = b[512 + 6] = b[512 + 7] = 0;
  EXPECT_EQ(io::content_kind(b), ContentKind::OtherCompound);
}

}  // namespace
}  // namespace tabryn
