/*
 * Tests the package checker on zip archives built in memory from part name and content pairs.
 * check_package turns a package's bytes into an ordered list of finding lines about content types,
 * relationship targets, relationship ids and malformed XML, and returns an empty list for a sound
 * package. relationship_kinds and lost_relationships compare the relationship types found in two
 * packages. overrides_without_part lists override names that have no part. The last test runs a
 * workbook written by the project's own writer through the checker and expects no findings.
 */
#include <gtest/gtest.h>

#include "check/package_check.h"
#include "check_fixtures.h"

using namespace tabryn::check;
using namespace tabryn::check::testing;

namespace {

// Default entries cover only the rels and xml extensions, so a part with any other extension has
// no content type. Other cases use Default elements with no ContentType attribute and still match,
// so only Extension decides a match.
const std::string kTypes =
    "<?xml version=\"1.0\"?><Types xmlns=\"t\"><Default Extension=\"rels\" ContentType=\"r\"/>"
    "<Default Extension=\"xml\" ContentType=\"x\"/></Types>";

std::string rels(const std::string& body) { return "<Relationships xmlns=\"r\">" + body + "</Relationships>"; }

// Builds one self-closing Relationship element. `extra` is appended right after Target, which lets
// a case add attributes such as TargetMode.
std::string rel(const std::string& id, const std::string& type, const std::string& target,
                const std::string& extra = "") {
  return "<Relationship Id=\"" + id + "\" Type=\"" + type + "\" Target=\"" + target + "\"" + extra + "/>";
}

}  // namespace

