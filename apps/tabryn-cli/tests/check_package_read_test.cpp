/*
 * Tests the low-level package readers. resolve_target turns a relationship target into a part name
 * relative to a folder. Archive, part_names, read_part and find_part_name list and fetch zip
 * entries. xml_start_tags and xml_attributes pull start tags and attribute values out of a
 * document. EntryReader and scan_entry_tags stream the tags of one entry through a callback until
 * it stops, the entry ends or the XML is broken.
 */
#include <gtest/gtest.h>

#include "check/package_read.h"
#include "check_fixtures.h"

using namespace tabryn::check;
using namespace tabryn::check::testing;

// The expected results show the rules. A leading slash ignores the base. A fragment is dropped.
// Percent escapes are decoded, but malformed ones such as %zz or a trailing %2 stay literal. A
// ".." past the root is clamped, so "../../a.xml" from xl gives a.xml. "./" and doubled slashes
// collapse. A decoded byte sequence that is not valid UTF-8 becomes the replacement character.
TEST(CheckPackageRead, ResolvesRelationshipTargets) {
  struct Case {
    const char* base;
    const char* target;
    const char* expected;
  } cases[] = {
      {"xl", "worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
      {"xl/worksheets", "../comments1.xml", "xl/comments1.xml"},
      {"xl", "/xl/workbook.xml", "xl/workbook.xml"},
      {"", "xl/workbook.xml#frag", "xl/workbook.xml"},
      {"xl", "my%20sheet.xml", "xl/my sheet.xml"},
      {"xl", "../../a.xml", "a.xml"},
      {"xl", "a%zz.xml", "xl/a%zz.xml"},
      {"xl", "a%2", "xl/a%2"},
      {"xl", "./x//y.xml", "xl/x/y.xml"},
      {"", "", ""},
      {"xl", "%C3%A9.xml", "xl/\xC3\xA9.xml"},
      {"xl", "%FF.xml", "xl/\xEF\xBF\xBD.xml"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " + " + c.target);
    EXPECT_EQ(resolve_target(c.base, c.target), c.expected);
  }
}

// The directory entry xl/media/ is not a part. The second argument of part_names caps the count,
// so 1 keeps only the first name. read_part matches case exactly and prefixes its error with the
// requested name. find_part_name ignores case and a leading slash.
TEST(CheckPackageRead, ListsAndReadsPartsByExactName) {
  const std::string zip = zip_of({{"xl/Workbook.xml", "<w/>"}, {"xl/media/", ""}, {"a.txt", "abc"}});
  auto archive = Archive::open(zip);
  ASSERT_TRUE(archive);
  EXPECT_EQ(part_names(*archive), (std::vector<std::string>{"xl/Workbook.xml", "a.txt"}));
  EXPECT_EQ(part_names(*archive, 1), (std::vector<std::string>{"xl/Workbook.xml"}));
  auto found = read_part(*archive, "xl/Workbook.xml");
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, "<w/>");
  auto missing = read_part(*archive, "xl/workbook.xml");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("xl/workbook.xml: ")) << missing.error();
  EXPECT_EQ(find_part_name(part_names(*archive), "/XL/workbook.xml"), "xl/Workbook.xml");
  EXPECT_FALSE(Archive::open("not a zip"));
}

