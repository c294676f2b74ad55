// How the binary workbook reader finds its parts: the strict metadata parser, relationships, content
// types, required parts and the sniffer's recognition of a binary workbook package.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tabryn/xlsx/content_sniff.h"
#include "tabryn/xlsx/xlsb_package.h"
#include "xlsb_writer.h"
#include "zip_builder.h"

namespace tabryn {
namespace {

using namespace test_xlsb;

// Tests the binary workbook reader's package layer through table-driven cases, each comparing a
// flattened string form of a result, or its formatted error, with an expected string. The metadata
// parser is checked on its own first. Relationships, content types and required parts are then
// read from in-memory zip packages built by the test helpers. Finally the content sniffer and
// is_xlsb_package are compared on whole packages. kNotSheet is the prefix these package-level
// errors carry, so each expectation appends its specific reason to it.
constexpr std::string_view kNotSheet = "the file is not a valid spreadsheet: XLSB: ";
// The namespaces are held as std::string so that test documents can be built from them with
// operator+.
const std::string kTypesNs(xlsb::kContentTypesNamespace);
const std::string kRelsNs(xlsb::kRelationshipsNamespace);

// Flattens each parsed child in parser order as "name(attr=value;...) ", so a root with no
// children gives "". An error gives its fmt() text instead, letting one EXPECT_EQ cover both
// success and failure.
std::string result_of(const std::expected<std::vector<xlsb::MetadataElement>, XlsxError>& r) {
  if (!r) return r.error().fmt();
  std::string out;
  for (const auto& e : *r) {
    out += e.name + "(";
    for (const auto& [n, v] : e.attributes) out += n + "=" + v + ";";
    out += ") ";
  }
  return out;
}

TEST(XlsbPackage, MetadataParser) {
  // Gives depth levels counting the root, as depth-1 nested <a> elements inside Types. For
  // example, nested(3) is <Types><a><a></a></a></Types>. Since only direct children are reported,
  // the 256 case yields the single child "a() ".
  auto nested = [](size_t depth) {
    std::string doc = "<Types xmlns=\"" + kTypesNs + "\">";
    for (size_t i = 1; i < depth; ++i) doc += "<a>";
    for (size_t i = 1; i < depth; ++i) doc += "</a>";
    return doc + "</Types>";
  };
  const std::string open = "<Types xmlns=\"" + kTypesNs + "\">";
  struct Case {
    const char* what;
    std::string doc;
    std::string expected;  // the children, or the error as the user sees it
  };
  // The prefix of InvalidXml messages; it is matched as a prefix because the rest of the text
  // comes from the XML reader.
  const std::string invalid_xml = "the file contains invalid XML: ";
  // Depth counts the root, so 256 levels pass and 257 fail. A root whose local name or namespace
  // differs from the one requested fails as an invalid root, and so does a second root after the
  // first has closed. Only a BOM, the XML declaration, comments and white space may stand outside
  // the root.
  const Case cases[] = {
      {"children in order", open + "<Default Extension=\"bin\" ContentType=\"t\"/><Override PartName=\"/x\"/></Types>",
       "Default(Extension=bin;ContentType=t;) Override(PartName=/x;) "},
      {"a prefixed root in the namespace", "<c:Types xmlns:c=\"" + kTypesNs + "\"><c:Default/></c:Types>", "Default() "},
      {"prolog and trailing markup", "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- c -->\n" + open + "</Types>\n<!--x--> \n",
       ""},
      {"values unescaped", open + "<Override PartName=\"/a&amp;b&#x41;\"/></Types>", "Override(PartName=/a&bA;) "},
      {"prefixed attributes dropped", open + "<Default x:k=\"1\" k=\"2\" xmlns:x=\"u\"/></Types>",
       "Default(k=2;) "},
      {"children of other namespaces and deeper ones ignored",
       open + "<o:Default xmlns:o=\"u\"/><Default><Default/></Default><x xmlns=\"\"/></Types>", "Default() "},
      {"text and references inside the root ignored", open + "words &amp; more<![CDATA[x]]></Types>", ""},
      {"256 deep", nested(256), "a() "},
      {"257 deep", nested(257), std::string(kNotSheet) + "package metadata is nested too deeply"},
      {"root named like a child", "<Relationship xmlns=\"" + kTypesNs + "\"/>",
       std::string(kNotSheet) + "invalid package metadata root"},
      {"root without the namespace", "<Types/>", std::string(kNotSheet) + "invalid package metadata root"},
      {"root in another namespace", "<Types xmlns=\"" + kRelsNs + "\"/>",
       std::string(kNotSheet) + "invalid package metadata root"},
      {"a second root", open + "</Types><Types xmlns=\"" + kTypesNs + "\"/>",
       std::string(kNotSheet) + "invalid package metadata root"},
      {"a word after the root", open + "</Types> word", std::string(kNotSheet) + "text outside package metadata"},
      {"a word before the root", "x" + open + "</Types>", std::string(kNotSheet) + "text outside package metadata"},
      {"doctype", "<!DOCTYPE Types>" + open + "</Types>",
       std::string(kNotSheet) + "DOCTYPE in package metadata is unsupported"},
      {"end tag outside the root", "</Types>", std::string(kNotSheet) + "unexpected metadata end"},
      {"empty document", "", std::string(kNotSheet) + "incomplete package metadata"},
      {"only white space", " \n", std::string(kNotSheet) + "incomplete package metadata"},
      {"unclosed root", open + "<Default/>", std::string(kNotSheet) + "incomplete package metadata"},
  };
  // SCOPED_TRACE labels any failure with the case's description.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The caller names the namespace and root element to accept; here that is Types in the content
    // types namespace.
    EXPECT_EQ(result_of(xlsb::parse_package_metadata(c.doc, kTypesNs, "Types")), c.expected);
  }
  // Malformed documents and attributes are the XML reader's own faults.
  const std::string malformed[] = {
      open + "<a></b></Types>",
      open + "<Default k=\"1\" k=\"2\"/></Types>",
      open + "<Default k=\"&bogus;\"/></Types>",
      open + "<Default k=1/></Types>",
      "<Types xmlns=\"" + kTypesNs + "\">\xFF</Types>",
  };
  // For these documents only the error kind and the message prefix are fixed.
  for (const std::string& doc : malformed) {
    SCOPED_TRACE(doc);
    auto r = xlsb::parse_package_metadata(doc, kTypesNs, "Types");
    // ASSERT_FALSE stops this iteration before r.error() is used on a success.
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, XlsxError::Kind::InvalidXml);
    EXPECT_EQ(r.error().fmt().rfind(invalid_xml, 0), 0u);
  }
}

