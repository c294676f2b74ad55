// Exact texts of the worksheet elements after the cells, for the edge cases that a reader of the
// file cannot tell apart from a near miss.
#include <gtest/gtest.h>

#include "tabryn/model/workbook.h"
#include "tabryn/xlsx/cond_format_writer.h"
#include "tabryn/xlsx/protection_hash.h"
#include "tabryn/xlsx/sheet_element_writers.h"
#include "tabryn/xlsx/worksheet_writer.h"

namespace tabryn {
namespace {

// Calls write_worksheet for every sheet of a workbook into one shared PackageParts and inspects
// the exact XML it produces. The checks cover the tail after sheetData, the parts added to the
// package, each sheet's relationships and the differential formats collected during the save.
// between cuts out the first element from a start marker to its end marker, tail keeps what lies
// between sheetData and the closing worksheet tag, and Saved::part finds a package part by name.
// Other tests call single element writers directly with a dxf vector that gathers styles across
// calls. range assumes its A1 text parses.
RangeRef range(std::string_view a1) { return *RangeRef::parse(a1); }

// The text between the first `open` and the end marker `close` after it (both included).
std::string between(const std::string& xml, std::string_view open, std::string_view close) {
  // The close marker is searched from the open marker on, so it must follow it. A missing marker
  // of either kind gives "", which the tests compare against when an element is left out.
  const size_t a = xml.find(open);
  if (a == std::string::npos) return "";
  const size_t b = xml.find(close, a);
  if (b == std::string::npos) return "";
  // The length includes the close marker: an open marker at 10 and a two-character close marker at
  // 20 give substr(10, 12).
  return xml.substr(a, b + close.size() - a);
}

// Everything after sheetData, without the closing worksheet tag.
std::string tail(const std::string& xml) {
  const size_t a = xml.find("</sheetData>");
  const size_t b = xml.rfind("</worksheet>");
  // 12 is the length of "</sheetData>", so the result starts right after it and ends just before
  // the last "</worksheet>".
  return xml.substr(a + 12, b - a - 12);
}

constexpr std::string_view kDefaultPage =
    "<pageMargins left=\"0.699999988079071\" right=\"0.699999988079071\" top=\"0.75\" bottom=\"0.75\" "
    "header=\"0.30000001192092896\" footer=\"0.30000001192092896\"/><pageSetup orientation=\"portrait\"/>";

struct Saved {
  std::vector<xlsx::WorksheetPart> sheets;
  PackageParts package;

