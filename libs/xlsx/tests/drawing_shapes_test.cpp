/*
 * Tests both directions of shape handling in the drawing part. drawing::read_shape turns a parsed
 * shape element plus an anchor into a Shape. drawing::write_shape turns a Shape back into shape
 * XML, using a theme to resolve theme colours. The helpers build inputs: sp wraps inner XML in a
 * shape tag that declares both drawing namespaces, parse turns text into an XmlElement, and box
 * gives a fixed anchor that read_shape is expected to copy through. Writer tests compare exact
 * strings or look for fragments, and the last test feeds writer output back into the reader.
 */
#include <gtest/gtest.h>

#include "tabryn/model/color.h"
#include "tabryn/xlsx/drawing_part.h"
#include "tabryn/xlsx/xml_tree.h"

namespace tabryn {
namespace {

// Namespace declarations spliced into the opening tag by sp, so prefixed names such as a:prstGeom
// parse without an enclosing document.
constexpr std::string_view kNs =
    " xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\""
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"";

// A parse failure is recorded as a non-fatal test failure that shows the text, and a default
// XmlElement is returned so the calling test keeps running.
XmlElement parse(std::string_view text) {
  auto root = xml::parse_document(text);
  EXPECT_TRUE(root.has_value()) << text;
  return root ? std::move(*root) : XmlElement{};
}

// A shape element from its inner XML, with the drawing namespaces declared.
XmlElement sp(std::string_view inner, std::string_view tag = "xdr:sp") {
  // Builds "<tag" + namespaces + ">" + inner + "</tag>"; the tag is a parameter because connectors
  // use xdr:cxnSp rather than xdr:sp.
  return parse(std::string("<") + std::string(tag) + std::string(kNs) + ">" + std::string(inner) + "</" +
               std::string(tag) + ">");
}

std::string fmt_rgb(uint32_t rgb) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Emits exactly six upper-case hex digits from the low 24 bits, high nibble first, shifting by
  // 20, 16, ..., 0. For example, 0xABCDEF gives "ABCDEF" and 0x0000FF gives "0000FF" with its
  // leading zeros kept.
  for (int shift = 20; shift >= 0; shift -= 4) out += kHex[(rgb >> shift) & 0xF];
  return out;
}

// Anchor handed to read_shape; checks compare the read-back anchor with box() to show that it is
// copied, not derived from the XML.
Anchor box(float w = 100, float h = 50) {
  Anchor a;
  a.cell = {2, 1};
  a.width = w;
  a.height = h;
  return a;
}

TEST(DrawingShapes, KindsFromPresetsAndArrowEnds) {
  struct Case {
    std::string_view inner;
    std::string_view tag;
    ShapeKind kind;
  };
  // No preset and an unknown preset both read as Rectangle, and a line preset becomes Arrow only
  // through an arrow end. A txBox of "1" or "on" wins over the preset, while "0" leaves the preset
  // in charge.
  const Case cases[] = {
      {"<xdr:spPr/>", "xdr:sp", ShapeKind::Rectangle},
      {"<xdr:spPr><a:prstGeom prst=\"roundRect\"/></xdr:spPr>", "xdr:sp", ShapeKind::RoundedRectangle},
      {"<xdr:spPr><a:prstGeom prst=\"ellipse\"/></xdr:spPr>", "xdr:sp", ShapeKind::Ellipse},
      {"<xdr:spPr><a:prstGeom prst=\"triangle\"/></xdr:spPr>", "xdr:sp", ShapeKind::Triangle},
      {"<xdr:spPr><a:prstGeom prst=\"rightArrow\"/></xdr:spPr>", "xdr:sp", ShapeKind::Arrow},
      {"<xdr:spPr><a:prstGeom prst=\"star5\"/></xdr:spPr>", "xdr:sp", ShapeKind::Rectangle},
      {"<xdr:spPr><a:prstGeom prst=\"line\"/></xdr:spPr>", "xdr:sp", ShapeKind::Line},
      {"<xdr:spPr><a:prstGeom prst=\"line\"/><a:ln><a:headEnd type=\"arrow\"/></a:ln></xdr:spPr>", "xdr:sp",
       ShapeKind::Arrow},
      // The tail end decides when present, even when it says "none".
      {"<xdr:spPr><a:prstGeom prst=\"straightConnector1\"/><a:ln><a:tailEnd type=\"none\"/>"
       "<a:headEnd type=\"triangle\"/></a:ln></xdr:spPr>",
       "xdr:cxnSp", ShapeKind::Line},
      {"<xdr:spPr><a:prstGeom prst=\"line\"/><a:ln><a:tailEnd/></a:ln></xdr:spPr>", "xdr:sp", ShapeKind::Line},
      {"<xdr:nvSpPr><xdr:cNvSpPr txBox=\"1\"/></xdr:nvSpPr><xdr:spPr><a:prstGeom prst=\"ellipse\"/></xdr:spPr>",
       "xdr:sp", ShapeKind::TextBox},
      {"<xdr:nvSpPr><xdr:cNvSpPr txBox=\"on\"/></xdr:nvSpPr><xdr:spPr/>", "xdr:sp", ShapeKind::TextBox},
      {"<xdr:nvSpPr><xdr:cNvSpPr txBox=\"0\"/></xdr:nvSpPr><xdr:spPr/>", "xdr:sp", ShapeKind::Rectangle},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inner);
    EXPECT_EQ(drawing::read_shape(sp(c.inner, c.tag), box()).kind, c.kind);
  }
}

