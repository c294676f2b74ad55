/*
 * Tests drawing::write, which emits a whole drawing part for a sheet from a list of DrawingObject
 * entries, each an object pointer plus a relationship id. It also tests the helpers. write_anchor
 * maps an Anchor to cell-based from/to markers using the sheet's column widths, row heights and
 * hidden rows. image_extension and image_content_type choose an image file type, and
 * emu_from_units converts sheet units to EMU. Expectations are exact strings or fragments that
 * must appear in the output.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tabryn/model/sheet.h"
#include "tabryn/xlsx/drawing_part.h"

namespace tabryn {
namespace {

// The declaration line, whose newline is the only one write is expected to emit.
constexpr std::string_view kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// Anchor at cell {row, col} with offsets and size; the default mode MoveAndSize writes no editAs
// attribute.
Anchor anchor_at(uint32_t row, uint32_t col, float dx, float dy, float w, float h,
                 AnchorMode mode = AnchorMode::MoveAndSize) {
  Anchor a;
  a.cell = {row, col};
  a.dx = dx;
  a.dy = dy;
  a.width = w;
  a.height = h;
  a.mode = mode;
  return a;
}

TEST(DrawingWriter, EmptyListWritesHeaderAndEnd) {
  const Sheet sheet = Sheet::make("S");
  const std::string text = drawing::write(sheet, Theme::make_default(), {});
  ASSERT_TRUE(text.ends_with("</xdr:wsDr>"));
  // The header length is pinned exactly, so any change to its namespaces or attributes fails here.
  EXPECT_EQ(text.size() - std::string_view("</xdr:wsDr>").size(), 353u);
  EXPECT_TRUE(text.starts_with(kDecl));
  // The only newline ends the declaration; the rest of the part is a single line.
  EXPECT_EQ(text.find('\n'), kDecl.size() - 1);
  EXPECT_EQ(text.find('\n', kDecl.size()), std::string::npos);
}

TEST(DrawingWriter, AnchorsFromSheetGeometry) {
  Sheet sheet = Sheet::make("S");  // columns 64 wide, rows 20 high
  sheet.cols[1].size = 100.0f;
  sheet.rows[3].hidden = true;
  struct Case {
    Anchor anchor;
    std::string_view want;
  };
  // One unit is 9525 EMU, so offsets 10 and 5 become 95250 and 47625. In the third case, width
  // 164.5 from column 0 spans column 0 (64) and column 1 (100), leaving 0.5 in column 2 for colOff
  // 4763. Height 30 from row 2 uses 20 there, skips hidden row 3, and leaves 10 in row 4 for
  // rowOff 95250. MoveOnly writes editAs="oneCell" and Absolute writes "absolute".
  const Case cases[] = {
      // Width 0: the "to" column is the one holding the left edge, with the matching offset.
      {anchor_at(0, 0, 10, 5, 0, 0),
       "<xdr:twoCellAnchor><xdr:from><xdr:col>0</xdr:col><xdr:colOff>95250</xdr:colOff><xdr:row>0</xdr:row>"
       "<xdr:rowOff>47625</xdr:rowOff></xdr:from><xdr:to><xdr:col>0</xdr:col><xdr:colOff>95250</xdr:colOff>"
       "<xdr:row>0</xdr:row><xdr:rowOff>47625</xdr:rowOff></xdr:to>"},
      // Negative sizes are taken as 0; the custom column width moves the far edge.
      {anchor_at(0, 1, 0, 0, -50, -1, AnchorMode::MoveOnly),
       "<xdr:twoCellAnchor editAs=\"oneCell\"><xdr:from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff>"
       "<xdr:row>0</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>1</xdr:col>"
       "<xdr:colOff>0</xdr:colOff><xdr:row>0</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to>"},
      {anchor_at(2, 0, 0, 0, 164.5, 30, AnchorMode::Absolute),
       "<xdr:twoCellAnchor editAs=\"absolute\"><xdr:from><xdr:col>0</xdr:col><xdr:colOff>0</xdr:colOff>"
       "<xdr:row>2</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>2</xdr:col>"
       "<xdr:colOff>4763</xdr:colOff><xdr:row>4</xdr:row><xdr:rowOff>95250</xdr:rowOff></xdr:to>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    // Opening and closing text come back separately so the caller can place the object between
    // them.
    const auto a = drawing::write_anchor(sheet, c.anchor);
    EXPECT_EQ(a.open, c.want);
    EXPECT_EQ(a.close, "</xdr:twoCellAnchor>");
  }
}

TEST(DrawingWriter, PictureChartShapeIdsAndNames) {
  Sheet sheet = Sheet::make("S");
  Image image;
  image.anchor = anchor_at(1, 1, 0, 0, 10, 10, AnchorMode::MoveOnly);
  image.alt = "say \"hi\" & <bye>";
  image.data = SharedBytes(std::vector<uint8_t>{1, 2, 3});
  Chart column;
  column.anchor = anchor_at(5, 1, 0, 0, 100, 50);
  Chart funnel = column;
  funnel.kind = ChartKind::Funnel;
  Chart waterfall = column;
  waterfall.kind = ChartKind::Waterfall;
  Shape shape;
  shape.anchor = anchor_at(1, 5, 0, 0, 30, 30);
  // The shape has no relationship, so its id is empty; the image and the charts refer to theirs.
  const std::vector<drawing::DrawingObject> objects = {
      {&image, "rId1"}, {&column, "rId2"}, {&funnel, "rId3"}, {&waterfall, "rId4"}, {&shape, ""}};
  const std::string text = drawing::write(sheet, Theme::make_default(), objects);
  // Ids start at 2 and count every object in list order, and the number in each name is one less
  // than the id. Alt text is escaped, and the 100x50 chart is 952500x476250 EMU. Funnel and
  // Waterfall charts sit in mc:AlternateContent choices that require different chartex namespaces,
  // with fallback text for readers that lack them.
  const std::string_view want[] = {
      "<xdr:cNvPr id=\"2\" name=\"Picture 1\" descr=\"say &quot;hi&quot; &amp; &lt;bye&gt;\"/>",
      "<a:blip r:embed=\"rId1\"/>",
      "<xdr:twoCellAnchor editAs=\"oneCell\">",
      "<xdr:cNvPr id=\"3\" name=\"Chart 2\"/><xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr><xdr:xfrm><a:off x=\"0\" "
      "y=\"0\"/><a:ext cx=\"952500\" cy=\"476250\"/></xdr:xfrm><a:graphic><a:graphicData "
      "uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><c:chart r:id=\"rId2\"/>",
      "<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"><mc:Choice "
      "xmlns:cx2=\"http://schemas.microsoft.com/office/drawing/2015/10/21/chartex\" Requires=\"cx2\">"
      "<xdr:graphicFrame macro=\"\"><xdr:nvGraphicFramePr><xdr:cNvPr id=\"4\" name=\"Chart 3\"/>",
      "<cx:chart xmlns:cx=\"http://schemas.microsoft.com/office/drawing/2014/chartex\" r:id=\"rId3\"/>",
      "<mc:Choice xmlns:cx1=\"http://schemas.microsoft.com/office/drawing/2015/9/8/chartex\" Requires=\"cx1\">"
      "<xdr:graphicFrame macro=\"\"><xdr:nvGraphicFramePr><xdr:cNvPr id=\"5\" name=\"Chart 4\"/>",
      "<a:t>This chart type can't be shown by this application.</a:t>",
      "<xdr:cNvPr id=\"6\" name=\"Shape 5\"/>",
      "<xdr:clientData/></xdr:twoCellAnchor></xdr:wsDr>",
  };
  for (std::string_view w : want) {
    SCOPED_TRACE(w);
    EXPECT_NE(text.find(w), std::string::npos) << text;
  }
  // Still no newline after the declaration, even with objects present.
  EXPECT_EQ(text.find('\n', kDecl.size()), std::string::npos);
}

TEST(DrawingWriter, InkStrokesBeforeOrdinaryShapes) {
  Sheet sheet = Sheet::make("S");
  Shape ink;
  ink.kind = ShapeKind::Ink;
  ink.anchor = anchor_at(0, 0, 0, 0, 10, 10);
  ink.fill = Color::from_rgb(3 << 16);
  ink.line = Color::from_rgb(0xFF0000);
  // Stroke text like 0,0;10,10 yields an ink object; the copy ending in ';' is expected to fall
  // back to an ordinary shape with no txBox flag.
  ink.text = "0,0;10,10";
  Shape broken = ink;
  broken.text = "0,0;10,10;";
  const std::vector<drawing::DrawingObject> objects = {{&ink, ""}, {&broken, ""}};
  const std::string text = drawing::write(sheet, Theme::make_default(), objects);
  EXPECT_NE(text.find("<xdr:cNvPr id=\"2\" name=\"Ink 2\"/>"), std::string::npos);
  EXPECT_NE(text.find("<xdr:cNvPr id=\"3\" name=\"Shape 2\"/><xdr:cNvSpPr/></xdr:nvSpPr><xdr:spPr><a:xfrm>"),
            std::string::npos);
}

TEST(DrawingWriter, ImageExtensionsAndContentTypes) {
  struct Case {
    std::string_view mime;
    std::vector<uint8_t> bytes;
    std::string_view ext;
    std::string_view type;
  };
  // MIME types match without regard to case, and image/jpg is read as jpeg. For any other or empty
  // MIME type the leading bytes decide, and prefixes too short to match, or unknown data, fall
  // back to png.
  const Case cases[] = {
      {"image/png", {}, "png", "image/png"},
      {"IMAGE/JPEG", {}, "jpeg", "image/jpeg"},
      {"image/jpg", {}, "jpeg", "image/jpeg"},
      {"image/gif", {}, "gif", "image/gif"},
      {"image/bmp", {}, "bmp", "image/bmp"},
      {"image/tiff", {}, "tiff", "image/tiff"},
      {"image/webp", {}, "webp", "image/webp"},
      {"image/x-emf", {}, "emf", "image/x-emf"},
      {"image/x-wmf", {}, "wmf", "image/x-wmf"},
      {"image/svg+xml", {}, "svg", "image/svg+xml"},
      {"application/octet-stream", {'G', 'I', 'F', '8', '9'}, "gif", "image/gif"},
      {"application/octet-stream", {0x89, 'P', 'N', 'G'}, "png", "image/png"},
      {"", {0xFF, 0xD8, 0xFF, 0xE0}, "jpeg", "image/jpeg"},
      {"", {0xFF, 0xD8}, "jpeg", "image/jpeg"},
      {"", {'G', 'I', 'F'}, "png", "image/png"},
      {"", {1, 2, 3, 4, 5}, "png", "image/png"},
      {"", {0xFF}, "png", "image/png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mime);
    const auto ext = drawing::image_extension(c.mime, c.bytes);
    EXPECT_EQ(ext, c.ext);
    EXPECT_EQ(drawing::image_content_type(ext), c.type);
  }
  // Extensions are compared case-sensitively, so "JPEG" is unknown and falls back to image/png.
  EXPECT_EQ(drawing::image_content_type("JPEG"), "image/png");
}

TEST(DrawingWriter, EmuConversionRoundsAndSaturates) {
  // Half a unit is 4762.5 EMU and rounds away from zero to 4763 on either sign. NaN gives 0, and
  // an out-of-range value saturates at INT64_MAX rather than overflowing.
  EXPECT_EQ(drawing::emu_from_units(0.5), 4763);
  EXPECT_EQ(drawing::emu_from_units(-0.5), -4763);
  EXPECT_EQ(drawing::emu_from_units(std::nan("")), 0);
  EXPECT_EQ(drawing::emu_from_units(1e300), INT64_MAX);
}

}  // namespace
}  // namespace tabryn