  // A linear search by exact name. When nothing matches it returns a static empty string, so a
  // part that was never written compares equal to "".
  const std::string& part(std::string_view name) const {
    static const std::string none;
    for (const auto& [n, bytes] : package.parts) {
      if (n == name) return bytes;
    }
    return none;
  }
};

Saved save(const Workbook& wb) {
  Saved s;
  // Every sheet writes into the same PackageParts in index order, so part numbers, persons and
  // dxfs build up across sheets; the third argument is true only for sheet 0.
  for (size_t i = 0; i < wb.sheets.size(); ++i) s.sheets.push_back(xlsx::write_worksheet(wb, i, i == 0, s.package));
  return s;
}

// Replaces the default sheet 0 of a new workbook.
Workbook one_sheet(Sheet sheet) {
  Workbook wb = Workbook::make();
  *wb.sheet_mut(0) = std::move(sheet);
  return wb;
}

std::string sheet_tail(Sheet sheet) { return tail(save(one_sheet(std::move(sheet))).sheets[0].xml); }

TEST(SheetRulesWriter, ProtectionAllowingEverythingAndNothing) {
  SheetProtection all;
  all.select_locked = all.select_unlocked = true;
  all.format_cells = all.format_columns = all.format_rows = true;
  all.insert_columns = all.insert_rows = all.delete_columns = all.delete_rows = true;
  all.sort = all.autofilter = true;
  Sheet s = Sheet::make("S");
  s.protection = all;
  // Each allowed action is written as its attribute set to "0". The two selection flags, also
  // allowed, add nothing, and without a hash no password attribute appears.
  EXPECT_EQ(sheet_tail(s),
            "<sheetProtection sheet=\"1\" objects=\"1\" scenarios=\"1\" formatCells=\"0\" formatColumns=\"0\" "
            "formatRows=\"0\" insertColumns=\"0\" insertRows=\"0\" deleteColumns=\"0\" deleteRows=\"0\" sort=\"0\" "
            "autoFilter=\"0\"/>" +
                std::string(kDefaultPage));
  // The older 64-bit hash has no form in the file: protected, no password attribute.
  SheetProtection none;
  none.password_hash = 0x1234567890ull;
  // A default protection leaves both selection flags off, and they are written as
  // selectLockedCells and selectUnlockedCells set to "1".
  s.protection = none;
  EXPECT_EQ(between(sheet_tail(s), "<sheetProtection", "/>"),
            "<sheetProtection sheet=\"1\" objects=\"1\" scenarios=\"1\" selectLockedCells=\"1\" "
            "selectUnlockedCells=\"1\"/>");
  // A legacy hash is written as upper-case hex after the selection attributes: 0x0ABC gives
  // "0ABC".
  none.password = PasswordHash::Legacy{0x0ABC};
  s.protection = none;
  EXPECT_NE(sheet_tail(s).find("selectUnlockedCells=\"1\" password=\"0ABC\"/>"), std::string::npos);
  // The second argument is the attribute prefix; 0x7 is zero-padded to four digits.
  EXPECT_EQ(xlsx::write_protection_hash(PasswordHash::Legacy{0x7}, "workbook"), " workbookPassword=\"0007\"");
}

TEST(SheetRulesWriter, EditRangesFilterAndMerges) {
  Sheet s = Sheet::make("S");
  // An edit range with no cells is dropped, and with it the whole protectedRanges element.
  s.edit_ranges = {EditRange{"Empty", {}, std::nullopt, std::nullopt}};
  // A one-cell merge such as A1:A1 is left out, and the count covers only the merges that are
  // written.
  s.merges = {range("A1:A1"), range("B2:C3")};
  s.autofilter = AutoFilter{range("A1:C10"), {}};
  Table t;
  t.range = range("C10:E20");
  s.tables = {t};
  std::string xml = sheet_tail(s);
  EXPECT_EQ(xml.find("protectedRanges"), std::string::npos);
  EXPECT_EQ(xml.find("<autoFilter"), std::string::npos);  // the table shares C10
  EXPECT_NE(xml.find("<mergeCells count=\"1\"><mergeCell ref=\"B2:C3\"/></mergeCells>"), std::string::npos);

  // D1:E20 no longer touches A1:C10, so the sheet filter is written; with only A1:A1 left, no
  // mergeCells element remains.
  s.tables[0].range = range("D1:E20");
  s.merges = {range("A1:A1")};
  xml = sheet_tail(s);
  EXPECT_NE(xml.find("<autoFilter ref=\"A1:C10\"/>"), std::string::npos);
  EXPECT_EQ(xml.find("mergeCells"), std::string::npos);
}

TEST(SheetRulesWriter, Validations) {
  struct Case {
    ValidationKind kind;
    CfOperator op;
    bool dropdown;
    std::string f1;
    std::string_view want;
  };
  // Only the whole-number case with greaterThan writes an operator; between, and the list and
  // custom kinds, write none. showDropDown="1" appears only when in_cell_dropdown is false. A
  // leading = is dropped from the formula, a blank formula gives an empty formula1, and an empty
  // one leaves formula1 out.
  const Case cases[] = {
      {ValidationKind::List, CfOperator::Greater, true, "\"a,b\"",
       "<dataValidation type=\"list\" sqref=\"A1\"><formula1>\"a,b\"</formula1></dataValidation>"},
      {ValidationKind::Whole, CfOperator::Between, false, "=A1:A5",
       "<dataValidation type=\"whole\" showDropDown=\"1\" sqref=\"A1\"><formula1>A1:A5</formula1></dataValidation>"},
      {ValidationKind::Whole, CfOperator::Greater, true, " ",
       "<dataValidation type=\"whole\" operator=\"greaterThan\" sqref=\"A1\"><formula1></formula1></dataValidation>"},
      {ValidationKind::Custom, CfOperator::Less, true, "",
       "<dataValidation type=\"custom\" sqref=\"A1\"></dataValidation>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    Sheet s = Sheet::make("S");
    Validation v;
    v.ranges = {range("A1")};
    v.kind = c.kind;
    v.op = c.op;
    v.in_cell_dropdown = c.dropdown;
    v.f1 = c.f1;
    s.validations = {v, Validation{}};  // the second has no ranges and is left out
    // count="1" shows that the range-less second validation is neither written nor counted.
    EXPECT_EQ(between(sheet_tail(s), "<dataValidations", "</dataValidations>"),
              "<dataValidations count=\"1\">" + std::string(c.want) + "</dataValidations>");
  }
  EXPECT_EQ(xlsx::write_validation_formula("=\"a,b\""), "\"a,b\"");  // converted as a formula: the same here
  // Surrounding spaces are trimmed and & is escaped for XML; below, a leading = is dropped and
  // SEQUENCE gains its _xlfn. prefix.
  EXPECT_EQ(xlsx::write_validation_formula("  \"x&y\" "), "\"x&amp;y\"");
  EXPECT_EQ(xlsx::write_validation_formula("=SEQUENCE(3)"), "_xlfn.SEQUENCE(3)");
}

TEST(SheetRulesWriter, HyperlinkTargetsAndIds) {
  struct Case {
    std::string target;
    bool external;
    std::string_view want;  // the hyperlink element, or empty when left out
    std::string_view rel_target;
  };
  // An http target is split at # into the relationship target and a location attribute. mailto and
  // \\server paths become external relationships even with the flag false. A target starting with
  // # or shaped like Sheet!Cell is internal and gets location and display instead of r:id, and
  // "##" loses both marks. With the flag set, "#top" is kept whole as an external target, and a
  // blank target writes nothing, not even the hyperlinks element.
  const Case cases[] = {
      {"https://example.org/p#top", false, "<hyperlink ref=\"A1\" r:id=\"rId1\" location=\"top\"/>",
       "https://example.org/p"},
      {"MAILTO:x@example.org", false, "<hyperlink ref=\"A1\" r:id=\"rId1\"/>", "MAILTO:x@example.org"},
      {"\\\\server\\share", false, "<hyperlink ref=\"A1\" r:id=\"rId1\"/>", "\\\\server\\share"},
      {"#Sheet2!A1", false, "<hyperlink ref=\"A1\" location=\"Sheet2!A1\" display=\"Sheet2!A1\"/>", ""},
      {"##A1", false, "<hyperlink ref=\"A1\" location=\"A1\" display=\"A1\"/>", ""},
      {"Sheet2!A1", false, "<hyperlink ref=\"A1\" location=\"Sheet2!A1\" display=\"Sheet2!A1\"/>", ""},
      {"#top", true, "<hyperlink ref=\"A1\" r:id=\"rId1\"/>", "#top"},
      {"   ", true, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    Sheet s = Sheet::make("S");
    s.hyperlinks[{0, 0}] = Hyperlink{c.target, std::nullopt, c.external};
    Saved saved = save(one_sheet(s));
    const std::string links = between(saved.sheets[0].xml, "<hyperlinks>", "</hyperlinks>");
    EXPECT_EQ(links, c.want.empty() ? "" : "<hyperlinks>" + std::string(c.want) + "</hyperlinks>");
    // Relationships are per sheet; every one produced by these cases must be marked external.
    const auto& rels = saved.sheets[0].rels.entries;
    if (c.rel_target.empty()) {
      EXPECT_TRUE(rels.empty());
    } else {
      ASSERT_EQ(rels.size(), 1u);
      EXPECT_EQ(rels[0].target, c.rel_target);
      EXPECT_TRUE(rels[0].external);
    }
  }
  // Ids follow cell order (row first), internal links take none.
  Sheet s = Sheet::make("S");
  s.hyperlinks[{1, 0}] = Hyperlink{"https://b.example", std::nullopt, false};
  // The quotes in the tooltip must be escaped as &quot;.
  s.hyperlinks[{0, 5}] = Hyperlink{"https://a.example", "tip \"1\"", false};
  s.hyperlinks[{0, 6}] = Hyperlink{"Sheet1!A1", std::nullopt, false};
  Saved saved = save(one_sheet(s));
  // F1 and G1 in row 0 come before A2 in row 1 even though A2 was added first. G1, being internal,
  // takes no id, so A2 gets rId2.
  EXPECT_NE(saved.sheets[0].xml.find("<hyperlink ref=\"F1\" r:id=\"rId1\" tooltip=\"tip &quot;1&quot;\"/>"
                                     "<hyperlink ref=\"G1\" location=\"Sheet1!A1\" display=\"Sheet1!A1\"/>"
                                     "<hyperlink ref=\"A2\" r:id=\"rId2\"/>"),
            std::string::npos);
}

TEST(PageSetupWriter, Settings) {
  // A new sheet writes only the default page elements.
  EXPECT_EQ(sheet_tail(Sheet::make("S")), kDefaultPage);
  struct Case {
    std::string paper;
    uint16_t scale;
    std::string_view want;
  };
  // Paper names match regardless of case and surrounding spaces (" a4 " gives 9, "envelope dl"
  // gives 27), while Letter and Crown give no paperSize. Scale is written for 10 and 400 but not
  // for 100, 9 or 401.
  const Case cases[] = {
      {" a4 ", 100, "<pageSetup paperSize=\"9\" orientation=\"portrait\"/>"},
      {"Letter", 10, "<pageSetup scale=\"10\" orientation=\"portrait\"/>"},
      {"Crown", 400, "<pageSetup scale=\"400\" orientation=\"portrait\"/>"},
      {"envelope dl", 9, "<pageSetup paperSize=\"27\" orientation=\"portrait\"/>"},
      {"Legal", 401, "<pageSetup paperSize=\"5\" orientation=\"portrait\"/>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paper);
    Sheet s = Sheet::make("S");
    s.print.paper = c.paper;
    s.print.scale = c.scale;
    EXPECT_EQ(between(sheet_tail(s), "<pageSetup", "/>"), c.want);
  }
  Sheet s = Sheet::make("S");
  // Both fit values are written, the 0 included, ahead of orientation.
  s.print.fit_to = std::pair<uint16_t, uint16_t>{1, 0};
  s.print.orientation = Orientation::Landscape;
  EXPECT_EQ(between(sheet_tail(s), "<pageSetup", "/>"),
            "<pageSetup fitToWidth=\"1\" fitToHeight=\"0\" orientation=\"landscape\"/>");

  s = Sheet::make("S");
  // With only this flag changed, the headerFooter element is still written, empty apart from
  // scaleWithDoc="0".
  s.print.hf_scale_with_doc = false;
  EXPECT_EQ(between(sheet_tail(s), "<headerFooter", "</headerFooter>"),
            "<headerFooter scaleWithDoc=\"0\"></headerFooter>");
  s = Sheet::make("S");
  s.print.even_header = "E";
  s.print.header = "a & b <c>\nd";
  s.print.headings = true;
  s.print.center_v = true;
  // A break at 0 is dropped; the rest keep their order and their duplicate, so the row count is 3,
  // and a column list holding only 0 writes no colBreaks at all.
  s.print.row_breaks = {0, 12, 5, 12};
  s.print.col_breaks = {0};
  const std::string xml = sheet_tail(s);
  EXPECT_EQ(between(xml, "<printOptions", "/>"), "<printOptions verticalCentered=\"1\" headings=\"1\"/>");
  // The odd header is escaped with its newline kept, and oddHeader comes before evenHeader.
  EXPECT_EQ(between(xml, "<headerFooter", "</headerFooter>"),
            "<headerFooter><oddHeader>a &amp; b &lt;c&gt;\nd</oddHeader><evenHeader>E</evenHeader></headerFooter>");
  EXPECT_EQ(between(xml, "<rowBreaks", "</rowBreaks>"),
            "<rowBreaks count=\"3\" manualBreakCount=\"3\"><brk id=\"12\" max=\"16383\" man=\"1\"/>"
            "<brk id=\"5\" max=\"16383\" man=\"1\"/><brk id=\"12\" max=\"16383\" man=\"1\"/></rowBreaks>");
  EXPECT_EQ(xml.find("colBreaks"), std::string::npos);
}

Comment note(std::string author, std::string text) {
  Comment c;
  c.author = std::move(author);
  c.text = std::move(text);
  return c;
}

// A threaded comment; each reply is an (author, text) pair.
Comment thread(std::string author, std::string text, std::vector<std::pair<std::string, std::string>> replies) {
  Comment c = note(std::move(author), std::move(text));
  c.threaded = true;
  c.replies = std::move(replies);
  return c;
}

TEST(CommentsWriter, PlainNoteAtB3) {
  Sheet s = Sheet::make("S");
  s.comments[{2, 1}] = note("Ann", "Hello");
  const Saved saved = save(one_sheet(s));
  EXPECT_EQ(saved.part("xl/comments1.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<comments xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><authors><author>Ann</author>"
            "</authors><commentList><comment ref=\"B3\" authorId=\"0\"><text><r><t>Hello</t></r></text></comment>"
            "</commentList></comments>");
  // A plain note alone produces no threaded-comment part.
  EXPECT_EQ(saved.part("xl/threadedComments/threadedComment1.xml"), "");
  // The note shape gets id _x0000_s1025 in the first drawing, and its x:Row and x:Column are
  // zero-based: row 2 and column 1 for B3.
  const std::string& vml = saved.part("xl/drawings/vmlDrawing1.vml");
  EXPECT_TRUE(vml.starts_with("<xml xmlns:v="));
  EXPECT_NE(vml.find("<o:idmap v:ext=\"edit\" data=\"1\"/>"), std::string::npos);
  EXPECT_NE(vml.find("<v:shape id=\"_x0000_s1025\""), std::string::npos);
  // The note is not visible, so its shape style hides it.
  EXPECT_NE(vml.find("z-index:1;visibility:hidden\""), std::string::npos);
  EXPECT_NE(vml.find("<x:Anchor>2, 15, 2, 2, 4, 15, 6, 16</x:Anchor><x:AutoFill>False</x:AutoFill><x:Row>2</x:Row>"
                     "<x:Column>1</x:Column></x:ClientData></v:shape></xml>"),
            std::string::npos);
  // vml is registered as a default content type by file extension.
  EXPECT_EQ(saved.package.defaults.at("vml"), "application/vnd.openxmlformats-officedocument.vmlDrawing");
  // The drawing is rId2 because the comments part took rId1.
  EXPECT_EQ(tail(saved.sheets[0].xml), std::string(kDefaultPage) + "<legacyDrawing r:id=\"rId2\"/>");
  ASSERT_EQ(saved.sheets[0].rels.entries.size(), 2u);
  EXPECT_EQ(saved.sheets[0].rels.entries[0].target, "../comments1.xml");
  EXPECT_EQ(saved.sheets[0].rels.entries[1].target, "../drawings/vmlDrawing1.vml");
}

TEST(CommentsWriter, AuthorsFollowFirstUse) {
  Sheet s = Sheet::make("S");
  s.comments[{0, 0}] = note("Zed", "1");
  s.comments[{0, 1}] = note("Ann", "2");
  s.comments[{1, 0}] = note("Zed", "3");
  // Using operator[] makes a comment at B2 with empty author and text, which still adds an empty
  // author entry.
  s.comments[{1, 1}].visible = true;
  const std::string xml = save(one_sheet(s)).part("xl/comments1.xml");
  // Authors are listed in the order they are first used, by cell position, not sorted, and a
  // repeated author reuses its index, so A2 points to author 0.
  EXPECT_NE(xml.find("<authors><author>Zed</author><author>Ann</author><author></author></authors>"), std::string::npos);
  EXPECT_NE(xml.find("<comment ref=\"A2\" authorId=\"0\">"), std::string::npos);
}

TEST(CommentsWriter, ConversationsIdsAndPersons) {
  Workbook wb = Workbook::make();
  Sheet& first = *wb.sheet_mut(0);
  Comment c = thread("Ann", "Q", {{"Bo", "A1"}, {"Ann", "A2"}});
  c.resolved = true;
  // Only the first date reaches the file: the replies' date-only and space-separated forms are
  // written without dT.
  c.dates = {"2024-05-01T10:00:00.000Z", "2024-05-01", "2024-05-01 10:00:00"};
  first.comments[{0, 0}] = c;
  first.comments[{0, 1}] = note("Cy", "plain");
  wb.push_sheet(Sheet::make("Two"));
  Sheet third = Sheet::make("Three");
  third.comments[{4, 2}] = thread("Bo", "later", {});
  wb.push_sheet(std::move(third));
  const Saved saved = save(wb);

  const std::string& notes = saved.part("xl/comments1.xml");
  // The notes part declares xr ignorable because the note copy of a thread carries an xr:uid.
  EXPECT_NE(notes.find("mc:Ignorable=\"xr\""), std::string::npos);
  // A thread's author entry in the notes part is "tc=" plus the thread's id instead of a name; the
  // plain note's author follows it.
  EXPECT_NE(notes.find("<authors><author>tc={00000000-0000-4000-8001-000000000001}</author><author>Cy</author>"),
            std::string::npos);
  // The note copy flattens the conversation into one text, one line per reply, each prefixed with
  // its author.
  EXPECT_NE(notes.find("<comment ref=\"A1\" authorId=\"0\" shapeId=\"0\" xr:uid=\"{00000000-0000-4000-8001-000000000001}\">"
                       "<text><r><t xml:space=\"preserve\">Q\nBo: A1\nAnn: A2</t></r></text></comment>"),
            std::string::npos);
  // Each author keeps one personId across the conversation, each message gets its own id, and
  // replies point back to the first message through parentId. done="1" marks the resolved thread
  // on the first message only.
  EXPECT_EQ(saved.part("xl/threadedComments/threadedComment1.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<ThreadedComments xmlns=\"http://schemas.microsoft.com/office/spreadsheetml/2018/threadedcomments\" "
            "xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
            "<threadedComment ref=\"A1\" dT=\"2024-05-01T10:00:00.000Z\" personId=\"{00000000-0000-4000-8002-000000000000}\" "
            "id=\"{00000000-0000-4000-8001-000000000001}\" done=\"1\"><text>Q</text></threadedComment>"
            "<threadedComment ref=\"A1\" personId=\"{00000000-0000-4000-8002-000000000001}\" "
            "id=\"{00000000-0000-4000-8001-000000000002}\" parentId=\"{00000000-0000-4000-8001-000000000001}\">"
            "<text>A1</text></threadedComment>"
            "<threadedComment ref=\"A1\" personId=\"{00000000-0000-4000-8002-000000000000}\" "
            "id=\"{00000000-0000-4000-8001-000000000003}\" parentId=\"{00000000-0000-4000-8001-000000000001}\">"
            "<text>A2</text></threadedComment></ThreadedComments>");
  // The third sheet is the second with comments: part number 2, ids from its position, Bo keeps id 1.
  const std::string& later = saved.part("xl/threadedComments/threadedComment2.xml");
  EXPECT_NE(later.find("personId=\"{00000000-0000-4000-8002-000000000001}\" id=\"{00000002-0000-4000-8001-000000000001}\""),
            std::string::npos);
  // persons lists names in order of first appearance across the whole save.
  EXPECT_EQ(saved.package.persons, (std::vector<std::string>{"Ann", "Bo"}));
  // The second drawing's shape ids start from a higher base than the first's.
  EXPECT_NE(saved.part("xl/drawings/vmlDrawing2.vml").find("<v:shape id=\"_x0000_s2049\""), std::string::npos);
  // A conversation lists its threaded-comment, comments and VML relationships in this order.
  const auto& rels = saved.sheets[0].rels.entries;
  ASSERT_EQ(rels.size(), 3u);
  EXPECT_EQ(rels[0].target, "../threadedComments/threadedComment1.xml");
  EXPECT_EQ(rels[1].target, "../comments1.xml");
  EXPECT_EQ(rels[2].target, "../drawings/vmlDrawing1.vml");
}

Table table(std::string name, std::string_view a1, std::vector<std::string> columns = {}) {
  Table t;
  t.name = std::move(name);
  t.range = range(a1);
  for (std::string& c : columns) t.columns.push_back(TableColumn{.name = std::move(c)});
  return t;
}

// The `name` attributes of the table parts, in part order.
std::vector<std::string> table_names(const Saved& saved) {
  std::vector<std::string> out;
  for (const auto& [n, bytes] : saved.package.parts) {
    if (!n.starts_with("xl/tables/")) continue;
    // between returns ` name="…" displayName`. Dropping 7 leading and 13 trailing characters
    // leaves the bare name: ` name="Data" displayName` gives Data.
    const std::string attr = between(bytes, " name=\"", "\" displayName");
    out.push_back(attr.substr(7, attr.size() - 7 - 13));
  }
  return out;
}

TEST(TableWriter, NamesAcrossSheets) {
  Workbook wb = Workbook::make();
  Sheet& first = *wb.sheet_mut(0);
  first.tables = {table("Sales 2024", "A1:B3"), table("1st", "D1:E3"), table("A1", "G1:H3"), table("A1x", "J1:K3"),
                  table("Data", "M1:N3"), table("data", "P1:Q3")};
  Sheet second = Sheet::make("Two");
  // A one-row range with a totals row is not written. The second sheet therefore lists a single
  // tablePart, and the names below hold seven entries, not eight.
  Table one_row = table("Totals", "A1:C1");
  one_row.totals_row = true;
  second.tables = {one_row, table("Data", "A5:B9")};
  wb.push_sheet(std::move(second));
  const Saved saved = save(wb);
  // Spaces become underscores, and names that start with a digit or read as a cell reference (1st,
  // A1) become Table plus their position. A1x is kept. A clash on one sheet that differs only in
  // case gets a number (data becomes data2), while "Data" on the second sheet is written
  // unchanged.
  EXPECT_EQ(table_names(saved),
            (std::vector<std::string>{"Sales_2024", "Table2", "Table3", "A1x", "Data", "data2", "Data"}));
  // Ids follow part numbers across sheets: the seventh part has id 7.
  EXPECT_NE(saved.part("xl/tables/table7.xml").find(" id=\"7\""), std::string::npos);
  EXPECT_NE(saved.sheets[1].xml.find("<tableParts count=\"1\"><tablePart r:id=\"rId1\"/></tableParts>"),
            std::string::npos);
}

TEST(TableWriter, ColumnsTotalsAndFilter) {
  Table t = table("T", "A1:E10", {"Qty", "qty", " ", "a\x01"});
  t.totals_row = true;
  t.filter_button = true;
  t.columns[0].totals = TotalsFunc::Custom;
  t.columns[0].totals_label = "SEQUENCE(2)";
  t.columns[1].totals = TotalsFunc::None;
  t.columns[1].totals_label = "Sum";
  t.columns[2].xml = XmlColumnPr{3, "/r/@x", "string", true};
  Sheet s = Sheet::make("S");
  s.tables = {t};
  const std::string xml = save(one_sheet(s)).part("xl/tables/table1.xml");
  // The range is five columns wide but only four names are given, so a fifth column named Column5
  // is added. A duplicate differing only in case becomes qty2, a blank name becomes Column3, and
  // the control character is escaped as _x0001_. The autoFilter leaves out the totals row (A1:E9),
  // and the custom totals formula gains _xlfn.
  EXPECT_EQ(xml.substr(xml.find("<table ")),
            "<table xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" id=\"1\" name=\"T\" "
            "displayName=\"T\" ref=\"A1:E10\" totalsRowCount=\"1\"><autoFilter ref=\"A1:E9\"/>"
            "<tableColumns count=\"5\"><tableColumn id=\"1\" name=\"Qty\" totalsRowFunction=\"custom\">"
            "<totalsRowFormula>_xlfn.SEQUENCE(2)</totalsRowFormula></tableColumn>"
            "<tableColumn id=\"2\" name=\"qty2\" totalsRowLabel=\"Sum\"/>"
            "<tableColumn id=\"3\" name=\"Column3\"><xmlColumnPr mapId=\"3\" xpath=\"/r/@x\" denormalized=\"1\" "
            "xmlDataType=\"string\"/></tableColumn><tableColumn id=\"4\" name=\"a_x0001_\"/>"
            "<tableColumn id=\"5\" name=\"Column5\"/></tableColumns>"
            "<tableStyleInfo name=\"TableStyleMedium2\" showFirstColumn=\"0\" showLastColumn=\"0\" "
            "showRowStripes=\"0\" showColumnStripes=\"0\"/></table>");
  // Without a totals row neither the custom formula nor the label is written, nor the filter
  // without its button.
  s.tables[0].totals_row = false;
  s.tables[0].filter_button = false;
  const std::string plain = save(one_sheet(s)).part("xl/tables/table1.xml");
  // Without a totals row, totalsRowShown="0" is followed straight by tableColumns, so no
  // autoFilter is written.
  EXPECT_NE(plain.find("totalsRowShown=\"0\"><tableColumns"), std::string::npos);
  EXPECT_NE(plain.find("<tableColumn id=\"1\" name=\"Qty\"/><tableColumn id=\"2\" name=\"qty2\"/>"), std::string::npos);

  const Table names = table("N", "A1:C2", {"Name", "", "name"});
  // The same naming rules apply: an empty name becomes Column plus its position, and "name"
  // clashes with "Name" regardless of case.
  EXPECT_EQ(xlsx::table_column_names(names), (std::vector<std::string>{"Name", "Column2", "name2"}));
}

// Splits the range text at single spaces ("C2:D9 F1" gives two ranges); an empty string gives a
// format with no ranges.
CondFormat format(CfRule rule, std::string_view ranges, uint32_t priority = 1, bool stop = false) {
  CondFormat f;
  f.rule = std::move(rule);
  size_t start = 0;
  while (start < ranges.size()) {
    size_t end = ranges.find(' ', start);
    if (end == std::string_view::npos) end = ranges.size();
    f.ranges.push_back(range(ranges.substr(start, end - start)));
    start = end + 1;
  }
  f.priority = priority;
  f.stop_if_true = stop;
  return f;
}

TEST(CondFormatWriter, PrioritiesAndElements) {
  const std::vector<CondFormat> formats = {format(CfRule::Duplicate{}, "A1", 5), format(CfRule::Unique{}, "A1", 5),
                                           format(CfRule::Blanks{}, "A1", 1)};
  // Priorities are renumbered from 1, with ties kept in list order: 5, 5, 1 becomes 2, 3, 1.
  EXPECT_EQ(xlsx::written_priorities(formats), (std::vector<uint32_t>{2, 3, 1}));
  Sheet s = Sheet::make("S");
  // The range-less second format is not written; the others keep written priorities 3 and 2, and a
  // rule with an empty style gets dxfId 0.
  s.cond_formats = {format(CfRule::Duplicate{}, "A1", 3), format(CfRule::Duplicate{}, "", 1),
                    format(CfRule::BeginsWith{"x", {}}, "C2:D9 F1", 2)};
  // The first element must be A1's duplicate rule, immediately followed by another
  // conditionalFormatting.
  EXPECT_EQ(between(sheet_tail(s), "<conditionalFormatting", "</conditionalFormatting><conditionalFormatting"),
            "<conditionalFormatting sqref=\"A1\"><cfRule type=\"duplicateValues\" dxfId=\"0\" priority=\"3\"></cfRule>"
            "</conditionalFormatting><conditionalFormatting");
  // The beginsWith formula is built against the top-left cell of the first range, C2, and the
  // whole sqref lists both ranges.
  EXPECT_NE(sheet_tail(s).find("<conditionalFormatting sqref=\"C2:D9 F1\"><cfRule type=\"beginsWith\" dxfId=\"0\" "
                               "priority=\"2\" operator=\"beginsWith\" text=\"x\"><formula>LEFT(C2,LEN(\"x\"))=\"x\""
                               "</formula></cfRule></conditionalFormatting>"),
            std::string::npos);
}

TEST(CondFormatWriter, RuleTexts) {
  Style red;
  red.fill.pattern = PatternType::Solid;
  red.fill.fg = Color::from_rgb(0xFF0000);
  struct Case {
    CondFormat f;
    std::string_view want;
  };
  // A quote in rule text appears as &quot; in the attribute and doubled inside the formula string.
  // Time-period formulas are built on the top-left cell and keep the period text as given. Top10
  // writes percent and bottom only when set, and rank always. CellIs writes its second formula
  // only when present.
  const Case cases[] = {
      {format(CfRule::ContainsText{"ab\"c", {}}, "B3:B9"),
       "<cfRule type=\"containsText\" dxfId=\"0\" priority=\"1\" operator=\"containsText\" text=\"ab&quot;c\">"
       "<formula>NOT(ISERROR(SEARCH(\"ab\"\"c\",B3)))</formula></cfRule>"},
      {format(CfRule::TimePeriod{"lastMonth", {}}, "A1:A10"),
       "<cfRule type=\"timePeriod\" dxfId=\"0\" priority=\"1\" timePeriod=\"lastMonth\"><formula>AND(MONTH(A1)="
       "MONTH(EDATE(TODAY(),0-1)),YEAR(A1)=YEAR(EDATE(TODAY(),0-1)))</formula></cfRule>"},
      {format(CfRule::TimePeriod{"Yesterday", {}}, "A1:A10"),
       "<cfRule type=\"timePeriod\" dxfId=\"0\" priority=\"1\" timePeriod=\"Yesterday\"><formula>FLOOR(A1,1)=TODAY()"
       "</formula></cfRule>"},
      {format(CfRule::TimePeriod{"last7Days", {}}, "C2"),
       "<cfRule type=\"timePeriod\" dxfId=\"0\" priority=\"1\" timePeriod=\"last7Days\"><formula>AND(TODAY()-"
       "FLOOR(C2,1)&lt;=6,FLOOR(C2,1)&lt;=TODAY())</formula></cfRule>"},
      {format(CfRule::TimePeriod{"nextWeek", {}}, "C2"),
       "<cfRule type=\"timePeriod\" dxfId=\"0\" priority=\"1\" timePeriod=\"nextWeek\"><formula>AND(ROUNDDOWN(C2,0)-"
       "TODAY()&gt;(7-WEEKDAY(TODAY())),ROUNDDOWN(C2,0)-TODAY()&lt;(15-WEEKDAY(TODAY())))</formula></cfRule>"},
      {format(CfRule::Top10{true, true, 10, {}}, "A1"),
       "<cfRule type=\"top10\" dxfId=\"0\" priority=\"1\" percent=\"1\" bottom=\"1\" rank=\"10\"></cfRule>"},
      {format(CfRule::Top10{false, false, 10, {}}, "A1"),
       "<cfRule type=\"top10\" dxfId=\"0\" priority=\"1\" rank=\"10\"></cfRule>"},
      {format(CfRule::CellIs{CfOperator::Between, "1", "A1&\"<\"", red}, "A1"),
       "<cfRule type=\"cellIs\" dxfId=\"1\" priority=\"1\" operator=\"between\"><formula>1</formula>"
       "<formula>A1&amp;\"&lt;\"</formula></cfRule>"},
      {format(CfRule::CellIs{CfOperator::Greater, "1", std::nullopt, red}, "A1"),
       "<cfRule type=\"cellIs\" dxfId=\"1\" priority=\"1\" operator=\"greaterThan\"><formula>1</formula></cfRule>"},
      {format(CfRule::DataBar{CfValueKind::Min{}, CfValueKind::Max{}, Color::automatic(), true, true}, "A1"),
       "<cfRule type=\"dataBar\" priority=\"1\"><dataBar><cfvo type=\"min\"/><cfvo type=\"max\"/>"
       "<color rgb=\"FF638EC6\"/></dataBar></cfRule>"},
      {format(CfRule::IconSet{"3Arrows", {CfValueKind::Number{10}, CfValueKind::Number{20}}, false, true}, "A1"),
       "<cfRule type=\"iconSet\" priority=\"1\"><iconSet iconSet=\"3Arrows\"><cfvo type=\"percent\" val=\"0\"/>"
       "<cfvo type=\"num\" val=\"10\"/><cfvo type=\"num\" val=\"20\"/></iconSet></cfRule>"},
      {format(CfRule::IconSet{"3Arrows", std::vector<CfValueKind>(5, CfValueKind::Number{1}), false, true}, "A1"),
       "<cfRule type=\"iconSet\" priority=\"1\"><iconSet iconSet=\"3Arrows\"><cfvo type=\"percent\" val=\"0\"/>"
       "<cfvo type=\"percent\" val=\"33\"/><cfvo type=\"percent\" val=\"67\"/></iconSet></cfRule>"},
      {format(CfRule::IconSet{"5Quarters", {}, false, true}, "A1"),
       "<cfRule type=\"iconSet\" priority=\"1\"><iconSet iconSet=\"5Quarters\"><cfvo type=\"percent\" val=\"0\"/>"
       "<cfvo type=\"percent\" val=\"20\"/><cfvo type=\"percent\" val=\"40\"/><cfvo type=\"percent\" val=\"60\"/>"
       "<cfvo type=\"percent\" val=\"80\"/></iconSet></cfRule>"},
      {format(CfRule::ColorScale{{{CfValueKind::Min{}, Color::from_rgb(0xFF0000)},
                                  {CfValueKind::Max{}, Color::from_theme(4, -250)}}},
              "A1", 1, true),
       "<cfRule type=\"colorScale\" priority=\"1\" stopIfTrue=\"1\"><colorScale><cfvo type=\"min\"/><cfvo type=\"max\"/>"
       "<color rgb=\"FFFF0000\"/><color theme=\"4\" tint=\"-0.25\"/></colorScale></cfRule>"},
  };
  // Shared by every case: the empty style takes dxf 0 and red takes dxf 1.
  std::vector<Style> dxfs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    // An automatic bar colour is written as FF638EC6. Missing icon-set thresholds get a leading
    // percent 0, too many are replaced by even percent steps (0, 33, 67 for three icons), and none
    // gives 0, 20, 40, 60, 80 for five. A tint of -250 is written as -0.25.
    EXPECT_EQ(xlsx::write_conditional_formats(c.f, 1, dxfs), c.want);
  }
  EXPECT_EQ(dxfs.size(), 2u);  // equal styles share one differential format
}

TEST(CondFormatWriter, DataBarExtensionAndSparklines) {
  Sheet s = Sheet::make("My Data");
  // Eleven duplicate rules first, so the data bar is the twelfth format and its extension id ends
  // in 12.
  std::vector<CondFormat> formats(11, format(CfRule::Duplicate{}, "A1", 1));
  formats.push_back(
      format(CfRule::DataBar{CfValueKind::Number{50}, CfValueKind::Max{}, Color::automatic(), false, true}, "B1:B5", 2));
  s.cond_formats = formats;
  std::string xml = sheet_tail(s);
  // The classic rule and its extension carry this same id.
  EXPECT_NE(xml.find("<x14:id>{00000000-0000-0000-0000-000000000012}</x14:id>"), std::string::npos);
  // A non-gradient bar is completed in the sheet's extLst with gradient="0" and thresholds as xm:f
  // values; both prefixes are declared on the ext element.
  EXPECT_TRUE(xml.ends_with(
      "<extLst><ext uri=\"{78C0D931-6437-407d-A8A1-0F90B4350D7D}\" "
      "xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\" "
      "xmlns:xm=\"http://schemas.microsoft.com/office/excel/2006/main\"><x14:conditionalFormattings>"
      "<x14:conditionalFormatting><x14:cfRule type=\"dataBar\" id=\"{00000000-0000-0000-0000-000000000012}\">"
      "<x14:dataBar gradient=\"0\"><x14:cfvo type=\"num\"><xm:f>50</xm:f></x14:cfvo><x14:cfvo type=\"max\"/>"
      "</x14:dataBar></x14:cfRule><xm:sqref>B1:B5</xm:sqref></x14:conditionalFormatting>"
      "</x14:conditionalFormattings></ext></extLst>"));

  s.cond_formats.clear();
  // The sheet is "My Data", so a source with no sheet name is qualified with the quoted sheet
  // name. An automatic colour is written as FF376092, position {1, 6} becomes G2, WinLoss is
  // written as type "stacked", the last flag gives markers="1", and Line writes no type.
  s.sparklines = {Sparkline{{1, 6}, "B2:F2", SparklineKind::Line, Color::automatic(), false},
                  Sparkline{{2, 6}, "Other!B3:F3", SparklineKind::WinLoss, Color::from_rgb(0x1F4E79), true}};
  xml = sheet_tail(s);
  EXPECT_TRUE(xml.ends_with(
      "<extLst><ext uri=\"{05C60535-1F16-4fd2-B633-F4F36F0B64E0}\" "
      "xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\"><x14:sparklineGroups "
      "xmlns:xm=\"http://schemas.microsoft.com/office/excel/2006/main\"><x14:sparklineGroup displayEmptyCellsAs=\"gap\">"
      "<x14:colorSeries rgb=\"FF376092\"/><x14:sparklines><x14:sparkline><xm:f>'My Data'!B2:F2</xm:f>"
      "<xm:sqref>G2</xm:sqref></x14:sparkline></x14:sparklines></x14:sparklineGroup>"
      "<x14:sparklineGroup displayEmptyCellsAs=\"gap\" type=\"stacked\" markers=\"1\"><x14:colorSeries "
      "rgb=\"FF1F4E79\"/><x14:sparklines><x14:sparkline><xm:f>Other!B3:F3</xm:f><xm:sqref>G3</xm:sqref>"
      "</x14:sparkline></x14:sparklines></x14:sparklineGroup></x14:sparklineGroups></ext></extLst>"));
  s.sparklines.clear();
  // With no data bar needing an extension and no sparklines, no extLst is written.
  EXPECT_EQ(sheet_tail(s).find("extLst"), std::string::npos);
}

TEST(ElementWriters, AutoFilters) {
  std::vector<Style> dxfs;
  // No criteria give a self-closing element with only the range.
  EXPECT_EQ(xlsx::write_auto_filter(range("A1:D20"), {}, dxfs), "<autoFilter ref=\"A1:D20\"/>");
  struct Case {
    FilterCriterion f;
    std::string_view want;
  };
  // Values with the blank flag add blank="1" and escape &. Custom operators are trimmed and
  // written by name, while "=" and the unknown "~" write no operator attribute. make_top10(true,
  // true, 5) writes top="0" and percent="1". Colour filters take dxfs from the shared vector: the
  // fill colour gets 0, and the font colour gets 1 plus cellColor="0".
  const Case cases[] = {
      {FilterCriterion::make_values({"x", "a&b"}, true),
       "<filters blank=\"1\"><filter val=\"x\"/><filter val=\"a&amp;b\"/></filters>"},
      {FilterCriterion::make_custom({" >= ", "10"}, FilterComparison{"<", "20"}, true),
       "<customFilters and=\"1\"><customFilter operator=\"greaterThanOrEqual\" val=\"10\"/>"
       "<customFilter operator=\"lessThan\" val=\"20\"/></customFilters>"},
      {FilterCriterion::make_custom({"=", "x"}, std::nullopt, false), "<customFilters><customFilter val=\"x\"/></customFilters>"},
      {FilterCriterion::make_custom({"~", "x"}, std::nullopt, false), "<customFilters><customFilter val=\"x\"/></customFilters>"},
      {FilterCriterion::make_top10(true, true, 5), "<top10 top=\"0\" percent=\"1\" val=\"5\"/>"},
      {FilterCriterion::make_above_average(true), "<dynamicFilter type=\"aboveAverage\"/>"},
      {FilterCriterion::make_icon("3Arrows", std::nullopt), "<iconFilter iconSet=\"3Arrows\"/>"},
      {FilterCriterion::make_icon("3Arrows", 2), "<iconFilter iconSet=\"3Arrows\" iconId=\"2\"/>"},
      {FilterCriterion::make_fill_color(Color::from_rgb(0xFF0000)), "<colorFilter dxfId=\"0\"/>"},
      {FilterCriterion::make_font_color(Color::from_rgb(0xFF0000)), "<colorFilter dxfId=\"1\" cellColor=\"0\"/>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    const std::vector<FilterEntry> criteria = {{1, c.f}};
    EXPECT_EQ(xlsx::write_auto_filter(range("A1:D20"), criteria, dxfs),
              "<autoFilter ref=\"A1:D20\"><filterColumn colId=\"1\">" + std::string(c.want) +
                  "</filterColumn></autoFilter>");
  }
  // Two fill-colour filters on different sheets of one save share their differential format.
  Workbook wb = Workbook::make();
  wb.sheet_mut(0)->autofilter = AutoFilter{range("A1:B5"), {{0, FilterCriterion::make_fill_color(Color::from_rgb(1))}}};
  Sheet two = Sheet::make("Two");
  two.autofilter = wb.sheets[0]->autofilter;
  wb.push_sheet(std::move(two));
  const Saved saved = save(wb);
  // Both sheets write into one package, so the second sheet's identical filter reuses dxf 0
  // instead of adding one.
  EXPECT_EQ(saved.package.dxfs.size(), 1u);
  EXPECT_NE(saved.sheets[1].xml.find("<colorFilter dxfId=\"0\"/>"), std::string::npos);
}

TEST(ElementWriters, Thresholds) {
  struct Case {
    CfValueKind v;
    std::string_view classic;
    std::string_view x14;
  };
  // The classic form puts the value in val, escaping quotes as entities; the x14 form puts it in
  // an xm:f child, where quotes stay literal and only < and & are escaped. Min has no value in
  // either form.
  const Case cases[] = {
      {CfValueKind::Number{50}, "<cfvo type=\"num\" val=\"50\"/>", "<x14:cfvo type=\"num\"><xm:f>50</xm:f></x14:cfvo>"},
      {CfValueKind::Min{}, "<cfvo type=\"min\"/>", "<x14:cfvo type=\"min\"/>"},
      {CfValueKind::Percentile{12.5}, "<cfvo type=\"percentile\" val=\"12.5\"/>",
       "<x14:cfvo type=\"percentile\"><xm:f>12.5</xm:f></x14:cfvo>"},
      {CfValueKind::Formula{"IF(A1<2,\"a&b\",1)"}, "<cfvo type=\"formula\" val=\"IF(A1&lt;2,&quot;a&amp;b&quot;,1)\"/>",
       "<x14:cfvo type=\"formula\"><xm:f>IF(A1&lt;2,\"a&amp;b\",1)</xm:f></x14:cfvo>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.classic);
    EXPECT_EQ(xlsx::write_cfvo(c.v), c.classic);
    EXPECT_EQ(xlsx::write_x14_cfvo(c.v), c.x14);
  }
  // The text is wrapped in quotes and each inner quote is doubled.
  EXPECT_EQ(xlsx::quote_formula_text("say \"hi\""), "\"say \"\"hi\"\"\"");
  std::string out;
  // Each call appends one formula element to out, escaping < and &.
  xlsx::write_formula_element(out, "A1<2");
  xlsx::write_formula_element(out, "B1&C1");
  EXPECT_EQ(out, "<formula>A1&lt;2</formula><formula>B1&amp;C1</formula>");
}

}  // namespace
}  // namespace tabryn