// Zips the name/content pairs and opens them as a package; an open failure is recorded as a test
// failure.
Package open_parts(const std::vector<std::pair<std::string, std::string>>& parts) {
  auto pkg = package::open_zip(zip(parts));
  EXPECT_TRUE(pkg);
  return std::move(*pkg);
}

// Flattens relationships in document order as "id|type|target", adding "|ext" for external ones,
// with each entry followed by a space.
std::string rels_result(const std::expected<std::vector<Relationship>, XlsxError>& r) {
  if (!r) return r.error().fmt();
  std::string out;
  for (const auto& x : r.value()) out += x.id + "|" + x.rel_type + "|" + x.target + (x.external ? "|ext" : "") + " ";
  return out;
}

TEST(XlsbPackage, Relationships) {
  // Type attributes are built as this prefix plus a short name. Results show only the short name,
  // as they do for the 2006 office and strict prefixes. An unknown prefix gives "unsupported:"
  // plus the full type, and the prefix alone gives an empty type.
  const std::string o(kOfficeRels);
  struct Case {
    const char* what;
    std::string body;
    std::string expected;
  };
  // Internal targets resolve against the source part's folder, here xl. So "worksheets/sheet1.bin"
  // becomes xl/worksheets/sheet1.bin, "/xl/s.bin" loses its leading slash, and "../x.bin" climbs
  // to x.bin. Only TargetMode spelled exactly "External" keeps the target as written. Duplicate
  // IDs are compared case-sensitively.
  const Case cases[] = {
      {"resolved against the source folder",
       relationship("rId1", "worksheet", "worksheets/sheet1.bin") + relationship("rId2", "sharedStrings", "/xl/s.bin"),
       "rId1|worksheet|xl/worksheets/sheet1.bin rId2|sharedStrings|xl/s.bin "},
      {"ids differing in case are both kept",
       relationship("rId1", "worksheet", "a.bin") + relationship("RID1", "worksheet", "b.bin"),
       "rId1|worksheet|xl/a.bin RID1|worksheet|xl/b.bin "},
      {"External written in lower case is internal",
       "<Relationship Id=\"r\" Type=\"" + o + "hyperlink\" Target=\"../x.bin\" TargetMode=\"external\"/>",
       "r|hyperlink|x.bin "},
      {"External keeps its target as written",
       "<Relationship Id=\"r\" Type=\"" + o + "hyperlink\" Target=\"../x.bin\" TargetMode=\"External\"/>",
       "r|hyperlink|../x.bin|ext "},
      {"the 2006 office prefix",
       "<Relationship Id=\"r\" Type=\"http://schemas.microsoft.com/office/2006/relationships/xlIntlMacrosheet\" "
       "Target=\"m.bin\"/>",
       "r|xlIntlMacrosheet|xl/m.bin "},
      {"the strict prefix",
       "<Relationship Id=\"r\" Type=\"http://purl.oclc.org/ooxml/officeDocument/relationships/worksheet\" "
       "Target=\"s.bin\"/>",
       "r|worksheet|xl/s.bin "},
      {"no known prefix", "<Relationship Id=\"r\" Type=\"urn:other/worksheet\" Target=\"s.bin\"/>",
       "r|unsupported:urn:other/worksheet|xl/s.bin "},
      {"a prefix alone", "<Relationship Id=\"r\" Type=\"" + o + "\" Target=\"s.bin\"/>", "r||xl/s.bin "},
      {"other children skipped", "<Other Id=\"\"/>" + relationship("r", "worksheet", "s.bin"), "r|worksheet|xl/s.bin "},
      {"duplicate id", relationship("rId1", "worksheet", "a.bin") + relationship("rId1", "worksheet", "b.bin"),
       std::string(kNotSheet) + "duplicate relationship ID"},
      {"no id", "<Relationship Type=\"" + o + "worksheet\" Target=\"a\"/>", std::string(kNotSheet) + "relationship has no ID"},
      {"empty id", relationship("", "worksheet", "a"), std::string(kNotSheet) + "relationship has no ID"},
      {"no type", "<Relationship Id=\"r\" Target=\"a\"/>", std::string(kNotSheet) + "relationship has no type"},
      {"no target", "<Relationship Id=\"r\" Type=\"t\"/>", std::string(kNotSheet) + "relationship has no target"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The relationships of xl/workbook.bin live in xl/_rels/workbook.bin.rels: the source's
    // folder, then _rels, then its file name plus ".rels".
    Package pkg = open_parts({{"xl/_rels/workbook.bin.rels", relationships(c.body)}});
    EXPECT_EQ(rels_result(xlsb::read_relationships(pkg, "xl/workbook.bin")), c.expected);
  }
  Package none = open_parts({{"a.txt", "x"}});
  EXPECT_EQ(rels_result(xlsb::read_relationships(none, "xl/workbook.bin")),
            std::string(kNotSheet) + "missing relationships for xl/workbook.bin");
  // An empty source means the package root, and its missing-part message ends after "for ".
  EXPECT_EQ(rels_result(xlsb::read_relationships(none, "")), std::string(kNotSheet) + "missing relationships for ");
  // Root relationships come from _rels/.rels and resolve from the package root, so "/xl/wb.bin"
  // becomes xl/wb.bin.
  Package root = open_parts({{"_rels/.rels", relationships(relationship("rId1", "officeDocument", "/xl/wb.bin"))}});
  EXPECT_EQ(rels_result(xlsb::read_relationships(root, "")), "rId1|officeDocument|xl/wb.bin ");
  Package bad = open_parts({{"_rels/.rels", "<Relationships xmlns=\"" + kRelsNs + "\"><a></b></Relationships>"}});
  auto r = xlsb::read_relationships(bad, "");
  ASSERT_FALSE(r);
  // After the invalid-XML prefix, the message names the part that failed.
  EXPECT_EQ(r.error().fmt().rfind("the file contains invalid XML: _rels/.rels: ", 0), 0u) << r.error().fmt();
}

TEST(XlsbPackage, ContentTypeChecks) {
  // An Override is consulted before any Default. Lookups ignore case, and the first matching entry
  // wins: the BIN Default shadows the later bin one. The first Override for untyped.bin, which has
  // no ContentType, fails the check even though a later Override gives a worksheet type.
  const std::string types =
      "<Default Extension=\"BIN\" ContentType=\"application/vnd.ms-excel.worksheet\"/>"
      "<Default Extension=\"bin\" ContentType=\"other\"/>"
      "<Override PartName=\"/XL/Workbook.bin\" ContentType=\"application/vnd.ms-excel.sheet.binary.macroEnabled.main\"/>"
      "<Override PartName=\"/xl/macro.bin\" ContentType=\"application/vnd.ms-excel.sheet.binary.macroEnabled.main\"/>"
      "<Override PartName=\"xl\\strings.bin\" ContentType=\"application/vnd.ms-excel.sharedStrings\"/>"
      "<Override PartName=\"/xl/untyped.bin\"/>"
      "<Override PartName=\"/xl/untyped.bin\" ContentType=\"application/vnd.ms-excel.worksheet\"/>";
  // Parsed once and shared by every case below.
  auto parsed = xlsb::parse_package_metadata(
      "<Types xmlns=\"" + kTypesNs + "\">" + types + "</Types>", kTypesNs, "Types");
  ASSERT_TRUE(parsed);
  struct Case {
    const char* part;
    std::string_view expected;
    bool passes;
  };
  // The macro-enabled main type is accepted where the workbook type is expected. For macro.bin,
  // its Override rather than the bin Default decides the result, so the worksheet check fails.
  const Case cases[] = {
      {"xl/workbook.bin", xlsb::kWorkbookType, true},           // Override: leading '/' and case ignored; macro type
      {"xl/macro.bin", xlsb::kWorksheetType, false},            // the macro-enabled type is a workbook type only
      {"xl/strings.bin", xlsb::kSharedStringsType, true},       // backslash in the Override's name
      {"xl/worksheets/s1.bin", xlsb::kWorksheetType, true},     // first Default, extension case ignored
      {"xl/untyped.bin", xlsb::kWorksheetType, false},          // the first Override matches, without a type
      {"xl/noextension", xlsb::kWorksheetType, false},          // no Default for a name without '.'
      {"xl/worksheets/s1.xml", xlsb::kWorksheetType, false},    // no Default for the extension
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    auto r = xlsb::check_content_types(*parsed, c.part, c.expected);
    // On failure the message names the part exactly as it was passed in.
    EXPECT_EQ(r.has_value(), c.passes);
    if (!r) {
      EXPECT_EQ(r.error().fmt(), std::string(kNotSheet) + "wrong or missing content type for " + c.part);
    }
  }
}

TEST(XlsbPackage, ContentTypesAndRequiredParts) {
  // This package has no [Content_Types].xml and no workbook part.
  Package none = open_parts({{"a.txt", "x"}});
  auto missing = xlsb::read_content_types(none);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().fmt(), std::string(kNotSheet) + "missing content types");
  auto part = xlsb::read_required_part(none, "xl/workbook.bin");
  ASSERT_FALSE(part);
  EXPECT_EQ(part.error().fmt(), std::string(kNotSheet) + "missing part xl/workbook.bin");
  // Part names match with a leading '/' dropped and case ignored, so "/A.TXT" finds a.txt.
  EXPECT_EQ(*xlsb::read_required_part(none, "/A.TXT"), "x");

  // One byte over a mebibyte of content types fails through the package layer's size limit.
  std::string big = content_types("<!--" + std::string(xlsb::kMaxMetadataBytes, 'x') + "-->");
  Package large = open_parts({{"[Content_Types].xml", big}});
  auto too_large = xlsb::read_content_types(large);
  ASSERT_FALSE(too_large);
  // The error kind is TooLarge, not InvalidXml, so the size limit applies before the XML is
  // parsed.
  EXPECT_EQ(too_large.error().kind, XlsxError::Kind::TooLarge);
}