TEST(DrawingShapes, ReadsColoursTextAndFirstRunFormat) {
  // Two paragraphs: the first holds an unformatted run, then a formatted run with two a:t
  // children, then a trailing a:br.
  const Shape s = drawing::read_shape(
      sp("<xdr:spPr><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>"
         "<a:ln><a:solidFill><a:schemeClr val=\"accent2\"/></a:solidFill><a:noFill/></a:ln></xdr:spPr>"
         "<xdr:txBody><a:bodyPr anchor=\"ctr\"/><a:p><a:pPr algn=\"r\"/><a:r><a:t>Hi </a:t></a:r>"
         "<a:r><a:rPr sz=\" 1100 \" b=\"1\" i=\"true\"><a:ln w=\"25400\"><a:solidFill><a:srgbClr val=\"00FF00\"/>"
         "</a:solidFill></a:ln><a:solidFill><a:srgbClr val=\"0000FF\"/></a:solidFill><a:latin typeface=\"Arial\"/>"
         "</a:rPr><a:t>there</a:t><a:t>ignored</a:t></a:r><a:br/></a:p>"
         "<a:p><a:pPr algn=\"ctr\"/><a:r><a:rPr sz=\"9000\"/><a:t>second</a:t></a:r></a:p></xdr:txBody>"),
      box());
  EXPECT_EQ(s.kind, ShapeKind::Rectangle);
  EXPECT_EQ(s.fill, Color::from_rgb(0xFF0000));
  // The scheme colour accent2 is expected to map to theme index 5.
  EXPECT_EQ(s.line, Color::from_theme(5, 0));
  // Runs in a paragraph are joined and only the first a:t of a run counts. The trailing a:br adds
  // no line, and paragraphs are separated by "\n".
  EXPECT_EQ(s.text, "Hi there\nsecond");
  EXPECT_EQ(s.anchor, box());
  // Format comes from the first run that has an rPr, here the second run, so the second
  // paragraph's sz of 9000 does not apply.
  ASSERT_TRUE(s.format);
  const ShapeFormat& f = *s.format;
  // The a:noFill inside the outline sets no_line even though the same a:ln also supplied the line
  // colour checked above.
  EXPECT_TRUE(f.no_line);
  // sz is in hundredths of a point and may carry surrounding spaces: " 1100 " gives 11.
  EXPECT_EQ(f.font_size, 11.0f);
  EXPECT_TRUE(f.bold);
  EXPECT_TRUE(f.italic);
  EXPECT_EQ(f.font, "Arial");
  EXPECT_EQ(f.text_color, Color::from_rgb(0x0000FF));
  ASSERT_TRUE(f.text_outline);
  EXPECT_EQ(f.text_outline->first, Color::from_rgb(0x00FF00));
  // The run outline width of 25400 becomes 2.0, that is 12700 per point.
  EXPECT_EQ(f.text_outline->second, 2.0f);
  // Alignment comes from the first paragraph's pPr, so the second paragraph's algn of ctr is
  // ignored; the anchor comes from bodyPr.
  EXPECT_EQ(f.align, ShapeTextAlign::Right);
  EXPECT_EQ(f.anchor, ShapeTextAnchor::Middle);
}

