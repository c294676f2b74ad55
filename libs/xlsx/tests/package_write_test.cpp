/*
 * Tests of the writing-side helpers. Relationships numbers ids in insertion order and renders the
 * relationships part, expanding short type names into full URIs. PackageParts gathers parts,
 * content-type defaults, overrides and a shared string table. write_zip with no parts yields an
 * archive the reader opens. Import warnings skip duplicates and stop at a cap.
 */
#include "tabryn/xlsx/package_write.h"

#include <gtest/gtest.h>

#include "tabryn/xlsx/import_warnings.h"

namespace tabryn {
namespace {

TEST(PackageWrite, RelationshipIdsAndXml) {
  Relationships rels;
  EXPECT_EQ(rels.add("worksheet", "worksheets/sheet1.xml"), "rId1");
  // The same short name maps to different URIs: an internal vbaProject uses the Microsoft
  // namespace, an external one the officeDocument namespace.
  EXPECT_EQ(rels.add("vbaProject", "vbaProject.bin"), "rId2");
  EXPECT_EQ(rels.add("core-properties", "docProps/core.xml"), "rId3");
  EXPECT_EQ(rels.add_external("hyperlink", "https://x.example/?a=1&b=\"2\""), "rId4");
  EXPECT_EQ(rels.add_external("vbaProject", "v"), "rId5");
  // add_uri writes the type verbatim, and no target is resolved.
  EXPECT_EQ(rels.add_uri("urn:custom", "/custom.xml"), "rId6");
  EXPECT_EQ(rels.add_kept("urn:a&b", "k.xml", false), "rId7");
  // add_kept stores the type already escaped, and to_xml writes it as it is, with a single &amp;.
  EXPECT_EQ(rels.entries[6].rel_type, "urn:a&amp;b");
  const std::string want =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
      "<Relationship Id=\"rId2\" Type=\"http://schemas.microsoft.com/office/2006/relationships/vbaProject\" Target=\"vbaProject.bin\"/>"
      "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" Target=\"docProps/core.xml\"/>"
      "<Relationship Id=\"rId4\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\" Target=\"https://x.example/?a=1&amp;b=&quot;2&quot;\" TargetMode=\"External\"/>"
      "<Relationship Id=\"rId5\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/vbaProject\" Target=\"v\" TargetMode=\"External\"/>"
      "<Relationship Id=\"rId6\" Type=\"urn:custom\" Target=\"/custom.xml\"/>"
      "<Relationship Id=\"rId7\" Type=\"urn:a&amp;b\" Target=\"k.xml\"/>"
      "</Relationships>";
  EXPECT_EQ(rels.to_xml(), want);
  // With no entries, the XML declaration and an empty root are still written.
  EXPECT_EQ(Relationships{}.to_xml(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"></Relationships>");
}

TEST(PackageWrite, PartsDefaultsAndStrings) {
  PackageParts parts;
  // A part gets an override only when a content type is given. Adding the same name again adds a
  // third part but no second override.
  parts.add_part("xl/worksheets/sheet1.xml", "application/sheet", "<worksheet/>");
  parts.add_part("xl/media/image1.png", std::nullopt, "png");
  parts.add_part("xl/worksheets/sheet1.xml", std::nullopt, "again");
  parts.add_default("rels", "application/vnd.openxmlformats-package.relationships+xml");
  parts.add_default("rels", "application/xml");
  parts.add_default("png", "image/png");
  ASSERT_EQ(parts.parts.size(), 3u);
  ASSERT_EQ(parts.overrides.size(), 1u);
  // Override names gain a leading slash.
  EXPECT_EQ(parts.overrides[0].first, "/xl/worksheets/sheet1.xml");
  EXPECT_EQ(parts.defaults.begin()->first, "png");
  // The first default for an extension is kept, and defaults iterate in key order.
  EXPECT_EQ(parts.defaults["rels"], "application/vnd.openxmlformats-package.relationships+xml");

  SharedStringTable& sst = parts.shared_strings;
  // intern returns the index of the first occurrence and is case-sensitive. count counts every
  // call (4), while strings holds only distinct values.
  EXPECT_EQ(sst.intern("a"), 0u);
  EXPECT_EQ(sst.intern("b"), 1u);
  EXPECT_EQ(sst.intern("a"), 0u);
  EXPECT_EQ(sst.intern("A"), 2u);
  EXPECT_EQ(sst.strings, (std::vector<std::string>{"a", "b", "A"}));
  EXPECT_EQ(sst.count, 4u);
}

TEST(PackageWrite, EmptyArchiveOpens) {
  auto zip = package::write_zip({});
  ASSERT_TRUE(zip);
  auto pkg = package::open_zip(*zip);
  ASSERT_TRUE(pkg) << pkg.error().fmt();
  EXPECT_EQ(pkg->entry_count(), 0u);
}

TEST(PackageWrite, ImportWarnings) {
  ImportWarnings w;
  xlsx::warnings_push(w, "a");
  xlsx::warnings_push(w, "a");
  // The duplicate "a" was skipped, and the cap of 1000 keeps "a" plus "0" through "998".
  for (int i = 0; i < 2000; ++i) xlsx::warnings_push(w, std::to_string(i));
  EXPECT_EQ(w.sentences.size(), 1000u);
  EXPECT_EQ(w.sentences[0], "a");
  EXPECT_EQ(w.sentences[999], "998");
}

}  // namespace
}  // namespace tabryn
