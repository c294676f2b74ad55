// The selections the file readers make over sector tables, element lists, relationships, sqref texts
// and chart literals.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tabryn/xlsx/list_selection.h"
#include "tabryn/xlsx/reader_ops.h"

namespace tabryn {
namespace {

// Parses XML. When parsing fails it records a test failure and returns an empty element, so the
// case still runs to its own checks.
XmlElement parse(std::string_view xml) {
  auto e = xml::parse_document(xml);
  EXPECT_TRUE(e.has_value());
  return e ? std::move(*e) : XmlElement{};
}

// Lays out each 32-bit word in little-endian order, four bytes per word: 0x04030201 becomes the
// bytes 01 02 03 04.
std::vector<uint8_t> le_words(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> out;
  for (uint32_t w : words) {
    for (int k = 0; k < 4; ++k) out.push_back(uint8_t(w >> (8 * k)));
  }
  return out;
}

TEST(ListSelection, CompoundFileEntries) {
  // Ten bytes in all: two whole entries, then two stray bytes that form no entry.
  std::vector<uint8_t> ten = le_words({0x04030201, 0xDDCCBBAA});
  ten.push_back(0xEE);
  ten.push_back(0xFF);
  const std::vector<uint8_t> markers = le_words({5, 0xFFFFFFF9, 0xFFFFFFFA, 0xFFFFFFFE, 0xFFFFFFFF});
  struct Case {
    const char* name;
    const std::vector<uint8_t>* bytes;
    uint64_t first, last;
    std::vector<uint32_t> all, sectors;
  };
  // first and last are entry indices, with last excluded. So 1..2 yields entry 1 only and 2..1
  // yields nothing. Entries that would run past the bytes are skipped, even with a last of
  // UINT64_MAX. The sector list keeps 5 and 0xFFFFFFF9 but drops the three larger values, while
  // the plain entry list keeps all five.
  const Case cases[] = {
      {"entries past the end skipped", &ten, 0, 4, {0x04030201, 0xDDCCBBAA}, {0x04030201, 0xDDCCBBAA}},
      {"range inside", &ten, 1, 2, {0xDDCCBBAA}, {0xDDCCBBAA}},
      {"empty range", &ten, 2, 1, {}, {}},
      {"range wholly past the end", &ten, 2, 3, {}, {}},
      {"huge range", &ten, 0, UINT64_MAX, {0x04030201, 0xDDCCBBAA}, {0x04030201, 0xDDCCBBAA}},
      {"special markers", &markers, 0, 5, {5, 0xFFFFFFF9, 0xFFFFFFFA, 0xFFFFFFFE, 0xFFFFFFFF}, {5, 0xFFFFFFF9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cfb::collect_u32_entries(*c.bytes, c.first, c.last), c.all);
    // Starting each list at {7} checks that the append forms add after existing entries rather
    // than replacing them.
    std::vector<uint32_t> appended = {7};
    cfb::append_u32_entries(appended, *c.bytes, c.first, c.last);
    std::vector<uint32_t> expected = {7};
    expected.insert(expected.end(), c.all.begin(), c.all.end());
    EXPECT_EQ(appended, expected);
    std::vector<uint32_t> sectors = {7};
    cfb::append_sector_numbers(sectors, *c.bytes, c.first, c.last);
    expected = {7};
    expected.insert(expected.end(), c.sectors.begin(), c.sectors.end());
    EXPECT_EQ(sectors, expected);
  }
  // An empty byte buffer yields no entries.
  EXPECT_TRUE(cfb::collect_u32_entries({}, 0, 4).empty());
}

TEST(ListSelection, PivotDataItems) {
  // Only children named "item" whose t is absent or exactly "data" are kept. The "default", "Data"
  // and empty t values are dropped, as is the element named i. The last item has two t attributes
  // and is still kept, so the value read is the first one, "data".
  const XmlElement items = parse(
      "<items><item x=\"0\"/><item t=\"default\"/><item t=\"data\" x=\"1\"/><i x=\"2\"/><item t=\"Data\"/>"
      "<item t=\"\" x=\"3\"/><item x=\"4\" t=\"data\" t=\"sum\"/></items>");
  std::vector<std::string> kept;
  for (const XmlElement* e : pivot::data_item_elements(items.children, "item")) {
    // "-" would mark a kept element without an x attribute.
    kept.push_back(std::string(e->attr("x").value_or("-")));
  }
  EXPECT_EQ(kept, (std::vector<std::string>{"0", "1", "4"}));
  EXPECT_TRUE(pivot::data_item_elements(items.children, "field").empty());
}

TEST(ListSelection, XlsbRelationships) {
  const std::vector<Relationship> rels = {
      {"rId1", "officeDocument", "xl/workbook.bin", false},
      {"rId2", "sharedStrings", "xl/sharedStrings.bin", false},
      {"rId3", "officedocument", "xl/other.bin", false},
      {"rId4", "officeDocument", "xl/second.bin", false},
      {"rId5", "metadata", "docProps/core.xml", false},
  };
  // Relationship types are compared case-sensitively, and every match comes back in input order:
  // rId1 and rId4, but not rId3.
  const auto office = xlsb::office_document_relationships(rels);
  ASSERT_EQ(office.size(), 2u);
  EXPECT_EQ(office[0].id, "rId1");
  EXPECT_EQ(office[1].id, "rId4");
  const auto strings = xlsb::shared_strings_relationships(rels);
  ASSERT_EQ(strings.size(), 1u);
  EXPECT_EQ(strings[0].target, "xl/sharedStrings.bin");
  EXPECT_TRUE(xlsb::shared_strings_relationships({}).empty());
}

TEST(ListSelection, SqrefRanges) {
  struct Case {
    const char* text;
    std::vector<std::string> expected;
  };
  // Tokens are split on any white space, including the no-break space and em space in the last
  // case. Tokens that are not references, such as "junk", are dropped rather than failing the
  // whole text.
  const Case cases[] = {
      {"A1:B2  C3 junk D4", {"A1:B2", "C3", "D4"}},
      {"", {}},
      {" \t\n ", {}},
      {"\xC2\xA0" "A1\xE2\x80\x83" "B2 ", {"A1", "B2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> got;
    for (const RangeRef& r : xlsx::parse_sqref(c.text)) got.push_back(r.fmt_a1());
    EXPECT_EQ(got, c.expected);
  }
}

TEST(ListSelection, ChartLiteralValues) {
  struct Case {
    const char* name;
    const char* xml;
    const char* child_name;
    std::vector<std::string> expected;
  };
  // Values from numLit are trimmed. Values from strLit are wrapped in double quotes, with inner
  // quotes doubled and no trimming, which is why the literal's own name is passed. A point without
  // v is skipped, a point with two v elements gives only the first, and children of other names
  // are ignored.
  const Case cases[] = {
      {"numbers trimmed", "<numLit><formatCode>General</formatCode><ptCount val=\"2\"/><pt idx=\"0\"><v> 12 </v></pt>"
                          "<pt idx=\"1\"><v>3.5</v></pt></numLit>",
       "pt", {"12", "3.5"}},
      {"texts quoted untrimmed", "<strLit><pt idx=\"0\"><v>say \"hi\"</v></pt><pt><v> a </v></pt></strLit>", "pt",
       {"\"say \"\"hi\"\"\"", "\" a \""}},
      {"points without a value skipped", "<numLit><pt idx=\"0\"/><pt><v>1</v><v>2</v></pt><x><v>9</v></x></numLit>",
       "pt", {"1"}},
      {"an empty text", "<strLit><pt><v/></pt></strLit>", "pt", {"\"\""}},
      {"other child name", "<numLit><pt><v>1</v></pt><q><v>2</v></q></numLit>", "q", {"2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const XmlElement literal = parse(c.xml);
    std::vector<std::string> got;
    size_t cursor = 0;
    // Each call moves the cursor past the children it consumes. Once it returns nothing, the
    // cursor must sit at the end of the children.
    while (const auto v = chart::next_literal_value(literal.children, cursor, c.child_name, literal.name)) {
      got.push_back(*v);
    }
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(cursor, literal.children.size());
  }
}

}  // namespace
}  // namespace tabryn
