/*
 * Checks the lookups and rules that the xlsx readers share. These are builtin number formats, BIFF
 * error codes and relationship lookup by id. They also cover run-text joining, UTF-16 and
 * Windows-1252 decoding, and table-name and column-name cleanup. The last group is
 * threaded-comment ids, pivot helpers, rich-value indexes and style interning. Each test feeds
 * small literal inputs straight into one helper and compares the returned value.
 */
#include "tabryn/xlsx/shared_rules.h"

#include <gtest/gtest.h>

#include "tabryn/model/names.h"
#include "tabryn/model/style.h"
#include "tabryn/xlsx/shared_lookups.h"
#include "tabryn/xlsx/text_decode.h"

namespace tabryn {
namespace {

XmlElement parse(std::string_view s) {
  auto r = xml::parse_document(s);
  EXPECT_TRUE(r);
  return r ? std::move(*r) : XmlElement{};
}

TEST(SharedLookups, NumberFormatsAndErrors) {
  EXPECT_EQ(xlsx::builtin_number_format(0), "General");
  EXPECT_EQ(xlsx::builtin_number_format(14), "m/d/yyyy");
  EXPECT_EQ(xlsx::builtin_number_format(13), "# ?\?/?\?");
  EXPECT_EQ(xlsx::builtin_number_format(22), "m/d/yyyy h:mm");
  EXPECT_EQ(xlsx::builtin_number_format(37), "#,##0 ;(#,##0)");
  EXPECT_EQ(xlsx::builtin_number_format(44), "_(\"$\"* #,##0.00_);_(\"$\"* \\(#,##0.00\\);_(\"$\"* \"-\"??_);_(@_)");
  EXPECT_EQ(xlsx::builtin_number_format(47), "mmss.0");
  EXPECT_EQ(xlsx::builtin_number_format(49), "@");
  // Ids with no builtin text, such as 23, 36, 50 or a huge id, give no value rather than
  // "General".
  for (uint32_t id : {23u, 36u, 50u, 4000000000u}) EXPECT_FALSE(xlsx::builtin_number_format(id)) << id;

  EXPECT_EQ(xlsx::cell_error_from_biff(0x00), CellError::Null);
  EXPECT_EQ(xlsx::cell_error_from_biff(0x07), CellError::Div0);
  EXPECT_EQ(xlsx::cell_error_from_biff(0x24), CellError::Num);
  EXPECT_EQ(xlsx::cell_error_from_biff(0x2A), CellError::NA);
  EXPECT_EQ(xlsx::cell_error_from_biff(0x2B), CellError::GettingData);
  // An unknown BIFF code such as 0xFF maps to NA.
  EXPECT_EQ(xlsx::cell_error_from_biff(0xFF), CellError::NA);
  EXPECT_EQ(xlsx::xlsb_error("bad record").fmt(), "the file is not a valid spreadsheet: XLSB: bad record");
}

TEST(SharedLookups, RelationshipsById) {
  std::vector<Relationship> rels = {{"rId2", "worksheet", "a", false},
                                    {"rId3", "worksheet", "b", false},
                                    {"rId3", "EXTERNALLINK", "c", false},
                                    {"rId4", "http://x/externalLink", "d", false}};
  // Ids match case-sensitively, and for the duplicate rId3 the first entry, the worksheet one, is
  // returned.
  EXPECT_EQ(xlsx::find_relationship_by_id(rels, "rId3")->target, "b");
  EXPECT_FALSE(xlsx::find_relationship_by_id(rels, "RID3"));
  std::vector<std::string> missing = {"rId2", "rId9"}, none, twice = {"rId2", "rId2"}, ext = {"rId3", "rId4"};
  // One unknown id makes the whole lookup fail. An empty list succeeds with no entries, and a
  // repeated id returns the entry once per request.
  EXPECT_FALSE(xlsx::relationships_by_ids(missing, rels));
  EXPECT_EQ(xlsx::relationships_by_ids(none, rels)->size(), 0u);
  EXPECT_EQ(xlsx::relationships_by_ids(twice, rels)->size(), 2u);
  // For rId3 the external-link variant picks the entry whose type matches case-insensitively. A
  // type that ends in the link name, as a URL does, also counts. It fails when an id has no
  // link-type entry, as rId2 shows.
  auto links = xlsx::external_link_relationships_by_ids(ext, rels);
  ASSERT_TRUE(links);
  EXPECT_EQ((*links)[0].target, "c");
  EXPECT_EQ((*links)[1].target, "d");
  EXPECT_FALSE(xlsx::external_link_relationships_by_ids(twice, rels));

  auto p = parse("<p><r><t>ab</t></r><r/><x><t>no</t></x><r><t>cde</t><t>f</t></r></p>");
  std::string text = ">";
  // Only children named "r" contribute, and all of their t children are joined in order. The text
  // is appended after what the string already holds.
  xlsx::append_run_texts(p.children, "r", text);
  EXPECT_EQ(text, ">abcde");
}

TEST(SharedRules, TextDecoding) {
  std::vector<uint16_t> lone = {0xDC00, 0xD800, 'A', 0xD83D, 0xDE00};
  // Each lone surrogate becomes the same three-byte sequence, while the valid pair becomes one
  // four-byte character.
  EXPECT_EQ(text::decode_utf16(lone, false), "\xEF\xBF\xBD\xEF\xBF\xBD" "A\xF0\x9F\x98\x80");
  std::vector<uint16_t> be = {0x4100, 0xE900};
  // The true flag reads each unit with its bytes swapped, so 0x4100 gives 'A'.
  EXPECT_EQ(text::decode_utf16(be, true), "A\xC3\xA9");
  EXPECT_EQ(text::decode_windows_1252("\x80\x81\xE9\x9F\x41"), "\xE2\x82\xAC\xC2\x81\xC3\xA9\xC5\xB8" "A");
}

TEST(SharedRules, TableNames) {
  // Spaces and hyphens become underscores, while non-ASCII letters and periods are kept. A
  // backslash is kept only in first position, and the leading three-byte character is replaced by
  // one underscore.
  EXPECT_EQ(xlsx::sanitize_table_name("Sales 2024-Q1"), "Sales_2024_Q1");
  EXPECT_EQ(xlsx::sanitize_table_name("A\xC3\xB1o.1"), "A\xC3\xB1o.1");
  EXPECT_EQ(xlsx::sanitize_table_name("\\a\\b"), "\\a_b");
  EXPECT_EQ(xlsx::sanitize_table_name("\xE2\x82\xAC\xC2\xBD"), "_\xC2\xBD");

  Table t;
  for (const char* n : {"Name", "  ", "name", "Name2"}) {
    TableColumn c;
    c.name = n;
    t.columns.push_back(c);
  }
  // Columns 3..7 give five names, one per position. Blank or missing columns take "Column" plus
  // their one-based position. Case-insensitive clashes take the next free number, so "name" gives
  // "name2", which then pushes "Name2" to "Name22".
  EXPECT_EQ(xlsx::table_column_names(t, 3, 7),
            (std::vector<std::string>{"Name", "Column2", "name2", "Name22", "Column5"}));

  // A whole row of equal names numbers on without trying every taken suffix again.
  Table wide;
  for (const char* n : {"x", "X2", "x", "x", "X"}) wide.columns.push_back(TableColumn{.name = n});
  wide.columns.resize(16384, TableColumn{.name = "x"});
  const auto names = xlsx::table_column_names(wide, 0, 16383);
  // "X2" is taken as written, so the later duplicates become x3, x4 and X5. The padded tail
  // continues up to x16384.
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 5),
            (std::vector<std::string>{"x", "X2", "x3", "x4", "X5"}));
  EXPECT_EQ(names.back(), "x16384");
}

