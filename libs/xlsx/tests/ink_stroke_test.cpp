/*
 * Tests the writer and reader of ink strokes in drawing parts. An Ink shape carries its pen number
 * in the red byte of fill, its stroke colour in line, and its points as text. write_ink_stroke
 * turns that shape into a custom-geometry xdr:sp element, and read_ink_stroke accepts only that
 * form back, checked against the anchor it is given. stroke and box build the shapes, and
 * file_stroke builds the written XML with one piece swapped for each reader case.
 */
#include <gtest/gtest.h>

#include <string>

#include "tabryn/model/color.h"
#include "tabryn/xlsx/drawing_part.h"
#include "tabryn/xlsx/xml_tree.h"

namespace tabryn {
namespace {

// On a parse failure the test is marked failed, but an empty element is still returned so the case
// can go on to the reader.
XmlElement parse(std::string_view text) {
  auto root = xml::parse_document(text);
  EXPECT_TRUE(root.has_value()) << text;
  return root ? std::move(*root) : XmlElement{};
}

// The default box is 40 by 20 points at cell {1,1}. Its dx of 3 never shows in the written output,
// whose a:off stays at 0,0.
Anchor box(float w = 40, float h = 20) {
  Anchor a;
  a.cell = {1, 1};
  a.dx = 3;
  a.width = w;
  a.height = h;
  return a;
}

// The pen rides in the red byte of fill: pen 12 gives 0x0C0000. The points are "x,y" pairs split
// by ';'.
Shape stroke(uint32_t pen, std::string points, Color color = Color::from_rgb(0x336699)) {
  Shape s;
  s.kind = ShapeKind::Ink;
  s.anchor = box();
  s.fill = Color::from_rgb(pen << 16);
  s.line = color;
  s.text = std::move(points);
  s.format = ShapeFormat{};
  return s;
}

// A stroke element in the written form with parts replaced by the case.
std::string file_stroke(std::string_view xfrm_attrs = "", std::string_view ext = "cx=\"381000\" cy=\"190500\"",
                        std::string_view ln = "w=\"76200\" cap=\"flat\"", std::string_view alpha = "",
                        std::string_view path = "<a:moveTo><a:pt x=\"0\" y=\"0\"/></a:moveTo>"
                                                "<a:lnTo><a:pt x=\"190500\" y=\"95250\"/></a:lnTo>") {
  // The default arguments give the stroke the reader accepts, and every reader case starts from
  // it.
  return std::string("<xdr:sp xmlns:xdr=\"x\" xmlns:a=\"a\" macro=\"\" textlink=\"\"><xdr:nvSpPr>"
                     "<xdr:cNvPr id=\"2\" name=\"Ink 2\"/><xdr:cNvSpPr/></xdr:nvSpPr><xdr:spPr><a:xfrm") +
         std::string(xfrm_attrs) + "><a:off x=\"0\" y=\"0\"/><a:ext " + std::string(ext) +
         "/></a:xfrm><a:custGeom><a:avLst/><a:gdLst/><a:ahLst/><a:cxnLst/><a:pathLst><a:path w=\"381000\" "
         "h=\"190500\" fill=\"none\">" +
         std::string(path) + "</a:path></a:pathLst></a:custGeom><a:noFill/><a:ln " + std::string(ln) +
         "><a:solidFill><a:srgbClr val=\"112233\">" + std::string(alpha) +
         "</a:srgbClr></a:solidFill><a:miter/></a:ln></xdr:spPr></xdr:sp>";
}

TEST(InkStroke, WritesPathFormWithHighlighterOpacity) {
  const Theme theme = Theme::make_default();
  // Pen 12 is written as 12 × 9525 = 114300 EMU with alpha 45000. Each coordinate is scaled by
  // 9525: 10.5 becomes 100012.5 and is written rounded to 100013, and the point (40,20) fills the
  // 381000 × 190500 ext.
  const auto wide = drawing::write_ink_stroke(stroke(12, "0,0;10.5,4;40,20"), 6, theme);
  ASSERT_TRUE(wide);
  EXPECT_EQ(*wide,
            "<xdr:sp macro=\"\" textlink=\"\"><xdr:nvSpPr><xdr:cNvPr id=\"6\" name=\"Ink 6\"/><xdr:cNvSpPr/>"
            "</xdr:nvSpPr><xdr:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"381000\" cy=\"190500\"/></a:xfrm>"
            "<a:custGeom><a:avLst/><a:gdLst/><a:ahLst/><a:cxnLst/><a:pathLst><a:path w=\"381000\" h=\"190500\" "
            "fill=\"none\"><a:moveTo><a:pt x=\"0\" y=\"0\"/></a:moveTo><a:lnTo><a:pt x=\"100013\" y=\"38100\"/>"
            "</a:lnTo><a:lnTo><a:pt x=\"381000\" y=\"190500\"/></a:lnTo></a:path></a:pathLst></a:custGeom>"
            "<a:noFill/><a:ln w=\"114300\" cap=\"flat\"><a:solidFill><a:srgbClr val=\"336699\">"
            "<a:alpha val=\"45000\"/></a:srgbClr></a:solidFill><a:miter/></a:ln></xdr:spPr></xdr:sp>");
  // Pen 8 is written as 76200 EMU with no alpha element. It is the widest pen written without
  // highlighter opacity.
  const auto narrow = drawing::write_ink_stroke(stroke(8, "0,0;1,1"), 7, theme);
  ASSERT_TRUE(narrow);
  EXPECT_NE(narrow->find("<a:ln w=\"76200\" cap=\"flat\">"), std::string::npos);
  EXPECT_EQ(narrow->find("alpha"), std::string::npos);
}

TEST(InkStroke, WriterRefusals) {
  struct Case {
    std::string_view what;
    Shape shape;
  };
  // Each edited case starts from a valid two-point stroke and changes one field, so each refusal
  // comes from that field alone.
  auto with = [](auto edit) {
    Shape s = stroke(4, "0,0;1,1");
    edit(s);
    return s;
  };
  const Case cases[] = {
      {"trailing semicolon", stroke(4, "0,0;1,1;")},
      {"one point", stroke(4, "1,1")},
      {"point without comma", stroke(4, "0,0;5")},
      {"spaces", stroke(4, "0,0; 1,1")},
      {"not finite", stroke(4, "0,0;inf,1")},
      {"beyond range", stroke(4, "0,0;10000001,1")},
      {"pen above 40", stroke(41, "0,0;1,1")},
      {"auto pen colour", stroke(4, "0,0;1,1", Color::automatic())},
      {"not ink", with([](Shape& s) { s.kind = ShapeKind::Rectangle; })},
      {"no line", with([](Shape& s) { s.format->no_line = true; })},
      {"zero width", with([](Shape& s) { s.anchor.width = 0; })},
      {"huge height", with([](Shape& s) { s.anchor.height = 2e7f; })},
      {"offset not finite", with([](Shape& s) { s.anchor.dy = std::numeric_limits<float>::infinity(); })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(drawing::write_ink_stroke(c.shape, 2, Theme::make_default()));
  }
  // "0,0" followed by 20000 copies of ";1,1" makes 20001 points, which is refused. Dropping the
  // last four characters leaves 20000 points, which is accepted.
  std::string many = "0,0";
  for (int i = 1; i < 20001; ++i) many += ";1,1";
  EXPECT_FALSE(drawing::write_ink_stroke(stroke(4, many), 2, Theme::make_default()));
  many.resize(many.size() - 4);
  EXPECT_TRUE(drawing::write_ink_stroke(stroke(4, many), 2, Theme::make_default()));
}

TEST(InkStroke, PenWidthDefaults) {
  struct Case {
    Color fill;
    std::string_view ln;
  };
  // A fill that is not an RGB colour is written as pen 2 (19050 EMU). An RGB fill with red byte 0
  // is written as pen 1 (9525 EMU). Red 0x28 is pen 40 (381000 EMU).
  const Case cases[] = {
      {Color::automatic(), "<a:ln w=\"19050\" cap=\"flat\">"},
      {Color::from_theme(4, 0), "<a:ln w=\"19050\" cap=\"flat\">"},
      {Color::from_rgb(0x00FFFF), "<a:ln w=\"9525\" cap=\"flat\">"},
      {Color::from_rgb(0x280000), "<a:ln w=\"381000\" cap=\"flat\">"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ln);
    Shape s = stroke(1, "0,0;1,1");
    s.fill = c.fill;
    const auto text = drawing::write_ink_stroke(s, 2, Theme::make_default());
    ASSERT_TRUE(text);
    EXPECT_NE(text->find(c.ln), std::string::npos);
  }
}

TEST(InkStroke, WrittenStrokesReadBack) {
  const Theme theme = Theme::make_default();
  // These pens span the step between 8 and 9, where the alpha starts, and the top pen, 40.
  for (uint32_t pen : {1u, 8u, 9u, 12u, 40u}) {
    SCOPED_TRACE(pen);
    Shape s = stroke(pen, "0,0;0.5,2;40,20", Color::from_theme(4, 0));
    const auto text = drawing::write_ink_stroke(s, 2, theme);
    ASSERT_TRUE(text);
    const auto back = drawing::read_ink_stroke(parse(*text), s.anchor);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->kind, ShapeKind::Ink);
    EXPECT_EQ(back->fill, Color::from_rgb(pen << 16));
    // A theme line colour is resolved against the theme on write, so it comes back as a plain RGB
    // colour.
    EXPECT_EQ(back->line, Color::from_rgb(theme.colors[4]));
    // 0.5 is 4,762.5 EMU, written as 4,763: coordinates come back at whole EMU.
    EXPECT_EQ(back->text, "0,0;0.5000525,2;40,20");
    EXPECT_EQ(back->anchor, s.anchor);
  }
}

TEST(InkStroke, ReaderRefusesEveryOtherForm) {
  // The default stroke is pen 8, from (0,0) to (190500,95250) EMU, which reads back as the points
  // 20,10 in the 40 × 20 box.
  const std::string ok = file_stroke();
  ASSERT_TRUE(drawing::read_ink_stroke(parse(ok), box()));
  EXPECT_EQ(drawing::read_ink_stroke(parse(ok), box())->text, "0,0;20,10");
  // Only the first occurrence of from is replaced.
  auto replaced = [&](std::string_view from, std::string_view to) {
    std::string s = ok;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  struct Case {
    std::string_view what;
    std::string xml;
    Anchor anchor;
    bool ink;
  };
  // Pens up to 8 must carry no alpha or alpha 100000, and pens above 8 need alpha 45000. The width
  // must be a whole number of pens up to 40 (390525 is 41 × 9525), with a flat cap. An ext of
  // 381009 EMU is 40.000945 points, within 0.001 of the 40-point anchor; 381010 is 40.00105 points
  // and is refused.
  const Case cases[] = {
      {"pen 10 without alpha", file_stroke("", "cx=\"381000\" cy=\"190500\"", "w=\"95250\" cap=\"flat\""), box(),
       false},
      {"narrow pen with full alpha", file_stroke("", "cx=\"381000\" cy=\"190500\"", "w=\"76200\" cap=\"flat\"",
                                                 "<a:alpha val=\"100000\"/>"),
       box(), true},
      {"narrow pen with highlighter alpha",
       file_stroke("", "cx=\"381000\" cy=\"190500\"", "w=\"76200\" cap=\"flat\"", "<a:alpha val=\"45000\"/>"), box(),
       false},
      {"wide pen with alpha", file_stroke("", "cx=\"381000\" cy=\"190500\"", "w=\"95250\" cap=\"flat\"",
                                          "<a:alpha val=\"45000\"/>"),
       box(), true},
      {"cap round", file_stroke("", "cx=\"381000\" cy=\"190500\"", "w=\"76200\" cap=\"rnd\""), box(), false},
      {"cap missing", file_stroke("", "cx=\"381000\" cy=\"190500\"", "w=\"76200\""), box(), false},
      {"rotation", file_stroke(" rot=\"5400000\""), box(), false},
      {"width not a pen multiple", file_stroke("", "cx=\"381000\" cy=\"190500\"", "w=\"76201\" cap=\"flat\""), box(),
       false},
      {"pen 41", file_stroke("", "cx=\"381000\" cy=\"190500\"", "w=\"390525\" cap=\"flat\"",
                             "<a:alpha val=\"45000\"/>"),
       box(), false},
      {"ext within 0.001", file_stroke("", "cx=\"381009\" cy=\"190500\""), box(), true},
      {"ext off by more than 0.001", file_stroke("", "cx=\"381010\" cy=\"190500\""), box(), false},
      {"anchor of zero height", ok, box(40, 0), false},
      {"one point", file_stroke("", "cx=\"381000\" cy=\"190500\"", "w=\"76200\" cap=\"flat\"", "",
                                "<a:moveTo><a:pt x=\"0\" y=\"0\"/></a:moveTo>"),
       box(), false},
      {"lnTo first", file_stroke("", "cx=\"381000\" cy=\"190500\"", "w=\"76200\" cap=\"flat\"", "",
                                 "<a:lnTo><a:pt x=\"0\" y=\"0\"/></a:lnTo><a:lnTo><a:pt x=\"1\" y=\"1\"/></a:lnTo>"),
       box(), false},
      {"curve", file_stroke("", "cx=\"381000\" cy=\"190500\"", "w=\"76200\" cap=\"flat\"", "",
                            "<a:moveTo><a:pt x=\"0\" y=\"0\"/></a:moveTo><a:cubicBezTo><a:pt x=\"1\" y=\"1\"/>"
                            "</a:cubicBezTo>"),
       box(), false},
      {"text box", replaced("<xdr:cNvSpPr/>", "<xdr:cNvSpPr txBox=\"1\"/>"), box(), false},
      {"macro set", replaced("macro=\"\"", "macro=\"Run\""), box(), false},
      {"fill solid", replaced("fill=\"none\"", "fill=\"norm\""), box(), false},
      {"stroke false", replaced("fill=\"none\"", "fill=\"none\" stroke=\"0\""), box(), false},
      {"stroke true", replaced("fill=\"none\"", "fill=\"none\" stroke=\"1\" extrusionOk=\"0\""), box(), true},
      {"rect allowed", replaced("<a:avLst/>", "<a:avLst/><a:rect l=\"0\" t=\"0\" r=\"r\" b=\"b\"/>"), box(), true},
      {"guide list not empty", replaced("<a:gdLst/>", "<a:gdLst><a:gd name=\"x\"/></a:gdLst>"), box(), false},
      {"two noFill", replaced("<a:noFill/>", "<a:noFill/><a:noFill/>"), box(), false},
      {"extra child", replaced("<a:noFill/>", "<a:noFill/><a:effectLst/>"), box(), false},
      {"compound line", replaced("cap=\"flat\"", "cap=\"flat\" cmpd=\"dbl\""), box(), false},
      {"scheme colour", replaced("<a:srgbClr val=\"112233\"></a:srgbClr>", "<a:schemeClr val=\"accent1\"/>"), box(),
       false},
      {"bad colour", replaced("val=\"112233\"", "val=\"nope\""), box(), false},
  };
  // Each case checks only whether a shape comes back.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(drawing::read_ink_stroke(parse(c.xml), c.anchor).has_value(), c.ink);
  }
}

TEST(InkStroke, PointLimitOnReading) {
  auto path_of = [](size_t points) {
    std::string p = "<a:moveTo><a:pt x=\"0\" y=\"0\"/></a:moveTo>";
    for (size_t i = 1; i < points; ++i) p += "<a:lnTo><a:pt x=\"9525\" y=\"9525\"/></a:lnTo>";
    return p;
  };
  // Reading has the same 20000-point limit as writing. Here n counts the moveTo point plus n-1
  // lnTo points.
  for (size_t n : {size_t(20000), size_t(20001)}) {
    SCOPED_TRACE(n);
    const std::string xml =
        file_stroke("", "cx=\"381000\" cy=\"190500\"", "w=\"76200\" cap=\"flat\"", "", path_of(n));
    EXPECT_EQ(drawing::read_ink_stroke(parse(xml), box()).has_value(), n == 20000);
  }
}

}  // namespace
}  // namespace tabryn
