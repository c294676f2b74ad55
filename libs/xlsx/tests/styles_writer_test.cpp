/*
 * Checks the styles part writer against exact XML. It covers a fresh workbook's whole stylesheet,
 * the fonts, fills, borders, number formats and cell formats that interned styles produce, named
 * cell styles, differential formats, and colour attribute text. Each test builds a Workbook,
 * interns Style values in a known order, writes the part and compares whole sections cut from the
 * text. The order of interning therefore fixes every expected xf, font, fill and border index.
 */
#include "tabryn/xlsx/styles_writer.h"

#include <gtest/gtest.h>

#include "tabryn/model/workbook.h"
#include "tabryn/xlsx/xml_tree.h"

namespace tabryn {
namespace {

// Writes with an empty list of extra number format codes and keeps only the XML text. With no
// dxfs, the part still has an empty dxfs element with count 0.
std::string styles_of(const Workbook& wb, std::span<const Style> dxfs = {}) {
  return xlsx::write_styles(wb, dxfs, {}).xml;
}

// Cuts from the first occurrence of open through the first close found at or after it, both
// included, so a section can be compared whole. It returns an empty string when either marker is
// absent, which makes the EXPECT_EQ fail. For example, between("<a><b/></a>", "<b", "/>") is
// "<b/>".
std::string between(const std::string& xml, std::string_view open, std::string_view close) {
  const size_t a = xml.find(open);
  if (a == std::string::npos) return "";
  const size_t b = xml.find(close, a);
  return b == std::string::npos ? "" : xml.substr(a, b + close.size() - a);
}

Style with_format(std::string_view code) {
  Style s;
  s.num_fmt = std::make_shared<const std::string>(code);
  return s;
}

// Pins the complete stylesheet of an empty workbook: one font, the none and gray125 fills, one
// empty border, one xf in each xf list, the Normal style and the table style defaults.
TEST(StylesPart, NewWorkbook) {
  const std::string want =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      "<fonts count=\"1\"><font><sz val=\"11\"/><color theme=\"1\"/><name val=\"Calibri\"/><family val=\"2\"/>"
      "<scheme val=\"minor\"/></font></fonts>"
      "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\">"
      "<bgColor indexed=\"64\"/></patternFill></fill></fills>"
      "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
      "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
      "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
      "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
      "<dxfs count=\"0\"></dxfs>"
      "<tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium2\" defaultPivotStyle=\"PivotStyleLight16\"/>"
      "</styleSheet>";
  EXPECT_EQ(styles_of(Workbook::make()), want);
}

// Index 0 is the default style, so the nine interned styles become cellXfs 1 to 9 in call order.
// The font and border counts show that equal parts are written once.
TEST(StylesPart, CellFormats) {
  Workbook wb = Workbook::make();
  wb.styles.intern(with_format("\"$\"#,##0_);\\(\"$\"#,##0\\)"));   // 1: custom, not built-in 5
  wb.styles.intern(with_format("0.00%"));                           // 2: built-in 10
  Style bold;
  bold.font.bold = true;
  wb.styles.intern(bold);  // 3
  Style red;
  // In the written fill the automatic background comes out as indexed 64, and the fill takes index
  // 2 after the two fixed fills.
  red.fill = Fill{PatternType::Solid, Color::from_rgb(0xFF0000), Color::automatic()};
  red.protection.hidden = true;
  wb.styles.intern(red);  // 4
  Style turned;
  // A rotation of -45 is written as textRotation 135, that is 90 plus 45, while 255 (style 7) is
  // written unchanged. CenterAcross becomes centerContinuous.
  turned.align.rotation = -45;
  turned.align.h = HAlign::CenterAcross;
  // Tints are in thousandths: -250 is written as tint -0.25 on font 2.
  turned.font.color = Color::from_theme(4, -250);
  wb.styles.intern(turned);  // 5
  // This code gets no numFmt entry and no applyNumberFormat. Its xf carries an extLst with an
  // xfComplement element instead.
  wb.styles.intern(with_format("checkbox"));  // 6
  Style upright;
  upright.align.rotation = 255;
  upright.borders.diag_up = BorderLine{BorderStyle::Thin, Color::automatic()};
  wb.styles.intern(upright);  // 7
  Style crossed = upright;
  // With both diagonals set, the border gets both flags but a single diagonal element, which takes
  // the down line's dashed style and theme colour. A tint of 0 writes no tint attribute.
  crossed.borders.diag_down = BorderLine{BorderStyle::Dashed, Color::from_theme(4, 0)};
  wb.styles.intern(crossed);  // 8
  Style same_bold = bold;
  same_bold.num_fmt = std::make_shared<const std::string>("0");
  // "0" maps to built-in id 1. The xf reuses fontId 1, so the fonts count stays 3.
  wb.styles.intern(same_bold);  // 9: shares font 1

  const std::string xml = styles_of(wb);
  ASSERT_TRUE(xml::parse_document(xml).has_value());
  // Only the first code needs an entry. Its quotes are escaped as &quot;, its backslashes are
  // kept, and custom ids start at 164. "0.00%" and "0" map to built-in ids 10 and 1.
  EXPECT_EQ(between(xml, "<numFmts", "</numFmts>"),
            "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"&quot;$&quot;#,##0_);\\(&quot;$&quot;#,##0\\)\"/></numFmts>");
  // An apply flag appears only for the parts a style changes. A protection element, when present,
  // writes both locked and hidden.
  EXPECT_EQ(between(xml, "<cellXfs", "</cellXfs>"),
            "<cellXfs count=\"10\">"
            "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
            "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
            "<xf numFmtId=\"10\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
            "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>"
            "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"2\" borderId=\"0\" xfId=\"0\" applyFill=\"1\" applyProtection=\"1\">"
            "<protection locked=\"1\" hidden=\"1\"/></xf>"
            "<xf numFmtId=\"0\" fontId=\"2\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\" applyAlignment=\"1\">"
            "<alignment horizontal=\"centerContinuous\" textRotation=\"135\"/></xf>"
            "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"><extLst>"
            "<ext uri=\"{C7286773-470A-42A8-94C5-96B5CB345126}\" "
            "xmlns:xfpb=\"http://schemas.microsoft.com/office/spreadsheetml/2022/featurepropertybag\">"
            "<xfpb:xfComplement i=\"0\"/></ext></extLst></xf>"
            "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"1\" xfId=\"0\" applyBorder=\"1\" applyAlignment=\"1\">"
            "<alignment textRotation=\"255\"/></xf>"
            "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"2\" xfId=\"0\" applyBorder=\"1\" applyAlignment=\"1\">"
            "<alignment textRotation=\"255\"/></xf>"
            "<xf numFmtId=\"1\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\" applyFont=\"1\"/>"
            "</cellXfs>");
  // Font 0 carries scheme minor, but the fonts made for styles omit the scheme element; bold is
  // written first as <b/>.
  EXPECT_EQ(between(xml, "<fonts", "</fonts>"),
            "<fonts count=\"3\"><font><sz val=\"11\"/><color theme=\"1\"/><name val=\"Calibri\"/><family val=\"2\"/>"
            "<scheme val=\"minor\"/></font>"
            "<font><b/><sz val=\"11\"/><color theme=\"1\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
            "<font><sz val=\"11\"/><color theme=\"4\" tint=\"-0.25\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>");
  EXPECT_NE(xml.find("<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFFF0000\"/><bgColor indexed=\"64\"/>"
                     "</patternFill></fill>"),
            std::string::npos);
  // The fixed empty border is id 0, so the two diagonal borders take ids 1 and 2.
  EXPECT_EQ(between(xml, "<borders", "</borders>"),
            "<borders count=\"3\"><border><left/><right/><top/><bottom/><diagonal/></border>"
            "<border diagonalUp=\"1\"><left/><right/><top/><bottom/><diagonal style=\"thin\"><color indexed=\"64\"/>"
            "</diagonal></border>"
            "<border diagonalUp=\"1\" diagonalDown=\"1\"><left/><right/><top/><bottom/><diagonal style=\"dashed\">"
            "<color theme=\"4\"/></diagonal></border></borders>");
}

TEST(StylesPart, NamedStylesAndDifferentialFormats) {
  Workbook wb = Workbook::make();
  wb.cell_styles.push_back({"Normal", Style{}});
  Style note;
  note.fill = Fill{PatternType::Solid, Color::from_rgb(0xFFFFCC), Color::automatic()};
  note.protection.locked = false;
  wb.cell_styles.push_back({"Note & more", note});
  // A named style with an empty name is left out of both lists: the counts below are 2, not 3.
  wb.cell_styles.push_back({"", note});

  std::vector<Style> dxfs;
  Style size_only;
  size_only.font.size = 20;
  // intern_dxf appends a new style and returns its index. Repeating an equal style returns the
  // existing index, so the list stays at two entries.
  EXPECT_EQ(xlsx::intern_dxf(dxfs, size_only), 0u);
  Style red = note;
  red.fill.fg = Color::from_rgb(0xFF0000);
  red.font.bold = true;
  red.font.name = "Arial";
  red.num_fmt = std::make_shared<const std::string>("0.0");
  EXPECT_EQ(xlsx::intern_dxf(dxfs, red), 1u);
  EXPECT_EQ(xlsx::intern_dxf(dxfs, size_only), 0u);

  const std::string xml = styles_of(wb, dxfs);
  // The note style's fill becomes fill 2. Turning locked off writes a protection element with both
  // attributes.
  EXPECT_EQ(between(xml, "<cellStyleXfs", "</cellStyleXfs>"),
            "<cellStyleXfs count=\"2\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
            "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"2\" borderId=\"0\"><protection locked=\"0\" hidden=\"0\"/></xf>"
            "</cellStyleXfs>");
  // Normal gets builtinId 0. Any other name gets customBuiltin 1 and the xfId of its position, and
  // its ampersand is escaped.
  EXPECT_EQ(between(xml, "<cellStyles", "</cellStyles>"),
            "<cellStyles count=\"2\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"
            "<cellStyle name=\"Note &amp; more\" xfId=\"1\" customBuiltin=\"1\"/></cellStyles>");
  // A dxf writes only some parts. The size-only style gives an empty dxf. The second writes bold
  // but not the font name, then its number format, then a solid fill whose bgColor repeats the fg
  // colour; its protection is not written.
  EXPECT_EQ(between(xml, "<dxfs", "</dxfs>"),
            "<dxfs count=\"2\"><dxf></dxf>"
            "<dxf><font><b/></font><numFmt numFmtId=\"164\" formatCode=\"0.0\"/>"
            "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFFF0000\"/><bgColor rgb=\"FFFF0000\"/></patternFill></fill>"
            "</dxf></dxfs>");
  // A format used only by a dxf still gets a numFmts entry, id 164.
  EXPECT_NE(xml.find("<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"0.0\"/></numFmts>"), std::string::npos);

  // The third argument adds codes to number. The returned map holds only custom codes: "0.0" keeps
  // 164, "0.000" takes the next id, 165, and "0%" gets no entry.
  const auto part = xlsx::write_styles(wb, dxfs, std::vector<std::string>{"0.0", "0.000", "0%"});
  EXPECT_EQ(part.num_fmt_ids, (std::unordered_map<std::string, uint32_t>{{"0.0", 164}, {"0.000", 165}}));
}

// Automatic is auto="1" in this attribute text, unlike the indexed 64 written inside fills and
// borders. Rgb gets the FF alpha prefix, a tint of 0 is omitted and 400 thousandths becomes 0.4.
TEST(StylesPart, ColorAttributes) {
  EXPECT_EQ(xlsx::color_attrs(Color::automatic()), "auto=\"1\"");
  EXPECT_EQ(xlsx::color_attrs(Color::from_rgb(0x0000FF)), "rgb=\"FF0000FF\"");
  EXPECT_EQ(xlsx::color_attrs(Color::from_theme(4, 0)), "theme=\"4\"");
  EXPECT_EQ(xlsx::color_attrs(Color::from_theme(11, 400)), "theme=\"11\" tint=\"0.4\"");
}

}  // namespace
}  // namespace tabryn