// The whole ordered list is compared, so these cases also fix the order of lines. Override
// findings are lowercased and sorted, with /xl/also.xml before /xl/gone.xml. Stored names match
// case-insensitively and without the leading slash. For each relationship, a duplicate-id line
// comes before its missing-target line. External targets are never looked up, even when TargetMode
// is in capitals. A relationship with no Id or Type shows an empty id and "(?)". A broken XML part
// yields its parse error as the only line.
TEST(CheckPackage, Findings) {
  const std::string office = "http://x/relationships/officeDocument";
  struct Case {
    const char* what;
    Parts parts;
    std::vector<std::string> lines;
  } cases[] = {
      {"sound package",
       {{"[Content_Types].xml", kTypes},
        {"_rels/.rels", rels(rel("rId1", office, "xl/workbook.xml"))},
        {"xl/workbook.xml", "<w/>"}},
       {}},
      {"no content types",
       {{"_rels/.rels", rels("")}, {"xl/workbook.xml", "<w/>"}},
       {"no [Content_Types].xml", "part _rels/.rels has no content type", "part xl/workbook.xml has no content type"}},
      {"capitals in the stored name and the extension",
       {{"[Content_Types].xml",
         "<Types><Default Extension=\"rels\"/><Override PartName=\"/xl/workbook.xml\"/></Types>"},
        {"_rels/.rels", rels(rel("rId1", office, "xl/workbook.xml"))},
        {"/XL/Workbook.xml", "<w/>"},
        {"docProps/app.XML", "<w/>"},
        {"xl/media/noext", "x"}},
       {"part docProps/app.XML has no content type", "part xl/media/noext has no content type"}},
      {"extension in capitals in the part, small in the default",
       {{"[Content_Types].xml", kTypes}, {"a/B.XML", "<w/>"}},
       {}},
      {"override for a missing part",
       {{"[Content_Types].xml",
         "<Types><Default Extension=\"xml\"/><Override PartName=\"/xl/gone.xml\"/>"
         "<Override PartName=\"/XL/Also.xml\"/></Types>"}},
       {"content type override for missing part /xl/also.xml",
        "content type override for missing part /xl/gone.xml"}},
      {"relationships of a missing part, duplicate ids, missing targets",
       {{"[Content_Types].xml", kTypes},
        {"xl/worksheets/_rels/sheet9.xml.rels",
         rels(rel("rId1", "http://x/comments", "../comments1.xml") + rel("rId1", "hyperlink", "http://e.com",
                                                                        " TargetMode=\"EXTERNAL\"") +
              "<Relationship Target=\"a.xml\"/><Relationship Target=\"a.xml\"/>")}},
       {"xl/worksheets/_rels/sheet9.xml.rels describes missing part xl/worksheets/sheet9.xml",
        "xl/worksheets/_rels/sheet9.xml.rels: rId1 (comments) targets missing part xl/comments1.xml",
        "xl/worksheets/_rels/sheet9.xml.rels: duplicate relationship id rId1",
        "xl/worksheets/_rels/sheet9.xml.rels:  (?) targets missing part xl/worksheets/a.xml",
        "xl/worksheets/_rels/sheet9.xml.rels: duplicate relationship id ",
        "xl/worksheets/_rels/sheet9.xml.rels:  (?) targets missing part xl/worksheets/a.xml"}},
      {"the same id in two relationship parts",
       {{"[Content_Types].xml", kTypes},
        {"_rels/.rels", rels(rel("rId1", office, "a.xml"))},
        {"x/_rels/a.xml.rels", rels(rel("rId1", "k", "../a.xml"))},
        {"x/a.xml", "<a/>"},
        {"a.xml", "<a/>"}},
       {}},
      {"a .rels part outside a _rels folder is not read",
       {{"[Content_Types].xml", kTypes}, {"xl/other.rels", "<broken"}}, {}},
      {"broken relationship XML is the only line",
       {{"_rels/.rels", "<Relationships><Relationship></Relationships>"}},
       {"_rels/.rels: invalid XML: end tag </Relationships> at byte 29 does not match <Relationship>"}},
      {"broken content types",
       {{"[Content_Types].xml", "<Types>"}, {"a.xml", "<a/>"}},
       {"[Content_Types].xml: invalid XML: element <Types> is not closed at the end of the document"}},
      {"not a zip", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // An empty part list stands for the non-zip case: the bytes start with the zip signature
    // letters but are not an archive, and exactly one "not a zip package: " line is expected.
    const std::string bytes = c.parts.empty() ? std::string("PK no zip") : zip_of(c.parts);
    auto lines = check_package(bytes);
    if (c.parts.empty()) {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_TRUE(lines[0].starts_with("not a zip package: ")) << lines[0];
    } else {
      EXPECT_EQ(lines, c.lines);
    }
  }
}

// Keys are lowercased last segments of the Type URI, and values keep a spelling as found. Comments
// and drawing targets whose parts hold no entries are left out. A missing binary target,
// hyperlinks and the calcChain still count, and a relationship with no Type adds nothing.
TEST(CheckPackage, RelationshipKindsCountOnlyTargetsWithContent) {
  const std::string sheet_rels =
      rels(rel("rId1", "http://x/comments", "../comments1.xml") +
           rel("rId2", "http://x/vmlDrawing", "../drawings/vmlDrawing1.vml") +
           rel("rId3", "http://x/hyperlink", "#Sheet2!A1") +
           rel("rId4", "http://x/printerSettings", "../printerSettings/p1.bin") +
           rel("rId5", "http://x/drawing", "../drawings/drawing1.xml") +
           rel("rId6", "http://x/Hyperlink", "http://e.com", " TargetMode=\"External\"") +
           rel("rId7", "table", "../tables/table1.xml") + "<Relationship Id=\"x\" Target=\"a\"/>");
  const std::string file = zip_of({
      {"_rels/.rels", rels(rel("rId1", "http://x/officeDocument", "xl/workbook.xml"))},
      {"xl/_rels/workbook.xml.rels", rels(rel("rId9", "http://x/calcChain", "calcChain.xml"))},
      {"xl/calcChain.xml", "<calcChain><c r=\"A1\"/></calcChain>"},
      {"xl/workbook.xml", "<workbook><sheets/></workbook>"},
      {"xl/worksheets/_rels/sheet1.xml.rels", sheet_rels},
      {"xl/worksheets/sheet1.xml", "<worksheet/>"},
      {"xl/comments1.xml", "<comments><authors/><commentList/></comments>"},
      {"xl/drawings/vmlDrawing1.vml", "<xml><o:shapelayout/><v:shape id=\"a\"/></xml>"},
      {"xl/drawings/drawing1.xml", "<wsDr></wsDr>"},
      {"xl/tables/table1.xml", "<table><x/></table>"},
  });
  auto kinds = relationship_kinds(file);
  ASSERT_TRUE(kinds);
  EXPECT_EQ(*kinds, (KindMap{{"calcchain", "calcChain"},
                             {"hyperlink", "Hyperlink"},
                             {"officedocument", "officeDocument"},
                             {"printersettings", "printerSettings"},
                             {"table", "table"},
                             {"vmldrawing", "vmlDrawing"}}));

  // Keys match case-insensitively, so vmldrawing is not lost despite its different spelling. Lines
  // use the spelling from the first map, in key order. calcchain is absent from `written` but is
  // not reported.
  const KindMap written{{"officedocument", "officeDocument"}, {"vmldrawing", "vmldrawing"}};
  EXPECT_EQ(lost_relationships(*kinds, written),
            (std::vector<std::string>{"lost relationship Hyperlink", "lost relationship printerSettings",
                                      "lost relationship table"}));
  // Input that is not a zip gives an error result instead of a map.
  auto bad = relationship_kinds("nope");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("not a zip package: "));
}

TEST(CheckPackage, OverridesWithoutPart) {
  // Returns the names in the first list that do not appear in the second.
  auto missing = overrides_without_part({"a.xml", "b.xml"}, {"a.xml"});
  EXPECT_EQ(missing, std::vector<std::string>{"b.xml"});
}

// Two sheets and one numeric cell are enough to exercise workbook, sheet and relationship parts
// through the real writer.
TEST(CheckPackage, ProjectWriterPackagesAreSound) {
  tabryn::Workbook book = tabryn::Workbook::make();
  book.sheet_mut(0)->set_cell(0, 0, tabryn::Cell(tabryn::Value::number(1)));
  book.push_sheet(tabryn::Sheet::make("Second"));
  EXPECT_EQ(check_package(xlsx_of(book)), std::vector<std::string>{});
}
