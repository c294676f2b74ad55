// A worksheet written the way other programs write it (legacy password, dxf styles of their own,
// notes with the author in the text, a persons part, a data bar with its extension) keeps all of
// its extras through a read, a save and a second read.
#include <gtest/gtest.h>

#include "tabryn/model/workbook.h"
#include "tabryn/xlsx/workbook_writer.h"
#include "xlsx_builder.h"

namespace tabryn {
namespace {

// Builds a package with the testing XlsxBuilder that holds differential styles and one worksheet
// carrying protection, protected ranges, filters, a merge, two conditional formats, a validation,
// hyperlinks, print settings, a legacy drawing, a table and sparklines. The builder also adds the
// parts these elements point to by relationship id. The test reads the package, checks that each
// extra was understood, saves it with write_workbook and reads the saved bytes again. It then
// requires the second read to equal the first, element by element, with no warnings on either
// read. kRelNs is the relationship namespace that the relationship types below are appended to.
constexpr std::string_view kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// The sheet refers to other parts by relationship id: rId3 for the external hyperlink, rId4 for
// the VML drawing and rId5 for the table. The sheet rels part built below also lists rId1 for the
// notes and rId2 for the threaded comments.
std::string foreign_file() {
  testing::XlsxBuilder b;
  // Two differential formats: index 0 is used by the cellIs rule's dxfId and index 1 by the colour
  // filter on column 2.
  b.styles =
      "<dxfs count=\"2\"><dxf><font><b/><color rgb=\"FF9C0006\"/></font><fill><patternFill><bgColor rgb=\"FFFFC7CE\"/>"
      "</patternFill></fill></dxf><dxf><fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFFFFF00\"/>"
      "<bgColor indexed=\"64\"/></patternFill></fill></dxf></dxfs>";
  // The data bar rule has an x14:id in its own extLst that matches the id of the x14:cfRule in the
  // sheet's extLst, and gradient="0" appears only in that extension. The gradient check after the
  // first read therefore depends on the reader joining the two.
  b.sheet("Data",
          "<sheetPr><pageSetUpPr fitToPage=\"1\"/></sheetPr><dimension ref=\"A1:C3\"/>"
          "<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>"
          "<sheetProtection password=\"CC3D\" sheet=\"1\" objects=\"1\" scenarios=\"1\" formatColumns=\"0\" "
          "selectLockedCells=\"1\"/>"
          "<protectedRanges><protectedRange password=\"83AF\" sqref=\"A1:B2 D4\" name=\"Range1\"/></protectedRanges>"
          "<autoFilter ref=\"A1:C20\"><filterColumn colId=\"0\"><filters><filter val=\"North\"/></filters></filterColumn>"
          "<filterColumn colId=\"2\"><colorFilter dxfId=\"1\"/></filterColumn></autoFilter>"
          "<mergeCells count=\"1\"><mergeCell ref=\"E1:F2\"/></mergeCells>"
          "<conditionalFormatting sqref=\"B2:B9\"><cfRule type=\"cellIs\" dxfId=\"0\" priority=\"2\" "
          "operator=\"greaterThan\"><formula>100</formula></cfRule></conditionalFormatting>"
          "<conditionalFormatting sqref=\"C2:C9\"><cfRule type=\"dataBar\" priority=\"1\"><dataBar><cfvo type=\"min\"/>"
          "<cfvo type=\"max\"/><color rgb=\"FF63BE7B\"/></dataBar><extLst><ext "
          "uri=\"{B025F937-C7B1-47D3-B67F-A62EFF666E3E}\" "
          "xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\"><x14:id>"
          "{A1B2C3D4-0000-0000-0000-000000000001}</x14:id></ext></extLst></cfRule></conditionalFormatting>"
          "<dataValidations count=\"1\"><dataValidation type=\"list\" allowBlank=\"1\" showInputMessage=\"1\" "
          "showErrorMessage=\"1\" sqref=\"D2:D9\"><formula1>$H$1:$H$3</formula1></dataValidation></dataValidations>"
          "<hyperlinks><hyperlink ref=\"A3\" r:id=\"rId3\" tooltip=\"Home\"/><hyperlink ref=\"B3\" location=\"'Data'!A1\" "
          "display=\"back\"/></hyperlinks>"
          "<printOptions gridLines=\"1\"/>"
          "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>"
          "<pageSetup paperSize=\"9\" scale=\"90\" fitToHeight=\"0\" orientation=\"landscape\" r:id=\"rId9\"/>"
          "<headerFooter><oddFooter>&amp;CPage &amp;P</oddFooter></headerFooter>"
          "<rowBreaks count=\"1\" manualBreakCount=\"1\"><brk id=\"20\" max=\"16383\" man=\"1\"/></rowBreaks>"
          "<legacyDrawing r:id=\"rId4\"/>"
          "<tableParts count=\"1\"><tablePart r:id=\"rId5\"/></tableParts>"
          "<extLst><ext uri=\"{78C0D931-6437-407d-A8A1-0F90B4350D7D}\" "
          "xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\">"
          "<x14:conditionalFormattings><x14:conditionalFormatting "
          "xmlns:xm=\"http://schemas.microsoft.com/office/excel/2006/main\"><x14:cfRule type=\"dataBar\" "
          "id=\"{A1B2C3D4-0000-0000-0000-000000000001}\"><x14:dataBar gradient=\"0\"><x14:cfvo type=\"autoMin\"/>"
          "<x14:cfvo type=\"autoMax\"/></x14:dataBar></x14:cfRule><xm:sqref>C2:C9</xm:sqref>"
          "</x14:conditionalFormatting></x14:conditionalFormattings></ext>"
          "<ext uri=\"{05C60535-1F16-4fd2-B633-F4F36F0B64E0}\" "
          "xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\"><x14:sparklineGroups "
          "xmlns:xm=\"http://schemas.microsoft.com/office/excel/2006/main\"><x14:sparklineGroup type=\"column\" "
          "displayEmptyCellsAs=\"gap\"><x14:colorSeries theme=\"4\" tint=\"-0.499984740745262\"/><x14:sparklines>"
          "<x14:sparkline><xm:f>Data!B2:F2</xm:f><xm:sqref>G2</xm:sqref></x14:sparkline></x14:sparklines>"
          "</x14:sparklineGroup></x14:sparklineGroups></ext></extLst>");
  // Declaration shared by every XML part built below; the VML part is written without it.
  const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
  const std::string rel_ns(kRelNs);
  // The hyperlink relationship is written out by hand because it needs TargetMode="External",
  // which XlsxBuilder::rel is not given here.
  b.extra_parts.emplace_back(
      "xl/worksheets/_rels/sheet1.xml.rels",
      decl + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
          testing::XlsxBuilder::rel("rId1", rel_ns + "/comments", "../comments1.xml") +
          testing::XlsxBuilder::rel("rId2",
                                    "http://schemas.microsoft.com/office/2017/10/relationships/threadedComment",
                                    "../threadedComments/threadedComment1.xml") +
          "<Relationship Id=\"rId3\" Type=\"" + rel_ns +
          "/hyperlink\" Target=\"https://example.org/\" TargetMode=\"External\"/>" +
          testing::XlsxBuilder::rel("rId4", rel_ns + "/vmlDrawing", "../drawings/vmlDrawing1.vml") +
          testing::XlsxBuilder::rel("rId5", rel_ns + "/table", "../tables/table1.xml") + "</Relationships>");
  // Two authors. The second is "tc=" followed by the id of the first threaded comment, and its
  // note at C3 holds only placeholder text. The note at B2 starts with its author's name in bold.
  b.extra_parts.emplace_back(
      "xl/comments1.xml",
      decl + "<comments xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><authors>"
             "<author>Ann Lee</author><author>tc={5F0E0B43-0000-4000-8000-000000000001}</author></authors><commentList>"
             "<comment ref=\"B2\" authorId=\"0\"><text><r><rPr><b/></rPr><t>Ann Lee:</t></r><r><t xml:space=\"preserve\">"
             "\nLooks low</t></r></text></comment><comment ref=\"C3\" authorId=\"1\"><text><t>[Threaded comment]</t>"
             "</text></comment></commentList></comments>");
  // Two threaded comments on C3. The second names the first as its parentId, so it becomes the
  // single reply checked after the first read; the personId values refer to entries of the persons
  // part.
  b.extra_parts.emplace_back(
      "xl/threadedComments/threadedComment1.xml",
      decl + "<ThreadedComments xmlns=\"http://schemas.microsoft.com/office/spreadsheetml/2018/threadedcomments\">"
             "<threadedComment ref=\"C3\" dT=\"2023-11-02T09:15:31.12\" personId=\"{AAAA0000-0000-0000-0000-000000000001}\" "
             "id=\"{5F0E0B43-0000-4000-8000-000000000001}\"><text>Why?</text></threadedComment>"
             "<threadedComment ref=\"C3\" dT=\"2023-11-02T10:00:00.00\" personId=\"{AAAA0000-0000-0000-0000-000000000002}\" "
             "id=\"{5F0E0B43-0000-4000-8000-000000000002}\" parentId=\"{5F0E0B43-0000-4000-8000-000000000001}\">"
             "<text>Because.</text></threadedComment></ThreadedComments>");
  // The persons part holds display names for the two personId values used by the threaded
  // comments.
  b.extra_parts.emplace_back(
      "xl/persons/person.xml",
      decl + "<personList xmlns=\"http://schemas.microsoft.com/office/spreadsheetml/2018/threadedcomments\">"
             "<person displayName=\"Ann Lee\" id=\"{AAAA0000-0000-0000-0000-000000000001}\" userId=\"ann@example.org\" "
             "providerId=\"AD\"/><person displayName=\"Bo\" id=\"{AAAA0000-0000-0000-0000-000000000002}\" userId=\"bo\" "
             "providerId=\"AD\"/></personList>");
  // The persons part is linked from the workbook's relationships, not from the sheet's.
  b.extra_workbook_rels.emplace_back("http://schemas.microsoft.com/office/2017/10/relationships/person",
                                     "persons/person.xml");
  // A single Note shape marked visible at x:Row 1 and x:Column 1. These are zero-based, so they
  // name B2, and the comment at {1, 1} is expected to come back visible.
  b.extra_parts.emplace_back(
      "xl/drawings/vmlDrawing1.vml",
      "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:x=\"urn:schemas-microsoft-com:office:excel\">"
      "<v:shape><x:ClientData ObjectType=\"Note\"><x:Visible/><x:Row>1</x:Row><x:Column>1</x:Column></x:ClientData>"
      "</v:shape></xml>");
  // A table with a totals row: its ref J1:K4 includes that row while its autoFilter stops at K3.
  b.extra_parts.emplace_back(
      "xl/tables/table1.xml",
      decl + "<table xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" id=\"4\" name=\"Table4\" "
             "displayName=\"Regions\" ref=\"J1:K4\" totalsRowCount=\"1\"><autoFilter ref=\"J1:K3\"/>"
             "<tableColumns count=\"2\"><tableColumn id=\"1\" name=\"Region\" totalsRowLabel=\"Total\"/>"
             "<tableColumn id=\"2\" name=\"Amount\" totalsRowFunction=\"sum\"/></tableColumns>"
             "<tableStyleInfo name=\"TableStyleMedium9\" showFirstColumn=\"0\" showLastColumn=\"0\" "
             "showRowStripes=\"1\" showColumnStripes=\"0\"/></table>");
  return b.build();
}

TEST(SheetExtrasForeign, KeptThroughReadSaveRead) {
  const xlsx::ReadWorkbook first = testing::read_ok(foreign_file());
  // None of the foreign shapes above may produce a warning.
  EXPECT_TRUE(first.warnings.sentences.empty());
  const Sheet& a = *first.workbook.sheets.at(0);
  // What the first read understood, so that the comparison below is not between two empty sheets.
  ASSERT_TRUE(a.protection && a.protection->password);
  EXPECT_EQ(a.edit_ranges.size(), 1u);
  ASSERT_TRUE(a.autofilter);
  EXPECT_EQ(a.autofilter->criteria.size(), 2u);
  EXPECT_EQ(a.merges.size(), 1u);
  ASSERT_EQ(a.cond_formats.size(), 2u);
  // The second conditional format is the data bar. Its gradient flag is false only if the classic
  // rule and its x14 extension were joined by id.
  EXPECT_FALSE(a.cond_formats[1].rule.get_if<CfRule::DataBar>()->gradient);
  EXPECT_EQ(a.validations.size(), 1u);
  EXPECT_EQ(a.hyperlinks.size(), 2u);
  // paperSize 9 in the source is read as the name A4.
  EXPECT_EQ(a.print.paper, "A4");
  EXPECT_EQ(a.comments.size(), 2u);
  // Keys are zero-based {row, col}: {1, 1} is B2, made visible by the VML shape, and {2, 2} is C3,
  // which holds the threaded conversation.
  EXPECT_TRUE(a.comments.at({1, 1}).visible);
  EXPECT_EQ(a.comments.at({2, 2}).replies.size(), 1u);
  ASSERT_EQ(a.tables.size(), 1u);
  EXPECT_EQ(a.sparklines.size(), 1u);

  // Saved as a plain xlsx package; on failure the formatted error is printed.
  auto saved = xlsx::write_workbook(first.workbook, xlsx::PackageKind::Xlsx);
  ASSERT_TRUE(saved.has_value()) << saved.error().fmt();
  const xlsx::ReadWorkbook second = testing::read_ok(*saved);
  // The saved file must also read without a single warning.
  EXPECT_TRUE(second.warnings.sentences.empty());
  const Sheet& b = *second.workbook.sheets.at(0);
  // Each extra is compared with the first read rather than with the source XML, so shapes the
  // model normalises when it reads them still pass.
  EXPECT_EQ(b.protection, a.protection);
  EXPECT_EQ(b.edit_ranges, a.edit_ranges);
  EXPECT_EQ(b.autofilter, a.autofilter);
  EXPECT_EQ(b.merges, a.merges);
  EXPECT_EQ(b.validations, a.validations);
  EXPECT_EQ(b.hyperlinks, a.hyperlinks);
  EXPECT_EQ(b.print, a.print);
  EXPECT_EQ(b.comments, a.comments);
  EXPECT_EQ(b.tables, a.tables);
  EXPECT_EQ(b.sparklines, a.sparklines);
  // Sizes are checked first so the indexed loop below cannot step past either vector.
  ASSERT_EQ(b.cond_formats.size(), a.cond_formats.size());
  for (size_t i = 0; i < a.cond_formats.size(); ++i) {
    // Priorities are renumbered from 1 in the order they apply, which these already follow.
    EXPECT_EQ(b.cond_formats[i], a.cond_formats[i]);
  }
}

}  // namespace
}  // namespace tabryn
