// Sheet objects read from packages built by the test builder: conditional formats with their x14
// extensions, validation, tables, hyperlinks, notes and threaded comments, sparklines and checkbox
// cell formats.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tabryn/xlsx/feature_bags_read.h"
#include "tabryn/xlsx/validation_read.h"
#include "tabryn/xlsx/workbook_read.h"
#include "xlsx_builder.h"

namespace tabryn {
namespace {

using testing::TestSheet;
using testing::XlsxBuilder;

using testing::has_warning;
using testing::read_ok;

// Parses an XML fragment for the reader functions that are called directly. A parse failure is
// recorded as a test failure and an empty XmlElement is returned, so the calling test keeps
// running and fails on its own checks.
XmlElement parse(std::string_view xml) {
  auto e = xml::parse_document(xml);
  EXPECT_TRUE(e.has_value());
  return e ? std::move(*e) : XmlElement{};
}

// Checks that the sheet's conditionalFormatting blocks become one flat list of rules, and that x14
// dataBar rules, matched to body rules through their x14:id, change those rules.
TEST(XlsxSheetObjectsRead, ConditionalFormatsAndDataBarExtensions) {
  XlsxBuilder b;
  b.styles = "<dxfs><dxf><font><b/></font></dxf></dxfs>";
  b.sheet("S",
          "<sheetData/>"
          "<conditionalFormatting sqref=\"A1:A5 C1:C5\">"
          "<cfRule type=\"cellIs\" dxfId=\"0\" priority=\"2\" operator=\"between\"><formula>1</formula></cfRule>"
          "<cfRule type=\"containsText\" text=\"x\" priority=\"1\"><formula>NOT(ISERROR(SEARCH(\"x\",A1)))</formula></cfRule>"
          "</conditionalFormatting>"
          "<conditionalFormatting sqref=\"B1:B5\">"
          "<cfRule type=\"top10\" priority=\"3\"/><cfRule type=\"aboveAverage\" stdDev=\"5\" aboveAverage=\"0\" priority=\"4\"/>"
          "<cfRule type=\"colorScale\" priority=\"5\"><colorScale><cfvo type=\"min\"/><cfvo type=\"percentile\" val=\"50\"/>"
          "<cfvo type=\"max\"/><color rgb=\"FFF8696B\"/><color rgb=\"FF63BE7B\"/></colorScale></cfRule>"
          "<cfRule type=\"dataBar\" priority=\"6\"><dataBar><color rgb=\"FF638EC6\"/></dataBar>"
          "<extLst><ext uri=\"{B025F937-C7B1-47D3-B67F-A62EFF666E3E}\"><x14:id>{BAR-1}</x14:id></ext></extLst></cfRule>"
          "<cfRule type=\"dataBar\" priority=\"7\"><dataBar><cfvo type=\"num\" val=\"A1\"/><cfvo type=\"autoMax\"/></dataBar>"
          "<extLst><ext><x14:id>{BAR-2}</x14:id></ext></extLst></cfRule>"
          "<cfRule type=\"iconSet\" priority=\"8\"><iconSet><cfvo type=\"percent\" val=\"0\"/></iconSet></cfRule>"
          "<cfRule type=\"weird\" priority=\"9\"/></conditionalFormatting>"
          "<conditionalFormatting sqref=\"junk\"><cfRule type=\"top10\"/></conditionalFormatting>"
          "<extLst><ext uri=\"{78C0D931-6437-407d-A8EE-F0AAD7539E65}\"><x14:conditionalFormattings>"
          "<x14:conditionalFormatting><x14:cfRule type=\"dataBar\" id=\"{BAR-1}\"><x14:dataBar gradient=\"0\"/></x14:cfRule>"
          "<x14:cfRule type=\"dataBar\" id=\"{BAR-2}\"><x14:dataBar minLength=\"0\"><x14:cfvo type=\"autoMin\"/>"
          "</x14:dataBar></x14:cfRule></x14:conditionalFormatting></x14:conditionalFormattings></ext></extLst>");
  const auto r = read_ok(b.build());
  const auto& cfs = r.workbook.sheets[0]->cond_formats;
  // Eight rules survive. Two come from the first block and six from the seven in the second block,
  // because the unsupported "weird" type is dropped. The block whose sqref is "junk" adds none.
  ASSERT_EQ(cfs.size(), 8u);
  EXPECT_EQ(cfs[0].ranges.size(), 2u);
  // Every rule in a block carries that block's ranges, so the two rules from the first block share
  // the two ranges from "A1:A5 C1:C5".
  EXPECT_EQ(cfs[1].ranges, cfs[0].ranges);
  const auto* cell_is = cfs[0].rule.get_if<CfRule::CellIs>();
  ASSERT_NE(cell_is, nullptr);
  EXPECT_EQ(cell_is->a, "1");
  // The between rule gives only one formula, so the second operand stays empty.
  EXPECT_FALSE(cell_is->b.has_value());
  // dxfId 0 points at the only dxf, and its bold font is resolved into the rule's style.
  EXPECT_TRUE(cell_is->style.font.bold);
  // The rule with priority 2 sits at index 0, ahead of the rule with priority 1, so the list keeps
  // document order and is not sorted by priority.
  EXPECT_EQ(cfs[0].priority, 2u);
  ASSERT_NE(cfs[1].rule.get_if<CfRule::ContainsText>(), nullptr);
  EXPECT_EQ(cfs[1].rule.get_if<CfRule::ContainsText>()->text, "x");
  // The top10 rule names no rank, and 10 is expected.
  EXPECT_EQ(cfs[2].rule.get_if<CfRule::Top10>()->rank, 10u);
  EXPECT_EQ(cfs[3].rule.get_if<CfRule::AboveAverage>()->std_dev, 3);
  // aboveAverage="0" is read as a below-average rule.
  EXPECT_TRUE(cfs[3].rule.get_if<CfRule::AboveAverage>()->below);
  // The colorScale has three cfvo entries but only two colors, and two stops are expected.
  EXPECT_EQ(cfs[4].rule.get_if<CfRule::ColorScale>()->stops.size(), 2u);
  const auto* bar1 = cfs[5].rule.get_if<CfRule::DataBar>();
  ASSERT_NE(bar1, nullptr);
  // gradient="0" comes from the x14 rule with id {BAR-1}. min and show_value keep the values
  // expected when nothing sets them.
  EXPECT_FALSE(bar1->gradient);
  EXPECT_EQ(bar1->min, CfValueKind(CfValueKind::Min{}));
  EXPECT_TRUE(bar1->show_value);
  const auto* bar2 = cfs[6].rule.get_if<CfRule::DataBar>();
  // The x14 rule for {BAR-2} sets no gradient, so the bar stays a gradient. min comes from the
  // body cfvo of type num with val A1, read as a formula, and the x14 autoMin does not replace it.
  // The body autoMax reads as Max.
  EXPECT_TRUE(bar2->gradient);
  EXPECT_EQ(bar2->min, CfValueKind(CfValueKind::Formula{"A1"}));
  EXPECT_EQ(bar2->max, CfValueKind(CfValueKind::Max{}));
  // The iconSet element names no set, and 3TrafficLights1 is expected.
  EXPECT_EQ(cfs[7].rule.get_if<CfRule::IconSet>()->set, "3TrafficLights1");
  EXPECT_TRUE(has_warning(r.warnings, "conditional format type \"weird\" is not supported"));
  EXPECT_TRUE(has_warning(r.warnings, "some x14 conditional format extensions were skipped"));
}

// Calls read_validation on single elements through a table of cases, then reads a whole sheet to
// check how validations from the body and from the extensions combine.
TEST(XlsxSheetObjectsRead, Validations) {
  struct Case {
    std::string xml;
    ValidationKind kind;
    std::string f1;
    bool dropdown;
    ErrorStyle style;
  };
  // The second case: showDropDown="1" gives no in-cell dropdown, and "Warning" with a capital
  // letter does not match, so the error style stays Stop. Its range formula gains a leading '=',
  // while the quoted list and the number 10 are kept as written. The third case takes its range
  // from a child sqref element.
  const Case cases[] = {
      {"<dataValidation type=\"list\" sqref=\"A1\"><formula1>\"a,b\"</formula1></dataValidation>", ValidationKind::List,
       "\"a,b\"", true, ErrorStyle::Stop},
      {"<dataValidation type=\"list\" sqref=\"A1\" showDropDown=\"1\" errorStyle=\"Warning\"><formula1>$A$1:$A$5</formula1>"
       "</dataValidation>",
       ValidationKind::List, "=$A$1:$A$5", false, ErrorStyle::Stop},
      {"<dataValidation type=\"whole\" errorStyle=\"warning\"><formula1>10</formula1><sqref>B2</sqref></dataValidation>",
       ValidationKind::Whole, "10", true, ErrorStyle::Warning},
      {"<dataValidation type=\"none\" sqref=\"A1\"/>", ValidationKind::Any, "", true, ErrorStyle::Stop},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    const auto v = xlsx::read_validation(parse(c.xml));
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->kind, c.kind);
    EXPECT_EQ(v->f1, c.f1);
    EXPECT_EQ(v->in_cell_dropdown, c.dropdown);
    EXPECT_EQ(v->error_style, c.style);
  }
  // An sqref that holds no valid range makes the whole validation unreadable.
  EXPECT_FALSE(xlsx::read_validation(parse("<dataValidation type=\"whole\" sqref=\"junk\"/>")).has_value());
  // Invalid tokens among valid ones are skipped, so "A1:A5 junk C1" keeps two ranges.
  EXPECT_EQ(xlsx::read_validation(parse("<dataValidation sqref=\"A1:A5 junk C1\"/>"))->ranges.size(), 2u);

