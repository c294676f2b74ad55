/*
 * Tests for reading and writing zip packages: archives built in memory by build_zip are opened
 * with package::open_zip, then read through read_part, read_xml_part, read_rels and
 * read_content_types. Each Package keeps a bytes_read count that only successful reads add to, so
 * tests check both the returned data and that running total against the per-call limit and
 * kMaxPackageBytes. The path helpers are checked on their own. write_zip output is checked by
 * reopening it with the same reader. open_ok and read_ok record a failure but still return a
 * fallback value, so a test can keep running.
 */
#include "tabryn/xlsx/package.h"

#include <gtest/gtest.h>

#include "tabryn/xlsx/package_write.h"
#include "zip_builder.h"

namespace tabryn {
namespace {

using testing::ZipEntry;
using testing::build_zip;

// Records a failure with the formatted error, then returns an empty Package so the caller can
// carry on.
Package open_ok(std::string bytes) {
  auto p = package::open_zip(std::move(bytes));
  EXPECT_TRUE(p.has_value()) << (p ? "" : p.error().fmt());
  return p ? std::move(*p) : Package{};
}

// The result is an expected holding an optional: the outer level carries errors, the inner one
// absence. Either failure returns "<missing>", which then also fails the caller's equality check.
std::string read_ok(Package& pkg, std::string_view name, uint64_t limit = package::kMaxPartBytes) {
  auto r = package::read_part(pkg, name, limit);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().fmt());
  EXPECT_TRUE(r && r->has_value()) << name;
  return r && *r ? **r : std::string("<missing>");
}

TEST(Package, NamesIgnoreCaseAndLeadingSlash) {
  // The third field deflates the entry. "a.xml" and "A.XML" collide once names are normalised, and
  // the "first" check below shows the earlier entry wins.
  auto pkg = open_ok(build_zip({{"XL/Workbook.xml", "<workbook/>"}, {"a.xml", "first"}, {"A.XML", "second", true}}));
  // Raw zip entries are counted, so the colliding pair still counts as two.
  EXPECT_EQ(pkg.entry_count(), 3u);
  EXPECT_EQ(read_ok(pkg, "/xl/workbook.xml"), "<workbook/>");
  EXPECT_EQ(read_ok(pkg, "\\XL\\WORKBOOK.XML"), "<workbook/>");
  EXPECT_EQ(read_ok(pkg, "a.xml"), "first");
  EXPECT_TRUE(package::part_exists(pkg, "A.xml"));
  EXPECT_FALSE(package::part_exists(pkg, "xl/styles.xml"));
  // An absent part is not an error: the outer result succeeds and holds an empty optional.
  auto missing = package::read_part(pkg, "xl/styles.xml", 100);
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->has_value());
  // Only successful reads count: the 11-byte workbook twice plus the 5 bytes of "first".
  // part_exists and the missing read add nothing.
  EXPECT_EQ(pkg.bytes_read, 11u + 11u + 5u);
  // Leading slashes go, backslashes become slashes and case is lowered, but ".." segments are left
  // as they are.
  EXPECT_EQ(package::normalize_part_name("//A\\B/../C.XML"), "a/b/../c.xml");
}

TEST(Package, NotZip) {
  // Empty, short and 100-byte inputs with no zip structure all fail at open, not at the first
  // read.
  for (std::string bad : {std::string(), std::string("hello"), std::string(100, 'x')}) {
    auto p = package::open_zip(bad);
    ASSERT_FALSE(p);
    EXPECT_EQ(p.error().kind, XlsxError::Kind::NotZip);
    // Only the fixed prefix is compared; the text after it comes from the zip reader.
    EXPECT_TRUE(p.error().fmt().starts_with("the file is not a valid zip package: invalid Zip archive: ")) << p.error().fmt();
  }
}

