/*
 * Round-trips the theme part. The default Theme is written to exact text and read back equal, and
 * a customised theme keeps its edits through write and read. Reading a hand-written theme shows
 * which colour forms are accepted, and that anything unreadable keeps the default value. read_text
 * parses the XML and hands the root element to theme::read.
 */
#include "tabryn/xlsx/theme_part.h"

#include <gtest/gtest.h>

#include "tabryn/xlsx/xml_tree.h"

namespace tabryn {
namespace {

// A parse failure is recorded as a test failure and yields a default-constructed Theme, so later
// comparisons still run.
Theme read_text(std::string_view xml) {
  auto root = xml::parse_document(xml);
  EXPECT_TRUE(root.has_value());
  return root ? theme::read(*root) : Theme{};
}

TEST(ThemePart, DefaultThemeWritesAndReadsBack) {
  const std::string xml = theme::write(Theme::make_default());
  EXPECT_TRUE(xml.starts_with(
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" name=\"Weft\"><a:themeElements>"
      "<a:clrScheme name=\"Weft\"><a:dk1><a:srgbClr val=\"000000\"/></a:dk1><a:lt1><a:srgbClr val=\"FFFFFF\"/></a:lt1>"
      "<a:dk2><a:srgbClr val=\"0E2841\"/></a:dk2><a:lt2><a:srgbClr val=\"E8E8E8\"/></a:lt2>"
      "<a:accent1><a:srgbClr val=\"156082\"/></a:accent1>"));
  EXPECT_NE(xml.find("<a:folHlink><a:srgbClr val=\"96607D\"/></a:folHlink></a:clrScheme>"
                     "<a:fontScheme name=\"Weft\"><a:majorFont><a:latin typeface=\"Calibri\"/><a:ea typeface=\"\"/>"
                     "<a:cs typeface=\"\"/></a:majorFont>"),
            std::string::npos);
  EXPECT_TRUE(xml.ends_with(
      "<a:ln w=\"19050\" cap=\"flat\" cmpd=\"sng\" algn=\"ctr\"><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
      "<a:prstDash val=\"solid\"/></a:ln></a:lnStyleLst><a:effectStyleLst><a:effectStyle><a:effectLst/></a:effectStyle>"
      "<a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst/></a:effectStyle></a:effectStyleLst>"
      "<a:bgFillStyleLst><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill><a:solidFill><a:schemeClr val=\"phClr\"/>"
      "</a:solidFill><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill></a:bgFillStyleLst></a:fmtScheme>"
      "</a:themeElements><a:objectDefaults/><a:extraClrSchemeLst/></a:theme>"));
  EXPECT_EQ(read_text(xml), Theme::make_default());

  Theme custom = Theme::make_default();
  // The name is written, with & escaped, on the theme, the colour scheme and the font scheme,
  // while the format scheme keeps the fixed name Weft.
  custom.name = "R&D";
  custom.colors[5] = 0x4472C4;
  custom.minor_font = "Aptos";
  const std::string written = theme::write(custom);
  EXPECT_NE(written.find("name=\"R&amp;D\"><a:themeElements><a:clrScheme name=\"R&amp;D\">"), std::string::npos);
  EXPECT_NE(written.find("<a:fontScheme name=\"R&amp;D\">"), std::string::npos);
  EXPECT_NE(written.find("<a:fmtScheme name=\"Weft\">"), std::string::npos);
  EXPECT_EQ(read_text(written), custom);

  // An empty name writes exactly the default text, so it falls back to Weft.
  Theme unnamed = Theme::make_default();
  unnamed.name.clear();
  EXPECT_EQ(theme::write(unnamed), xml);
}

TEST(ThemePart, ReadingLeavesDefaultsForWhatItCannotRead) {
  // Colour slots are matched by element name, so their order does not matter. The elements also
  // read under a namespace URI other than DrawingML's.
  const Theme read = read_text(
      "<a:theme xmlns:a=\"urn:a\"><a:themeElements><a:clrScheme name=\"x\">"
      "<a:dk1><a:sysClr val=\"windowText\" lastClr=\"111111\"/></a:dk1>"
      "<a:lt1><a:srgbClr val=\" +0a0B0c \"/></a:lt1>"
      "<a:dk2><a:sysClr val=\"windowText\"/></a:dk2>"
      "<a:lt2><a:sysClr val=\"window\"/></a:lt2>"
      "<a:accent4><a:sysClr val=\"menu\"/></a:accent4>"
      "<a:accent1><a:srgbClr val=\"4472c4\"/></a:accent1>"
      "<a:accent2><a:srgbClr val=\"zz0000\"/><a:sysClr val=\"window\"/></a:accent2>"
      "<a:accent3><a:schemeClr val=\"bg1\"/></a:accent3>"
      "<a:hlink><a:srgbClr val=\"1FF00FF00\"/></a:hlink>"
      "</a:clrScheme><a:fontScheme><a:majorFont><a:latin typeface=\"Aptos\"/></a:majorFont>"
      "<a:minorFont><a:latin typeface=\"\"/></a:minorFont></a:fontScheme></a:themeElements></a:theme>");
  // Slot indexes put each light colour before its dark one: 0 is lt1, 1 dk1, 2 lt2, 3 dk2, 4
  // accent1. A sysClr takes its lastClr, or else 000000 for windowText and FFFFFF for window. An
  // srgbClr may carry spaces, a plus sign and either letter case. The menu sysClr, the schemeClr,
  // the nine-digit hex and the bad hex before a sysClr all leave their defaults, as does the empty
  // minor typeface.
  Theme want = Theme::make_default();
  want.colors[1] = 0x111111;
  want.colors[0] = 0x0A0B0C;
  want.colors[3] = 0x000000;
  want.colors[2] = 0xFFFFFF;
  want.colors[4] = 0x4472C4;
  want.major_font = "Aptos";
  EXPECT_EQ(read, want);
  // Colours are written back as upper-case hex.
  EXPECT_NE(theme::write(read).find("<a:accent1><a:srgbClr val=\"4472C4\"/>"), std::string::npos);

  // A root with only a name reads that name, with defaults for the rest.
  const Theme bare = read_text("<theme name=\"Only a name\"/>");
  Theme named = Theme::make_default();
  named.name = "Only a name";
  EXPECT_EQ(bare, named);
}

}  // namespace
}  // namespace tabryn