TEST(SharedRules, ThreadedCommentIdsAndPivotBits) {
  uint64_t counter = 0;
  // The first group is the given number in eight hex digits. The counter goes up once per id, and
  // its new value fills the last twelve hex digits.
  EXPECT_EQ(xlsx::threaded_comment_ids(3, counter, 2),
            (std::vector<std::string>{"{00000003-0000-4000-8001-000000000001}", "{00000003-0000-4000-8001-000000000002}"}));
  EXPECT_EQ(counter, 2u);
  counter = 0x1000000000000ull;
  // Only the low 48 bits of the counter are written. 0x1000000000000 plus 1 therefore shows as
  // 000000000001.
  EXPECT_EQ(xlsx::threaded_comment_ids(0xABCDEF12, counter, 1)[0], "{ABCDEF12-0000-4000-8001-000000000001}");

  EXPECT_EQ(xlsx::quarter_item_names(1, 4), (std::vector<std::string>{"Qtr1", "Qtr2", "Qtr3", "Qtr4"}));
  // A start past 4 gives no names.
  EXPECT_TRUE(xlsx::quarter_item_names(5, 4).empty());
  std::vector<std::string> names = {"A", "\xC3\x89t\xC3\xA9", "b"}, others = {"a", "\xC3\xA9T\xC3\x89"};
  // Names compare case-insensitively, including accented letters, so only "b" is missing.
  EXPECT_EQ(xlsx::names_missing_from(names, others), (std::vector<bool>{false, false, true}));

  auto ext = parse("<extLst><ext uri=\"x\"><other/></ext><ext><dataField pivotShowAs=\"percentOfParent\"/></ext></extLst>");
  // Every ext is searched whatever its uri, and a null list gives no value.
  EXPECT_EQ(xlsx::data_field_show_as(&ext), "percentOfParent");
  EXPECT_FALSE(xlsx::data_field_show_as(nullptr));

  auto sheet = parse(
      "<d><c><extLst><ext uri=\"{3e2802c4-a4d2-4d8b-9148-e3be6c30e623}\"><rvb i=\"5\"/></ext></extLst></c>"
      "<c><extLst><ext uri=\"{other}\"><rvb i=\"1\"/></ext><ext uri=\"{3E2802C4-A4D2-4D8B-9148-E3BE6C30E623}\"><rvb i=\"x\"/><rvb i=\"2\"/></ext></extLst></c>"
      "<c/></d>");
  // Each c child yields one entry. Only the ext with the given uri counts, compared
  // case-insensitively, and only its first rvb is read. A non-numeric i therefore gives no value
  // even though a valid rvb follows it.
  EXPECT_EQ(xlsx::cell_rich_value_index(sheet.children),
            (std::vector<std::optional<uint32_t>>{5u, std::nullopt, std::nullopt}));
}