TEST(XlsbPackage, Sniffing) {
  // One empty sheet is enough for package_parts to produce a complete binary workbook package. The
  // cases copy it and change one part each.
  BookSpec book;
  book.sheets.push_back({"Sheet1", worksheet("")});
  auto parts = package_parts(book);
  struct Case {
    const char* what;
    std::string bytes;
    ContentKind expected;
  };
  // Works on a copy of parts, so each case alters only the named part of an otherwise valid
  // package.
  auto with = [&](std::string_view name, std::string content) {
    auto p = parts;
    part(p, name) = std::move(content);
    return zip(p);
  };
  // Two officeDocument relationships, even with the same target, stop the package from counting as
  // a binary workbook.
  const std::string two_books =
      relationships(relationship("rId1", "officeDocument", "xl/workbook.bin") +
                    relationship("rId2", "officeDocument", "xl/workbook.bin"));
  const std::string external_book = relationships(
      "<Relationship Id=\"rId1\" Type=\"" + std::string(kOfficeRels) +
      "officeDocument\" Target=\"xl/workbook.bin\" TargetMode=\"External\"/>");
  // The SpreadsheetML XML main type on workbook.bin is rejected, unlike the plain and
  // macro-enabled main types.
  const std::string xlsx_types = content_types(
      "<Override PartName=\"/xl/workbook.bin\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>");
  // Each failing case still sniffs as a plain Zip, including unparsable content types and a
  // genuine XLSX workbook.
  const Case cases[] = {
      {"an XLSB package", zip(parts), ContentKind::Xlsb},
      {"the workbook declared with the plain main type",
       with("[Content_Types].xml",
            content_types("<Override PartName=\"/xl/workbook.bin\" ContentType=\"application/vnd.ms-excel.main\"/>")),
       ContentKind::Xlsb},
      {"two officeDocument relationships", with("_rels/.rels", two_books), ContentKind::Zip},
      {"an external officeDocument relationship", with("_rels/.rels", external_book), ContentKind::Zip},
      {"the spreadsheetml main type", with("[Content_Types].xml", xlsx_types), ContentKind::Zip},
      {"no content types", with("[Content_Types].xml", "not xml"), ContentKind::Zip},
      {"an XLSX workbook",
       testing::build_zip(
           {{"[Content_Types].xml",
             "<Types xmlns=\"" + kTypesNs +
                 "\"><Default Extension=\"xml\" ContentType=\"application/xml\"/><Override PartName=\"/xl/workbook.xml\" "
                 "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/></Types>"},
            {"_rels/.rels", relationships(relationship("rId1", "officeDocument", "xl/workbook.xml"))},
            {"xl/workbook.xml", "<workbook/>"}}),
       ContentKind::Zip},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(xlsx::sniff_content(c.bytes), c.expected);
    // is_xlsb_package must agree with the sniffer on every case.
    EXPECT_EQ(xlsb::is_xlsb_package(c.bytes), c.expected == ContentKind::Xlsb);
  }
}

}  // namespace
}  // namespace tabryn
