// The compound-file reader over files built in code, with the damage a hostile file can carry.
#include <gtest/gtest.h>

#include "cfb_writer.h"
#include "tabryn/xlsx/cfb.h"

namespace tabryn {
namespace {

using test_cfb::build;
using test_cfb::Stream;

std::string pattern(size_t n, char seed = 'a') {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = char(seed + i % 23);
  return s;
}

std::expected<std::optional<std::vector<uint8_t>>, std::string> read(const std::string& file, std::string_view name) {
  auto cf = cfb::open(file);
  if (!cf) return std::unexpected(cf.error());
  return cf->read_stream(name);
}

std::string as_text(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

TEST(CompoundFile, ReadsRegularAndMiniStreams) {
  struct Case {
    const char* what;
    test_cfb::Options options;
    size_t size;
  };
  const Case cases[] = {
      {"mini stream", {}, 300},
      {"regular sectors", {}, 9000},
      {"4096-byte sectors", {12, 4096, 4}, 20000},
      {"4096-byte sectors, mini", {12, 4096, 4}, 100},
      {"zero-length below the cutoff", {}, 0},
      {"exactly at the cutoff", {}, 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string data = pattern(c.size);
    const std::string file = build({{u"Other", pattern(70, 'k')}, {u"Workbook", data}}, c.options);
    auto got = read(file, "workbook");
    ASSERT_TRUE(got) << got.error();
    ASSERT_TRUE(got->has_value());
    EXPECT_EQ(as_text(**got), data);
    auto other = read(file, "OTHER");
    ASSERT_TRUE(other && other->has_value());
    EXPECT_EQ(as_text(**other), pattern(70, 'k'));
  }
}

TEST(CompoundFile, ManyFatSectorsGoThroughTheDifat) {
  const std::string data = pattern(7'500'000);
  const std::string file = build({{u"Workbook", data}});
  auto got = read(file, "Workbook");
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(as_text(**got), data);
}

TEST(CompoundFile, StreamsInSubStoragesAreNotFound) {
  // Entry 1 is a storage whose child is the stream: only siblings are searched.
  std::string file = build({{u"Store", "", 1}, {u"Workbook", pattern(100)}});
  auto cf = cfb::open(file);
  ASSERT_TRUE(cf);
  EXPECT_TRUE(cf->has_stream("Workbook"));
  // Make the root's child the storage alone and hang the stream below it.
  const uint32_t dir_sector = test_cfb::get32(file, 48);
  const size_t dir = test_cfb::sector_offset(dir_sector);
  test_cfb::put32(file, dir + 128 + 72, 0xFFFFFFFF);  // storage: no right sibling
  test_cfb::put32(file, dir + 128 + 76, 2);           // storage: child = the stream
  cf = cfb::open(file);
  ASSERT_TRUE(cf);
  EXPECT_FALSE(cf->has_stream("Workbook"));
  auto none = cf->read_stream("Workbook");
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());
}

TEST(CompoundFile, VersionThreeIgnoresHighSizeBits) {
  const std::string data = pattern(5000);
  std::string file = build({{u"Workbook", data}});
  const size_t dir = test_cfb::sector_offset(test_cfb::get32(file, 48));
  test_cfb::put32(file, dir + 128 + 124, 0xDEADBEEF);
  auto got = read(file, "Workbook");
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(as_text(**got), data);
  // The same bytes in a version 4 file make an enormous size.
  test_cfb::put16(file, 26, 4);
  got = read(file, "Workbook");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "the workbook stream is larger than 1 GiB");
}

TEST(CompoundFile, DamagedFiles) {
  const std::string good = build({{u"Workbook", pattern(5000)}});
  const size_t dir = test_cfb::sector_offset(test_cfb::get32(good, 48));
  const uint32_t first = 0;  // the Workbook stream starts at sector 0
  const size_t fat = test_cfb::sector_offset(test_cfb::get32(good, 76));
  struct Case {
    const char* what;
    std::string file;
    std::string error;
  };
  auto patched32 = [&](size_t at, uint32_t v) {
    std::string f = good;
    test_cfb::put32(f, at, v);
    return f;
  };
  auto patched16 = [&](size_t at, uint16_t v) {
    std::string f = good;
    test_cfb::put16(f, at, v);
    return f;
  };
  std::string sibling_loop = patched32(dir + 128 + 72, 1);  // Workbook's right sibling is itself
  std::string bigger = patched32(dir + 128 + 120, 6000);
  const Case cases[] = {
      {"no signature", "hello", "damaged compound file: missing signature"},
      {"short header", good.substr(0, 20), "damaged compound file: truncated header"},
      {"sector shift", patched16(30, 10), "damaged compound file: unsupported sector size"},
      {"mini shift", patched16(32, 7), "damaged compound file: unsupported mini sector size"},
      {"header cut at 60", good.substr(0, 60), "damaged compound file: truncated header"},
      {"FAT sector far away", patched32(76, 90000), "damaged compound file: FAT sector out of range"},
      {"DIFAT out of range", patched32(68, 90000), "damaged compound file: DIFAT sector out of range"},
      {"no root", patched16(dir + 66, 1 + 0x100), "damaged compound file: missing root entry"},
      {"directory loops", sibling_loop, ""},
      {"self-linked sector", patched32(fat + 4 * first, first), ""},
      {"shorter than declared", bigger, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto cf = cfb::open(c.file);
    if (!c.error.empty()) {
      ASSERT_FALSE(cf);
      EXPECT_EQ(cf.error(), c.error);
    }
  }
  auto loops = read(sibling_loop, "Nothing");
  ASSERT_FALSE(loops);
  EXPECT_EQ(loops.error(), "damaged compound file: directory tree loops");
  auto self = read(patched32(fat + 4 * first, first), "Workbook");
  ASSERT_FALSE(self);
  EXPECT_EQ(self.error(), "damaged compound file: sector chain loops");
  auto shorter = read(bigger, "Workbook");
  ASSERT_FALSE(shorter);
  EXPECT_EQ(shorter.error(),
            "damaged compound file: a stream is shorter than its declared size (the file may be truncated)");
}

TEST(CompoundFile, LastSectorCutShort) {
  // A file whose final sector is the end of the only regular stream, cut after its first 100 bytes.
  const std::string data = pattern(4096 + 512);
  std::string file = build({{u"Workbook", data}}, {9, 4096, 3});
  // Layout: sectors 0-8 hold the stream, then the directory and the FAT. Move the stream's last
  // sector to the end of the file by linking it to a new sector 100 bytes long.
  const size_t fat = test_cfb::sector_offset(test_cfb::get32(file, 76));
  const uint32_t last_sector = uint32_t((file.size() - 512) / 512);
  test_cfb::put32(file, fat + 4 * 7, last_sector);
  test_cfb::put32(file, fat + 4 * last_sector, 0xFFFFFFFE);
  file += data.substr(8 * 512, 100);
  // The stream now ends in the short sector: with a size that fits, it reads.
  const size_t dir = test_cfb::sector_offset(test_cfb::get32(file, 48));
  test_cfb::put32(file, dir + 128 + 120, 8 * 512 + 100);
  auto got = read(file, "Workbook");
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(as_text(**got), data.substr(0, 8 * 512 + 100));
  // A chain that goes on past the short sector is out of range.
  test_cfb::put32(file, fat + 4 * last_sector, 8);
  test_cfb::put32(file, dir + 128 + 120, 8 * 512 + 700);
  got = read(file, "Workbook");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "damaged compound file: sector out of range (the file may be truncated)");
}

TEST(CompoundFile, EncryptedPackageProbe) {
  const std::string enc = build({{u"EncryptionInfo", pattern(200)}, {u"EncryptedPackage", pattern(5000)}});
  EXPECT_TRUE(cfb::find_encrypted_package(std::span(reinterpret_cast<const uint8_t*>(enc.data()), enc.size())));
  const std::string plain = build({{u"Workbook", pattern(5000)}});
  EXPECT_FALSE(cfb::find_encrypted_package(std::span(reinterpret_cast<const uint8_t*>(plain.data()), plain.size())));
  // A damaged FAT: the directory cannot be walked, the raw names still tell.
  std::string damaged = enc;
  test_cfb::put32(damaged, 76, 0x7FFFFFFF);
  EXPECT_TRUE(
      cfb::find_encrypted_package(std::span(reinterpret_cast<const uint8_t*>(damaged.data()), damaged.size())));
}

}  // namespace
}  // namespace tabryn