TEST(Package, EntryLimit) {
  // One entry over kMaxEntries, each named by its index so no two names collide.
  std::vector<ZipEntry> entries(package::kMaxEntries + 1);
  for (size_t i = 0; i < entries.size(); ++i) entries[i].name = std::to_string(i);
  auto too_many = package::open_zip(build_zip(entries));
  ASSERT_FALSE(too_many);
  EXPECT_EQ(too_many.error().fmt(), "the file is too large: 200001 zip entries");
  // Dropping the extra entry puts the count exactly at the limit, which must open.
  entries.pop_back();
  auto ok = package::open_zip(build_zip(entries));
  ASSERT_TRUE(ok) << ok.error().fmt();
  EXPECT_EQ(ok->entry_count(), 200000u);
}

TEST(Package, DeclaredSizeTooLarge) {
  // The fourth field overrides the declared uncompressed size. Opening still succeeds, and the
  // read is refused on the declared size alone even though the caller's limit is UINT64_MAX.
  auto pkg = open_ok(build_zip({{"big.xml", "tiny", false, 600000000}}));
  auto r = package::read_part(pkg, "big.xml", UINT64_MAX);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().fmt(), "the file is too large: big.xml expands to 600000000 bytes");
  // The caller's limit counts too, and a failed read consumes nothing.
  auto pkg2 = open_ok(build_zip({{"p.xml", std::string(2000, 'a'), true}}));
  // Declared 2000 against a limit of 1000, so the read is refused before any data is returned.
  auto small = package::read_part(pkg2, "p.xml", 1000);
  ASSERT_FALSE(small);
  EXPECT_EQ(small.error().fmt(), "the file is too large: p.xml expands to 2000 bytes");
  EXPECT_EQ(pkg2.bytes_read, 0u);
}

TEST(Package, InflatesPastDeclaredSize) {
  // Declared as 10 bytes, inflates to 5000: caught while inflating, after at most limit + 1 bytes.
  for (bool deflate : {true, false}) {
    SCOPED_TRACE(deflate);
    // The stored and the deflated variant both declare 10 bytes.
    auto pkg = open_ok(build_zip({{"xl/lie.xml", std::string(5000, 'z'), deflate, 10}}));
    auto r = package::read_part(pkg, "xl/lie.xml", 1000);
    ASSERT_FALSE(r);
    // The real size is never learned in full, hence "more than".
    EXPECT_EQ(r.error().fmt(), "the file is too large: xl/lie.xml expands to more than 1000 bytes");
    EXPECT_EQ(pkg.bytes_read, 0u);
  }
}

TEST(Package, DeclaredSizesThatLieWithinTheLimit) {
  // The declared size only sizes the first buffer: a part read whole is the same whatever it says,
  // and the allowance counts the real size.
  std::string noise;
  uint32_t x = 7;
  // A linear congruential generator with a fixed seed gives the same 300000 pseudo-random letters
  // on every run.
  for (int i = 0; i < 300000; ++i) noise += char('a' + ((x = x * 1103515245u + 12345u) >> 16) % 26);
  struct Case {
    const char* name;
    std::string data;
    int64_t declared;
    uint64_t limit;
    bool fits;
  };
  // -1 keeps the true size in the headers. The two failing cases use a limit one byte under the
  // real 300000.
  const Case cases[] = {
      {"exact", noise, -1, 300000, true},
      {"too small", noise, 10, 300000, true},
      {"zero", noise, 0, 300000, true},
      {"too large", noise, 299999999, 300000000, true},
      {"far too large for its compressed bytes", std::string(70000, 'z'), 400000000, 500000000, true},
      {"one byte over the limit, declared exactly", noise, -1, 299999, false},
      {"one byte over the limit, declared small", noise, 5, 299999, false},
      {"empty", "", -1, 10, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto pkg = open_ok(build_zip({{"xl/p.xml", c.data, true, c.declared}}));
    auto r = package::read_part(pkg, "xl/p.xml", c.limit);
    if (c.fits) {
      ASSERT_TRUE(r && *r) << (r ? "missing" : r.error().fmt());
      EXPECT_TRUE(**r == c.data);
      // The allowance grows by the real size, never by the declared one.
      EXPECT_EQ(pkg.bytes_read, c.data.size());
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().kind, XlsxError::Kind::TooLarge);
      EXPECT_EQ(pkg.bytes_read, 0u);
    }
  }
}