TEST(CheckPackageRead, StartTagsWithLocalNamesAndDecodedValues) {
  // The XML declaration and the text are not returned. Namespace prefixes are stripped from
  // element and attribute names, so xmlns:r becomes "r".
  auto tags = xml_start_tags("<?xml version=\"1.0\"?><x:a x:y=\"1\" xmlns:r=\"u\">text<b/></x:a>");
  ASSERT_TRUE(tags) << tags.error();
  ASSERT_EQ(tags->size(), 2u);
  EXPECT_EQ((*tags)[0], (XmlStart{"a", {{"y", "1"}, {"r", "u"}}}));
  EXPECT_EQ((*tags)[1], (XmlStart{"b", {}}));

  // Known entities and valid character references are decoded. Unknown entities, reference zero,
  // surrogate references and a trailing ampersand stay as written. A byte that is not valid UTF-8
  // becomes the replacement character.
  struct Case {
    const char* raw;
    const char* value;
  } values[] = {
      {"&lt;1&gt;", "<1>"},
      {"&bogus;", "&bogus;"},
      {"a&amp;b&quot;&apos;", "a&b\"'"},
      {"&#65;&#x42;", "AB"},
      {"&#0;", "&#0;"},
      {"&#xD800;", "&#xD800;"},
      {"tail&", "tail&"},
      {"\xFF", "\xEF\xBF\xBD"},
  };
  for (const auto& c : values) {
    SCOPED_TRACE(c.raw);
    auto t = xml_start_tags(std::string("<a v=\"") + c.raw + "\"/>");
    ASSERT_TRUE(t) << t.error();
    ASSERT_EQ(t->size(), 1u);
    ASSERT_EQ((*t)[0].attributes.size(), 1u);
    EXPECT_EQ((*t)[0].attributes[0].second, c.value);
  }
}

TEST(CheckPackageRead, RefusedAttributesAreSkipped) {
  // A repeated name keeps its first value, and an unquoted value is skipped. Single quotes are
  // accepted.
  EXPECT_EQ(xml_attributes("a=\"1\" b=2 a=\"3\" c='4'"),
            (std::vector<std::pair<std::string, std::string>>{{"a", "1"}, {"c", "4"}}));
}

TEST(CheckPackageRead, MalformedDocumentsAreErrors) {
  // Crossed tags, an unclosed element, a stray end tag, a wrong end tag, an unterminated comment
  // and an unterminated quote each fail. An empty document is not an error and gives no tags.
  const char* bad[] = {
      "<a><b></a></b>", "<a>", "</a>", "<a></b>", "<a><!-- open", "<a b=\"1></a>",
  };
  for (const char* doc : bad) {
    SCOPED_TRACE(doc);
    auto t = xml_start_tags(doc);
    ASSERT_FALSE(t);
    EXPECT_TRUE(t.error().starts_with("invalid XML: ")) << t.error();
  }
  auto empty = xml_start_tags("");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(CheckPackageRead, StreamsTagsAcrossReadBoundaries) {
  // Tags straddling the 8 KiB reads must come out whole and in order.
  std::string doc = "\xEF\xBB\xBF<root>";
  // Each item is about 25 bytes, so the document spans many reads. The leading byte order mark
  // must not become part of a tag name. The 3002 names are root, the 3000 items, and last.
  for (int i = 0; i < 3000; ++i) doc += "<item n=\"" + std::to_string(i) + "\">x</item>";
  doc += "<last/></root>";
  // bad.xml drops the final "ot>", which leaves root unclosed, so its scan must end in Error
  // rather than Eof.
  const std::string zip = zip_of({{"d.xml", doc}, {"bad.xml", doc.substr(0, doc.size() - 3)}});
  auto archive = Archive::open(zip);
  ASSERT_TRUE(archive);
  auto entry = EntryReader::open(*archive, "d.xml");
  ASSERT_TRUE(entry);
  std::vector<std::string> names;
  EXPECT_EQ(scan_entry_tags(*entry, [&](std::string_view n) {
              names.emplace_back(n);
              return ScanStep::Continue;
            }),
            ScanEnd::Eof);
  ASSERT_EQ(names.size(), 3002u);
  EXPECT_EQ(names.front(), "root");
  EXPECT_EQ(names.back(), "last");

  auto bad = EntryReader::open(*archive, "bad.xml");
  ASSERT_TRUE(bad);
  EXPECT_EQ(scan_entry_tags(*bad, [](std::string_view) { return ScanStep::Continue; }), ScanEnd::Error);
}