  // A body list and one inside the extensions both append.
  XlsxBuilder b;
  // The sheet has one validation in the body and one inside x14 extensions, whose formula and
  // range come from xm:f and xm:sqref.
  b.sheet("S", "<sheetData/><dataValidations><dataValidation type=\"whole\" sqref=\"A1\"/></dataValidations>"
               "<extLst><ext><x14:dataValidations><x14:dataValidation type=\"list\"><x14:formula1><xm:f>Other!$A$1:$A$3"
               "</xm:f></x14:formula1><xm:sqref>B1</xm:sqref></x14:dataValidation></x14:dataValidations></ext></extLst>");
  const auto r = read_ok(b.build());
  const auto& vs = r.workbook.sheets[0]->validations;
  ASSERT_EQ(vs.size(), 2u);
  // The x14 formula gets the same leading '=' as a body range formula.
  EXPECT_EQ(vs[1].f1, "=Other!$A$1:$A$3");
}

// Checks that table ids from the parts are replaced by numbers counted across the whole workbook.
TEST(XlsxSheetObjectsRead, TablesGetWorkbookWideIds) {
  XlsxBuilder b;
  const std::string table1 =
      "<table id=\"7\" name=\"T\" ref=\"A1:B3\" headerRowCount=\"2\" totalsRowCount=\"0\"><autoFilter ref=\"A1:B3\"/>"
      "<tableColumns count=\"2\"><tableColumn id=\"1\" name=\"A_x0020_b\" totalsRowLabel=\"Total\"/>"
      "<tableColumn id=\"2\" name=\"C\" totalsRowFunction=\"custom\"><totalsRowFormula>SUM(T[C])</totalsRowFormula>"
      "</tableColumn></tableColumns><tableStyleInfo name=\"TableStyleMedium2\" showRowStripes=\"1\"/></table>";
  const std::string table2 = "<table ref=\"C1:C4\" headerRowCount=\"0\" tableType=\"queryTable\" connectionId=\"3\"/>";
  // rId9 has no relationship, and rId2 has one but no matching part. The builder places each
  // relationship's part at xl/other/<id>.xml, so only rId1 gives sheet A a table.
  TestSheet s1 = TestSheet::of("A", "<sheetData/><tableParts count=\"2\"><tablePart r:id=\"rId1\"/><tablePart r:id=\"rId2\"/>"
                                    "<tablePart r:id=\"rId9\"/></tableParts>");
  // rId2 deliberately has no entry in extra_parts.
  s1.rels = {{"rId1", "table"}, {"rId2", "table"}};
  TestSheet s2 = TestSheet::of("B", "<sheetData/><tableParts><tablePart r:id=\"rId3\"/></tableParts>");
  s2.rels = {{"rId3", "table"}};
  b.sheets = {s1, s2};
  b.extra_parts = {{"xl/other/rId1.xml", table1}, {"xl/other/rId3.xml", table2}};
  const auto r = read_ok(b.build());
  const auto& t1 = r.workbook.sheets[0]->tables;
  ASSERT_EQ(t1.size(), 1u);
  // The part's id 7 is discarded. Tables are numbered from 1 in reading order, so the table on
  // sheet B becomes 2.
  EXPECT_EQ(t1[0].id, 1u);
  EXPECT_EQ(t1[0].name, "T");
  // A headerRowCount of 2 is nonzero, so the table has a header row. totalsRowCount="0" gives no
  // totals row.
  EXPECT_TRUE(t1[0].header_row);
  EXPECT_FALSE(t1[0].totals_row);
  // The autoFilter element sets filter_button, and showRowStripes sets banded_rows.
  EXPECT_TRUE(t1[0].filter_button);
  EXPECT_TRUE(t1[0].banded_rows);
  ASSERT_EQ(t1[0].columns.size(), 2u);
  // The _x0020_ escape in the column name is unescaped to a space.
  EXPECT_EQ(t1[0].columns[0].name, "A b");
  EXPECT_EQ(t1[0].columns[0].totals_label, std::optional<std::string>("Total"));
  EXPECT_EQ(t1[0].columns[1].totals, TotalsFunc::Custom);
  // For a custom totals function, the totalsRowFormula text is stored in totals_label.
  EXPECT_EQ(t1[0].columns[1].totals_label, std::optional<std::string>("SUM(T[C])"));
  EXPECT_TRUE(has_warning(r.warnings, "missing part xl/other/rId2.xml"));
  const auto& t2 = r.workbook.sheets[1]->tables;
  ASSERT_EQ(t2.size(), 1u);
  EXPECT_EQ(t2[0].id, 2u);
  // A table with no name attribute gets "Table". Its tableType and connectionId are not kept.
  EXPECT_EQ(t2[0].name, "Table");
  EXPECT_FALSE(t2[0].header_row);
  EXPECT_FALSE(t2[0].table_type.has_value());
  EXPECT_FALSE(t2[0].connection_id.has_value());
}

// Checks how hyperlink ranges expand into one entry per cell and where the per-sheet cap stops
// them.
TEST(XlsxSheetObjectsRead, HyperlinksStopAtTheCellLimit) {
  TestSheet s = TestSheet::of("S", "<sheetData/><hyperlinks><hyperlink ref=\"C1:D2\" r:id=\"rId1\" location=\"Top\" tooltip=\"go\"/>"
                      "<hyperlink ref=\"E1\" location=\"##Sheet2!A1\"/><hyperlink ref=\"F1\"/>"
                      "<hyperlink ref=\"A:A\" location=\"X\"/><hyperlink ref=\"B1\" location=\"late\"/></hyperlinks>");
  s.rels = {{"rId1", "hyperlink"}};
  XlsxBuilder b;
  b.sheets = {s};
  const auto r = read_ok(b.build());
  const Sheet& sheet = *r.workbook.sheets[0];
  // C1:D2 expands to each of its four cells. Keys are zero-based {row, column}, so {1, 3} is D2.
  ASSERT_EQ(sheet.hyperlinks.count({1, 3}), 1u);
  const Hyperlink& c = sheet.hyperlinks.at({0, 2});
  // The relationship target and the location are joined with '#'. Because the link has an r:id, it
  // is marked external.
  EXPECT_EQ(c.target, "xl/other/rId1.xml#Top");
  EXPECT_TRUE(c.external);
  EXPECT_EQ(c.tooltip, std::optional<std::string>("go"));
  // Both leading '#' characters are removed from "##Sheet2!A1", and a link with only a location is
  // internal.
  EXPECT_EQ(sheet.hyperlinks.at({0, 4}).target, "Sheet2!A1");
  EXPECT_FALSE(sheet.hyperlinks.at({0, 4}).external);
  // F1 has neither r:id nor location, so it gets no entry.
  EXPECT_EQ(sheet.hyperlinks.count({0, 5}), 0u);
  // Four cells of C1:D2 and E1 come first, so column A stops at A9995.
  EXPECT_EQ(sheet.hyperlinks.count({9994, 0}), 1u);
  EXPECT_EQ(sheet.hyperlinks.count({9995, 0}), 0u);
  // B1 comes after the cap is reached, so it is dropped.
  EXPECT_EQ(sheet.hyperlinks.count({0, 1}), 0u);
  // The count is exactly the cap: 4 cells from C1:D2, 1 from E1, and 9995 from column A.
  EXPECT_EQ(sheet.hyperlinks.size(), 10000u);
  EXPECT_TRUE(has_warning(r.warnings, "sheet \"S\": hyperlinks past the first 10000 cells were dropped"));
}

// Checks that plain notes, threaded comments, persons and VML visibility, each reached through
// relationships, are merged into one comment per cell.
TEST(XlsxSheetObjectsRead, NotesThreadsAndNoteVisibility) {
  const std::string notes =
      "<comments><authors><author>Ann</author><author>Bob</author></authors><commentList>"
      "<comment ref=\"A1\" authorId=\"0\"><text><r><t>Ann:</t></r><r><t>\nhello</t></r></text></comment>"
      "<comment ref=\"B1\" authorId=\"1\"><text><t>Bob:x</t></text></comment>"
      "<comment ref=\"C1\" authorId=\"9\"><text><t>Ann: kept</t></text></comment>"
      "<comment ref=\"D1\" authorId=\"0\"><text><t>note</t></text></comment></commentList></comments>";
  const std::string threads =
      "<ThreadedComments><threadedComment ref=\"D1\" id=\"{R}\" parentId=\"{T}\" personId=\"{P}\" dT=\"2024-01-02\">"
      "<text>second</text></threadedComment>"
      "<threadedComment ref=\"D1\" id=\"{Q}\" parentId=\"{T}\" personId=\"{P}\"><text>first</text></threadedComment>"
      "<threadedComment ref=\"D1\" id=\"{T}\" personId=\"{P}\" done=\"1\"><text>top</text></threadedComment>"
      "<threadedComment ref=\"E1\" id=\"{U}\" parentId=\"{missing}\"><text>lost</text></threadedComment>"
      "</ThreadedComments>";
  const std::string vml =
      "<xml><v:group><v:shape><x:ClientData ObjectType=\"Note\"><x:Visible/><x:Row>0</x:Row><x:Column>1</x:Column>"
      "</x:ClientData></v:shape></v:group><v:shape><x:ClientData ObjectType=\"Note\"><x:Visible/><x:Row>0</x:Row>"
      "<x:Column>3</x:Column></x:ClientData></v:shape></xml>";
  // The worksheet part is damaged: the annotations come through the relationships anyway.
  TestSheet s = TestSheet::raw("S", "<worksheet><sheetData><row r=\"1\"><c ");
  s.rels = {{"rId1", "comments"}, {"rId2", "threadedComment"}, {"rId3", "vmlDrawing"}};
  XlsxBuilder b;
  b.sheets = {s};
  b.extra_parts = {{"xl/other/rId1.xml", notes}, {"xl/other/rId2.xml", threads}, {"xl/other/rId3.xml", vml},
                   {"xl/persons/person.xml", "<personList><person id=\"{P}\" displayName=\"Cy\"/></personList>"}};
  b.extra_workbook_rels = {{"http://schemas.microsoft.com/office/2017/10/relationships/person", "persons/person.xml"}};
  const auto r = read_ok(b.build());
  const auto& comments = r.workbook.sheets[0]->comments;
  // Four entries are expected, for A1 to D1. The E1 reply, whose parent id matches no comment,
  // adds none.
  ASSERT_EQ(comments.size(), 4u);
  // The runs "Ann:" and "\nhello" are joined, and the author's "Ann:" prefix is removed together
  // with the newline after it.
  EXPECT_EQ(comments.at({0, 0}).text, "hello");
  EXPECT_EQ(comments.at({0, 0}).author, "Ann");
  // "Bob:x" loses its author prefix even with no space after the colon.
  EXPECT_EQ(comments.at({0, 1}).text, "x");
  // The first VML shape sits inside a v:group, yet it still marks row 0, column 1 (B1) as visible.
  EXPECT_TRUE(comments.at({0, 1}).visible);
  // authorId 9 is beyond the two listed authors. The author is empty and the text is kept whole,
  // even though it starts with "Ann:".
  EXPECT_EQ(comments.at({0, 2}).author, "");
  EXPECT_EQ(comments.at({0, 2}).text, "Ann: kept");
  const Comment& d1 = comments.at({0, 3});
  // The threaded comment replaces the plain D1 note. The text comes from the top comment, resolved
  // comes from done="1", and the author comes from the person Cy, found through the workbook
  // relationship to the persons part.
  EXPECT_TRUE(d1.threaded);
  EXPECT_TRUE(d1.resolved);
  // A VML shape marks column 3 (D1) as visible, but the threaded D1 is expected to be hidden.
  EXPECT_FALSE(d1.visible);
  EXPECT_EQ(d1.author, "Cy");
  EXPECT_EQ(d1.text, "top");
  using Replies = std::vector<std::pair<std::string, std::string>>;
  // Replies keep document order, so "second" comes before "first".
  EXPECT_EQ(d1.replies, (Replies{{"Cy", "second"}, {"Cy", "first"}}));
  EXPECT_EQ(d1.dates, (std::vector<std::string>{"", "2024-01-02"}));
}

// Checks that sparkline groups pass their settings to each sparkline and which sparklines are
// kept.
TEST(XlsxSheetObjectsRead, Sparklines) {
  XlsxBuilder b;
  b.sheet("S", "<sheetData/><extLst><ext><x14:sparklineGroups>"
               "<x14:sparklineGroup type=\"stacked\" markers=\"1\"><x14:colorSeries rgb=\"FF376092\"/><x14:sparklines>"
               "<x14:sparkline><xm:f>Sheet1!A1:E1</xm:f><xm:sqref>$F$1</xm:sqref></x14:sparkline>"
               "<x14:sparkline><xm:sqref>F2</xm:sqref></x14:sparkline>"
               "<x14:sparkline><xm:f>A3:E3</xm:f><xm:sqref>F3:F4</xm:sqref></x14:sparkline></x14:sparklines></x14:sparklineGroup>"
               "<x14:sparklineGroup><x14:sparklines><x14:sparkline><xm:f>A5:E5</xm:f><xm:sqref>F5</xm:sqref>"
               "</x14:sparkline></x14:sparklines></x14:sparklineGroup></x14:sparklineGroups></ext></extLst>");
  const auto r = read_ok(b.build());
  const auto& s = r.workbook.sheets[0]->sparklines;
  // Four sparklines are given but three are kept. The one whose sqref F3:F4 covers two cells is
  // dropped, so s[2] is F5 from the second group.
  ASSERT_EQ(s.size(), 3u);
  // The '$' markers in $F$1 are ignored, giving row 0, column 5.
  EXPECT_EQ(s[0].cell, (CellRef{0, 5}));
  EXPECT_EQ(s[0].source, "Sheet1!A1:E1");
  // A group of type "stacked" is expected to read as WinLoss.
  EXPECT_EQ(s[0].kind, SparklineKind::WinLoss);
  EXPECT_TRUE(s[1].markers);
  // The group's markers and colorSeries are copied onto each of its sparklines. F2 has no xm:f, so
  // its source is empty.
  EXPECT_EQ(s[1].color, Color::from_rgb(0x376092));
  EXPECT_EQ(s[1].source, "");
  // The second group sets no attributes, so its sparkline is a Line without markers.
  EXPECT_EQ(s[2].kind, SparklineKind::Line);
  EXPECT_FALSE(s[2].markers);
}

// Checks how feature property bags mark a cell format as a checkbox, both directly and through a
// full workbook.
TEST(XlsxSheetObjectsRead, CheckboxCellFormats) {
  // Bags are indexed by position, from 0 to 3.
  const XmlElement bags = parse(
      "<FeaturePropertyBags><bag type=\"Checkbox\"/><bag type=\"XFControls\"><bagId k=\"CellControl\">0</bagId></bag>"
      "<bag type=\"XFComplement\"><bagId k=\"XFControls\">1</bagId></bag>"
      "<bag type=\"XFComplements\" extRef=\"XFComplementsMapperExtRef\"><a k=\"MappedFeaturePropertyBags\">"
      "<bagId>0</bagId><bagId>2</bagId><bagId>x</bagId></a></bag></FeaturePropertyBags>");
  // Entry 0 points at the Checkbox bag itself and gives false. Entry 2 is the XFComplement, which
  // leads to XFControls (bag 1) and then to its CellControl, bag 0 of type Checkbox, and gives
  // true. "x" is not a number and gives false.
  EXPECT_EQ(xlsx::read_checkbox_complements(bags), (std::vector<bool>{false, true, false}));
  EXPECT_TRUE(xlsx::read_checkbox_complements(parse("<FeaturePropertyBags/>")).empty());

  XlsxBuilder b;
  // xf 1 has complement i="1", meaning mapped entry 1 (bag 2), which is a checkbox. xf 2 has
  // i="0", meaning entry 0 (bag 0), which is not.
  b.styles =
      "<cellXfs><xf/><xf><extLst><ext uri=\"{c7286773-470a-42a8-94c5-96b5cb345126}\"/>"
      "<ext uri=\"{C7286773-470A-42A8-94C5-96B5CB345126}\"><xfpb:xfComplement i=\"1\"/></ext></extLst></xf>"
      "<xf><extLst><ext uri=\"{C7286773-470A-42A8-94C5-96B5CB345126}\"><xfpb:xfComplement i=\"0\"/></ext></extLst></xf>"
      "</cellXfs>";
  b.sheet("S", "<sheetData><row r=\"1\"><c r=\"A1\" s=\"1\" t=\"b\"><v>1</v></c><c r=\"B1\" s=\"2\" t=\"b\"><v>0</v></c>"
               "</row></sheetData>");
  // The bag part is found through this workbook relationship.
  b.extra_workbook_rels = {{"http://schemas.microsoft.com/office/2022/11/relationships/FeaturePropertyBag",
                            "featurePropertyBag/featurePropertyBag.xml"}};
  b.extra_parts = {{"xl/featurePropertyBag/featurePropertyBag.xml",
                    "<FeaturePropertyBags><bag type=\"Checkbox\"/><bag type=\"XFControls\"><bagId k=\"CellControl\">0"
                    "</bagId></bag><bag type=\"XFComplement\"><bagId k=\"XFControls\">1</bagId></bag>"
                    "<bag type=\"XFComplements\"><a k=\"MappedFeaturePropertyBags\"><bagId>0</bagId><bagId>2</bagId>"
                    "</a></bag></FeaturePropertyBags>"}};
  const auto r = read_ok(b.build());
  const Sheet& s = *r.workbook.sheets[0];
  // A1 uses style 1 and reads as "checkbox". B1 uses style 2 and keeps General.
  EXPECT_EQ(r.workbook.styles.style(s.cells.get(0, 0)->style).num_fmt_text(), "checkbox");
  EXPECT_EQ(r.workbook.styles.style(s.cells.get(0, 1)->style).num_fmt_text(), "General");
}

}  // namespace
}  // namespace tabryn