TEST(DrawingShapes, RunFormatEdges) {
  struct Case {
    std::string_view r_pr;
    std::optional<float> size;
    std::optional<std::string> font;
    std::optional<float> outline;
  };
  // sz 10 is 0.1 point and is raised to 1; sz 900000 is 9000 points and is capped at 4000; a
  // non-numeric size is dropped. A theme font reference such as +mn-lt, or an empty typeface,
  // gives no font, and entities in a typeface are unescaped. An outline without w defaults to
  // 0.75, a huge w is capped at 100, and an outline coloured by prstClr drops the whole outline.
  const Case cases[] = {
      {"<a:rPr sz=\"1100\"/>", 11.0f, std::nullopt, std::nullopt},
      {"<a:rPr sz=\"10\"/>", 1.0f, std::nullopt, std::nullopt},
      {"<a:rPr sz=\"900000\"/>", 4000.0f, std::nullopt, std::nullopt},
      {"<a:rPr sz=\"big\"/>", std::nullopt, std::nullopt, std::nullopt},
      {"<a:rPr><a:latin typeface=\"+mn-lt\"/></a:rPr>", std::nullopt, std::nullopt, std::nullopt},
      {"<a:rPr><a:latin typeface=\"\"/></a:rPr>", std::nullopt, std::nullopt, std::nullopt},
      {"<a:rPr><a:latin typeface=\"Say &quot;Hi&quot;\"/></a:rPr>", std::nullopt, "Say \"Hi\"", std::nullopt},
      {"<a:rPr><a:ln><a:solidFill><a:srgbClr val=\"112233\"/></a:solidFill></a:ln></a:rPr>", std::nullopt,
       std::nullopt, 0.75f},
      {"<a:rPr><a:ln w=\"99999999\"><a:solidFill><a:srgbClr val=\"112233\"/></a:solidFill></a:ln></a:rPr>",
       std::nullopt, std::nullopt, 100.0f},
      {"<a:rPr><a:ln w=\"12700\"><a:solidFill><a:prstClr val=\"red\"/></a:solidFill></a:ln></a:rPr>", std::nullopt,
       std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.r_pr);
    // The first run has no rPr, so the case's rPr on the second run is the one that is read.
    const Shape s = drawing::read_shape(
        sp("<xdr:spPr/><xdr:txBody><a:p><a:r><a:t>x</a:t></a:r><a:r>" + std::string(c.r_pr) + "<a:t>y</a:t></a:r>"
           "</a:p></xdr:txBody>"),
        box());
    ASSERT_TRUE(s.format);
    EXPECT_EQ(s.format->font_size, c.size);
    EXPECT_EQ(s.format->font, c.font);
    EXPECT_EQ(s.format->text_outline ? std::optional(s.format->text_outline->second) : std::nullopt, c.outline);
  }
}

TEST(DrawingShapes, WritesTemplateForTextBoxWithFormat) {
  Shape s;
  s.kind = ShapeKind::TextBox;
  s.anchor = box(10, 20);
  s.fill = Color::from_theme(4, 0);
  s.text = "a\n\nb";
  ShapeFormat f;
  f.font_size = 0.5f;
  f.bold = true;
  f.font = "Q\"uote";
  s.format = f;
  const Theme theme = Theme::make_default();
  // Theme index 4 is resolved to RGB text so the expected string follows whatever the default
  // theme holds.
  const std::string accent1 = fmt_rgb(theme.colors[4]);
  // TextBox writes txBox="1" and anchor="t", and the 10x20 anchor becomes 95250x190500 at 9525 per
  // unit. The theme fill is written as literal RGB, and font_size 0.5 is written as sz 100 because
  // of the 1-point floor. The quote in the font name is escaped, and the empty middle line of
  // "a\n\nb" becomes a paragraph holding only endParaRPr with the run format.
  EXPECT_EQ(drawing::write_shape(s, 7, 6, theme),
            "<xdr:sp macro=\"\" textlink=\"\"><xdr:nvSpPr><xdr:cNvPr id=\"7\" name=\"Shape 6\"/>"
            "<xdr:cNvSpPr txBox=\"1\"/></xdr:nvSpPr><xdr:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
            "<a:ext cx=\"95250\" cy=\"190500\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>"
            "<a:solidFill><a:srgbClr val=\"" +
                accent1 +
                "\"/></a:solidFill></xdr:spPr><xdr:txBody><a:bodyPr wrap=\"square\" rtlCol=\"0\" anchor=\"t\"/>"
                "<a:lstStyle/><a:p><a:r><a:rPr lang=\"en-US\" sz=\"100\" b=\"1\"><a:latin typeface=\"Q&quot;uote\"/>"
                "</a:rPr><a:t>a</a:t></a:r></a:p><a:p><a:endParaRPr lang=\"en-US\" sz=\"100\" b=\"1\"/></a:p>"
                "<a:p><a:r><a:rPr lang=\"en-US\" sz=\"100\" b=\"1\"><a:latin typeface=\"Q&quot;uote\"/></a:rPr>"
                "<a:t>b</a:t></a:r></a:p></xdr:txBody></xdr:sp>");
}