TEST(Package, CorruptDataIsNotZip) {
  std::string noise;
  uint32_t x = 12345;
  // Same generator with a different seed, giving 3000 letters.
  for (int i = 0; i < 3000; ++i) noise += char('a' + ((x = x * 1103515245u + 12345u) >> 16) % 26);
  std::string zip = build_zip({{"a.xml", noise, true}});
  // Damage the deflate stream right after the local header and name.
  for (size_t i = 40; i < 60; ++i) zip[i] = char(0xFF);
  // Opening still succeeds; the damage only shows when the part is read.
  auto pkg = open_ok(zip);
  auto r = package::read_part(pkg, "a.xml", 100000);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, XlsxError::Kind::NotZip);
  // The message begins with the part name.
  EXPECT_TRUE(r.error().message.starts_with("a.xml: ")) << r.error().message;
}

TEST(Package, ChecksumMismatchIsNotZip) {
  std::string zip = build_zip({{"a.xml", "hello", false}, {"b.xml", std::string(500, 'b'), true}});
  // 'j' replaces 'h', so the length is unchanged and only the checksum disagrees.
  zip[35] = 'j';  // first byte of a.xml's stored data
  auto pkg = open_ok(zip);
  auto r = package::read_part(pkg, "a.xml", 100);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().fmt(), "the file is not a valid zip package: a.xml: CRC error");
  // One bad part leaves the others readable.
  EXPECT_EQ(read_ok(pkg, "b.xml"), std::string(500, 'b'));
}

TEST(Package, WholePackageBudget) {
  // 16 reads of a 64 MiB part use up the 1 GiB budget exactly; the next read fails. The big part
  // is stored rather than deflated to keep the test quick.
  const std::string big(64u << 20, '\0');
  auto pkg = open_ok(build_zip({{"xl/big.bin", big}, {"xl/small.xml", "<a/>", true}}));
  for (int i = 0; i < 16; ++i) {
    auto r = package::read_part(pkg, "xl/big.bin", package::kMaxPartBytes);
    ASSERT_TRUE(r && *r);
    ASSERT_EQ((*r)->size(), big.size());
  }
  EXPECT_EQ(pkg.bytes_read, package::kMaxPackageBytes);
  // With the budget full, even a 4-byte read fails, and the failure leaves bytes_read unchanged.
  auto r = package::read_part(pkg, "xl/small.xml", 100);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().fmt(), "the file is too large: package expands to more than 1 GB");
  EXPECT_EQ(pkg.bytes_read, package::kMaxPackageBytes);
}

TEST(Package, ReadXmlPart) {
  // styles.xml holds only an XML declaration, so it has no root element.
  auto pkg = open_ok(build_zip({{"xl/styles.xml", "<?xml version=\"1.0\"?>"}, {"xl/ok.xml", "<a><b/></a>"}}));
  auto bad = package::read_xml_part(pkg, "xl/styles.xml");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().fmt(), "the file contains invalid XML: xl/styles.xml: no root element");
  auto ok = package::read_xml_part(pkg, "xl/ok.xml");
  ASSERT_TRUE(ok && *ok);
  // The returned node is the root <a>, whose one child is <b/>.
  EXPECT_EQ((*ok)->children.size(), 1u);
  // A missing part gives an empty optional, not an error.
  auto none = package::read_xml_part(pkg, "xl/none.xml");
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());
}