TEST(SharedRules, ReaderStyles) {
  StyleTable table = StyleTable::make_default();
  Style bold = Style::make_default();
  bold.font.bold = true;
  std::vector<Style> read = {bold, Style::make_default(), bold};
  auto idx = xlsx::intern_reader_styles(read, table);
  // The first read style maps to index 0 even though it is bold, while the later bold copy is
  // interned into the table at a non-zero index.
  EXPECT_EQ(idx[0], 0u);
  EXPECT_EQ(idx[1], 0u);
  EXPECT_EQ(idx[2], table.intern(bold));
  EXPECT_NE(idx[2], 0u);

  std::vector<uint16_t> ids = {0, 14, 164, 14, 23};
  std::unordered_map<uint32_t, std::string> custom = {{164, "0.000"}};
  auto s = xlsx::styles_for_number_formats(ids, custom, table);
  // Id 0 and the id with no builtin text both map to the default style. Repeated ids share one
  // style, and a custom map entry supplies the text for 164.
  EXPECT_EQ(s[0], 0u);
  EXPECT_EQ(s[4], 0u);
  EXPECT_EQ(s[1], s[3]);
  EXPECT_EQ(table.style(s[1]).num_fmt_text(), "m/d/yyyy");
  EXPECT_EQ(table.style(s[2]).num_fmt_text(), "0.000");
}

}  // namespace
}  // namespace tabryn