TEST(DrawingShapes, OutlinesAndSizes) {
  struct Case {
    ShapeKind kind;
    Color line;
    bool no_line;
    std::optional<float> size;
    std::string_view want;     // must appear
    std::string_view refused;  // must not appear (empty: no check)
  };
  // An Arrow is written as a line preset with a triangle tail end, and automatic colour is written
  // as 000000 at width 9525. A Line with automatic colour and no_line unset writes no a:ln at all,
  // while no_line writes noFill and hides the colour. Other shapes get no tail end. Size 5000 is
  // capped to sz 400000, and with no anchor in the format no anchor attribute is written. Icon and
  // Ink are written as plain rectangles.
  const Case cases[] = {
      {ShapeKind::Arrow, Color::automatic(), false, std::nullopt,
       "<a:prstGeom prst=\"line\"><a:avLst/></a:prstGeom><a:ln w=\"9525\"><a:solidFill><a:srgbClr val=\"000000\"/>"
       "</a:solidFill><a:tailEnd type=\"triangle\"/></a:ln>",
       ""},
      {ShapeKind::Line, Color::automatic(), false, std::nullopt, "prst=\"line\"", "<a:ln"},
      {ShapeKind::Line, Color::from_rgb(0xABCDEF), true, std::nullopt, "<a:ln><a:noFill/></a:ln>", "ABCDEF"},
      {ShapeKind::Ellipse, Color::from_rgb(0xABCDEF), false, std::nullopt,
       "<a:ln w=\"9525\"><a:solidFill><a:srgbClr val=\"ABCDEF\"/></a:solidFill></a:ln>", "tailEnd"},
      {ShapeKind::Rectangle, Color::automatic(), false, 5000.0f, " sz=\"400000\"", "anchor="},
      {ShapeKind::Icon, Color::automatic(), false, 11.0f, "prst=\"rect\"", ""},
      {ShapeKind::Ink, Color::automatic(), false, std::nullopt, "prst=\"rect\"", ""},
  };
  const Theme theme = Theme::make_default();
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.kind));
    Shape s;
    s.kind = c.kind;
    s.anchor = box();
    s.line = c.line;
    s.text = "t";
    ShapeFormat f;
    f.no_line = c.no_line;
    f.font_size = c.size;
    s.format = f;
    const std::string text = drawing::write_shape(s, 2, 1, theme);
    EXPECT_NE(text.find(c.want), std::string::npos) << text;
    // An empty refused string would match at position 0, so empty means no check.
    if (!c.refused.empty()) EXPECT_EQ(text.find(c.refused), std::string::npos) << text;
  }
}

TEST(DrawingShapes, WrittenShapesReadBack) {
  const Theme theme = Theme::make_default();
  // Ink is left out; Icon is included although it reads back as Rectangle, which the expectation
  // below adjusts for.
  const ShapeKind kinds[] = {ShapeKind::Rectangle, ShapeKind::RoundedRectangle, ShapeKind::Ellipse,
                             ShapeKind::Triangle,  ShapeKind::Line,             ShapeKind::Arrow,
                             ShapeKind::TextBox,   ShapeKind::Icon};
  for (ShapeKind kind : kinds) {
    SCOPED_TRACE(int(kind));
    Shape s;
    s.kind = kind;
    s.anchor = box();
    s.fill = Color::from_rgb(0x123456);
    s.line = Color::from_rgb(0x654321);
    // Text with XML special characters and a trailing newline must survive escaping and the split
    // into paragraphs.
    s.text = "one & <two>\nthree\n";
    ShapeFormat f;
    f.font_size = 12.5f;
    f.italic = true;
    f.font = "Cambria";
    f.text_color = Color::from_rgb(0x010203);
    f.text_outline = std::pair{Color::from_rgb(0x0A0B0C), 1.5f};
    f.align = ShapeTextAlign::Center;
    f.anchor = ShapeTextAnchor::Bottom;
    s.format = f;
    // Writer output is parsed and read with the same anchor, and must equal the input in every
    // field.
    const Shape back = drawing::read_shape(parse(drawing::write_shape(s, 2, 1, theme)), box());
    Shape want = s;
    if (kind == ShapeKind::Icon) want.kind = ShapeKind::Rectangle;
    EXPECT_EQ(back, want);
  }
}

}  // namespace
}  // namespace tabryn