TEST(Package, ResolveTargets) {
  struct Case {
    const char* folder;
    const char* target;
    const char* part;
  } cases[] = {
      {"xl/worksheets", "../drawings/drawing1.xml", "xl/drawings/drawing1.xml"},
      {"xl/worksheets", "/xl/media/image1.png", "xl/media/image1.png"},
      {"xl/worksheets", "..\\media\\a.png#frag", "xl/media/a.png"},
      {"xl/worksheets", "../../../../x.xml", "x.xml"},
      {"xl", "./Sheet%201.XML", "xl/Sheet%201.XML"},
      {"xl", "", "xl"},
      {"", "xl/workbook.xml", "xl/workbook.xml"},
      {"/xl//a/", "b//c", "xl/a/b/c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(package::resolve_target(c.folder, c.target), c.part);
  }
  // Leading slashes are dropped and the split falls at the last slash; a name with no slash has an
  // empty folder.
  EXPECT_EQ(package::split_part_name("//xl/worksheets/sheet1.xml"),
            (std::pair<std::string, std::string>{"xl/worksheets", "sheet1.xml"}));
  EXPECT_EQ(package::split_part_name("workbook.xml"), (std::pair<std::string, std::string>{"", "workbook.xml"}));
}

TEST(Package, ReadRels) {
  // The element with no Id is dropped and <Other> is ignored. The lowercase "external" still
  // counts as external mode, and &amp; is decoded.
  const char* rels =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/drawing\" Target=\"../drawings/drawing1.xml\"/>"
      "<Relationship Id=\"rId2\" Type=\"http://x/hyperlink\" Target=\"https://a.example/?a=1&amp;b=2\" TargetMode=\"external\"/>"
      "<Relationship Id=\"rId3\" Target=\"/xl/media/image1.png\"/>"
      "<Relationship Type=\"x\" Target=\"no-id.xml\"/>"
      "<Other Id=\"rId9\" Target=\"x\"/>"
      "</Relationships>";
  auto pkg = open_ok(build_zip({{"xl/worksheets/_rels/sheet1.xml.rels", rels},
                                {"_rels/.rels", "<Relationships><Relationship Id=\"r\" Type=\"a/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
                                {"xl/_rels/workbook.xml.rels", "<Relationships><Relationship"}}));
  auto r = package::read_rels(pkg, "xl/worksheets/sheet1.xml");
  ASSERT_TRUE(r);
  // Types keep only the last path segment, and a missing Type gives "". The external target is
  // kept verbatim while internal ones resolve against xl/worksheets.
  std::vector<Relationship> want = {
      {"rId1", "drawing", "xl/drawings/drawing1.xml", false},
      {"rId2", "hyperlink", "https://a.example/?a=1&b=2", true},
      {"rId3", "", "xl/media/image1.png", false},
  };
  EXPECT_EQ(*r, want);
  // An empty source name reads the package-level _rels/.rels.
  auto root = package::read_rels(pkg, "");
  ASSERT_TRUE(root);
  ASSERT_EQ(root->size(), 1u);
  EXPECT_EQ((*root)[0].rel_type, "officeDocument");
  // Unparsable or missing relationships parts give nothing, without error.
  auto broken = package::read_rels(pkg, "xl/workbook.xml");
  ASSERT_TRUE(broken);
  EXPECT_TRUE(broken->empty());
  auto none = package::read_rels(pkg, "xl/styles.xml");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST(Package, ContentTypes) {
  // "XML" is lowered to "xml". The later "rels" default replaces the earlier one, and a Default
  // with no ContentType is skipped, which leaves two defaults.
  const char* types =
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"XML\" ContentType=\"application/xml\"/>"
      "<Default Extension=\"rels\" ContentType=\"first\"/>"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"png\"/>"
      "<Override PartName=\"/XL/Workbook.xml\" ContentType=\"wb\"/>"
      "</Types>";
  auto pkg = open_ok(build_zip({{"[Content_Types].xml", types}}));
  ContentTypes ct = package::read_content_types(pkg);
  EXPECT_EQ(ct.defaults.size(), 2u);
  EXPECT_EQ(ct.defaults["xml"], "application/xml");
  EXPECT_EQ(ct.defaults["rels"], "application/vnd.openxmlformats-package.relationships+xml");
  // Override part names are normalised like lookups: slash stripped, case lowered.
  EXPECT_EQ(ct.overrides["xl/workbook.xml"], "wb");
  EXPECT_TRUE(ct.keep_unmodelled);
  EXPECT_FALSE(ct.strict);
  // 268435456 is 256 MiB, alongside a cap of 4096 parts.
  EXPECT_EQ(ct.keep_budget_bytes, 268435456u);
  EXPECT_EQ(ct.keep_budget_parts, 4096u);

  auto bare = open_ok(build_zip({{"xl/workbook.xml", "<workbook/>"}}));
  ContentTypes none = package::read_content_types(bare);
  EXPECT_TRUE(none.defaults.empty());
  // With no [Content_Types].xml, there are no defaults and nothing is kept.
  EXPECT_FALSE(none.keep_unmodelled);

  auto strict = open_ok(build_zip(
      {{"_rels/.rels",
        "<Relationships><Relationship Id=\"rId1\" Type=\"http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
       {"[Content_Types].xml", types}}));
  ContentTypes st = package::read_content_types(strict);
  // The root relationship uses the purl.oclc.org officeDocument type, which sets strict and turns
  // keeping off, yet overrides are still read.
  EXPECT_TRUE(st.strict);
  EXPECT_FALSE(st.keep_unmodelled);
  EXPECT_EQ(st.overrides.size(), 1u);
}

TEST(Package, FileKindByExtension) {
  struct Case {
    const char* path;
    int kind;
  } cases[] = {{"Book.XLSM", 1}, {"book.xlsx", 0}, {".xlsm", 0}, {"a.b.xltm", 3}, {"dir/x.xltx", 2},
               {"dir.xlsm/x", 0}, {"..", 0}, {"", 0}, {"noext", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(xls::file_kind_by_extension(c.path), c.kind);
  }
}

TEST(Package, WriteZipRoundTrip) {
  std::vector<std::pair<std::string, std::string>> parts = {
      {"[Content_Types].xml", "<Types/>"}, {"xl/workbook.xml", std::string(100000, 'w')}, {"xl/empty.bin", ""}};
  auto a = package::write_zip(parts);
  auto b = package::write_zip(parts);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, *b);  // reproducible bytes
  // 100000 repeated bytes shrinking to under 5000 shows the part is deflated.
  EXPECT_LT(a->size(), 5000u);
  auto pkg = open_ok(*a);
  EXPECT_EQ(pkg.entry_count(), 3u);
  for (const auto& [name, bytes] : parts) EXPECT_EQ(read_ok(pkg, name), bytes);
}

// A part of several compression pieces reads back whole (one deflate stream, one checksum), and the
// archive keeps the fixed date, the file mode and the order of the parts.
TEST(Package, WriteZipLargePart) {
  std::string big;
  // About 1.9 MB of varied cell elements, repetitive enough to compress below a quarter.
  for (uint32_t i = 0; big.size() < 1900000; ++i) big += "<c r=\"A" + std::to_string(i * 7919 % 100003) + "\"/>";
  std::vector<std::pair<std::string, std::string>> parts = {{"b.xml", big}, {"a.xml", "x"}, {"c.xml", ""}};
  auto zip = package::write_zip(parts);
  ASSERT_TRUE(zip);
  EXPECT_LT(zip->size(), big.size() / 4);
  auto pkg = open_ok(*zip);
  for (const auto& [name, bytes] : parts) EXPECT_EQ(read_ok(pkg, name), bytes);
  EXPECT_EQ(package::write_zip(parts), zip);
  // The first central directory header belongs to b.xml, showing parts stay in the given order.
  // Offset 12 is the time and date, 38 the external attributes and 46 the name.
  const size_t cd = zip->find("PK\x01\x02");
  ASSERT_NE(cd, std::string::npos);
  EXPECT_EQ(zip->substr(cd + 12, 4), std::string("\x00\x00\x21\x00", 4));  // 00:00, 1980-01-01
  EXPECT_EQ(zip->substr(cd + 38, 4), std::string("\x00\x00\xA4\x81", 4));  // 0100644 << 16
  EXPECT_EQ(zip->substr(cd + 46, 5), "b.xml");

  // Duplicate names fail as NotZip, and the message carries the name.
  const auto dup = package::write_zip({{"a.xml", "1"}, {"a.xml", "2"}});
  ASSERT_FALSE(dup.has_value());
  EXPECT_EQ(dup.error(), XlsxError::not_zip("a.xml: File already exists"));
}

}  // namespace
}  // namespace tabryn
