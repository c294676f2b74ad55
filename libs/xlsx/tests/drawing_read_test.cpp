/*
 * Tests how drawing parts become sheet objects and warnings. read_anchor is checked directly
 * against parsed anchor elements and a sheet whose column 1 is widened, and mime_of_part against
 * part names. The other tests use DrawingPackage to build a one-sheet package: the sheet, its
 * drawing relationship, a drawing part holding the given anchor XML, the drawing's relationships
 * and any extra parts. That package is read with read_ok, and the tests check the sheet's images,
 * charts and shapes and the warning sentences. The helpers one_cell, pic and frame produce the
 * anchor XML pasted into that drawing.
 */
#include "tabryn/xlsx/drawing_read.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tabryn/model/sheet.h"
#include "xlsx_builder.h"

namespace tabryn {
namespace {

using testing::has_warning;
using testing::read_ok;
using testing::TestSheet;
using testing::XlsxBuilder;

// When the XML does not parse, this records a failure naming the text and returns an empty
// element.
XmlElement parse(std::string_view text) {
  auto root = xml::parse_document(text);
  EXPECT_TRUE(root.has_value()) << text;
  return root ? std::move(*root) : XmlElement{};
}

// Builds a from or to marker with a column and a row, each followed by its offset in EMU. The
// anchor cell takes the column and row numbers as they are.
std::string marker(std::string_view name, std::string_view col, std::string_view col_off, std::string_view row,
                   std::string_view row_off) {
  return "<xdr:" + std::string(name) + "><xdr:col>" + std::string(col) + "</xdr:col><xdr:colOff>" +
         std::string(col_off) + "</xdr:colOff><xdr:row>" + std::string(row) + "</xdr:row><xdr:rowOff>" +
         std::string(row_off) + "</xdr:rowOff></xdr:" + std::string(name) + ">";
}

TEST(DrawingReader, AnchorKindsModesAndClamps) {
  Sheet sheet = Sheet::make("S");  // columns 64 wide, rows 20 high
  // Only column 1 is widened, to 100. So sizes that cross it differ from what the 64-unit default
  // would give.
  sheet.cols[1].size = 100.0f;
  struct Case {
    std::string what;
    std::string xml;
    std::optional<Anchor> want;
  };
  auto anchor = [](uint32_t row, uint32_t col, float dx, float dy, float w, float h, AnchorMode mode) {
    Anchor a;
    a.cell = {row, col};
    a.dx = dx;
    a.dy = dy;
    a.width = w;
    a.height = h;
    a.mode = mode;
    return a;
  };
  // The marker is column 1 plus 9525 EMU and row 2 plus 19050 EMU. The expected anchors read these
  // as dx 1 and dy 2, so 9525 EMU make one unit.
  const std::string from = marker("from", "1", "9525", "2", "19050");
  // Trace for the two-cell case. Width = (100 - 1) of column 1 + 64 of column 2 + 0 = 163, and
  // height = (20 - 2) of row 2 + 20 of row 3 + 1 = 39. A to before from gives 0 sizes. Markers
  // clamp to row 1048575 and column 16383, and a negative or unparsable offset becomes 0. A
  // one-cell ext of 952500 gives width 100, and a negative cy gives 0.
  const Case cases[] = {
      {"two cells", "<xdr:twoCellAnchor>" + from + marker("to", "3", "0", "4", "9525") + "</xdr:twoCellAnchor>",
       anchor(2, 1, 1, 2, 163, 39, AnchorMode::MoveAndSize)},
      {"to above and left of from",
       "<xdr:twoCellAnchor editAs=\"twoCell\">" + from + marker("to", "0", "0", "1", "0") + "</xdr:twoCellAnchor>",
       anchor(2, 1, 1, 2, 0, 0, AnchorMode::MoveAndSize)},
      {"one cell mode", "<xdr:twoCellAnchor editAs=\"oneCell\">" + from + "</xdr:twoCellAnchor>",
       anchor(2, 1, 1, 2, 0, 0, AnchorMode::MoveOnly)},
      {"absolute mode", "<xdr:twoCellAnchor editAs=\"absolute\">" + from + "</xdr:twoCellAnchor>",
       anchor(2, 1, 1, 2, 0, 0, AnchorMode::Absolute)},
      {"clamped markers",
       "<xdr:twoCellAnchor>" + marker("from", "20000", "-9525", "2000000", "x") + "</xdr:twoCellAnchor>",
       anchor(1048575, 16383, 0, 0, 0, 0, AnchorMode::MoveAndSize)},
      {"without from", "<xdr:twoCellAnchor>" + marker("to", "3", "0", "4", "0") + "</xdr:twoCellAnchor>",
       std::nullopt},
      {"one cell anchor",
       "<xdr:oneCellAnchor>" + from + "<xdr:ext cx=\"952500\" cy=\"-5\"/></xdr:oneCellAnchor>",
       anchor(2, 1, 1, 2, 100, 0, AnchorMode::MoveOnly)},
      {"one cell anchor without ext", "<xdr:oneCellAnchor>" + from + "</xdr:oneCellAnchor>",
       anchor(2, 1, 1, 2, 0, 0, AnchorMode::MoveOnly)},
      {"absolute anchor",
       "<xdr:absoluteAnchor><xdr:pos x=\"1571625\" y=\"476250\"/><xdr:ext cx=\"9525\" cy=\"9525\"/>"
       "</xdr:absoluteAnchor>",
       anchor(2, 2, 1, 10, 1, 1, AnchorMode::Absolute)},
      {"absolute anchor without pos", "<xdr:absoluteAnchor/>", anchor(0, 0, 0, 0, 0, 0, AnchorMode::Absolute)},
      {"other element", "<xdr:clientData/>", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // For the absolute anchor, x 1571625 EMU is 165 units: columns 0 and 1 take 64 + 100 = 164,
    // leaving column 2 with dx 1. y 476250 EMU is 50 units, which passes rows 0 and 1 at 20 each,
    // giving row 2 with dy 10.
    EXPECT_EQ(drawing::read_anchor(parse(c.xml), sheet), c.want);
  }
}

TEST(DrawingReader, MimeByExtension) {
  struct Case {
    std::string_view name;
    std::string_view mime;
  };
  // Matching ignores the case of the extension and looks only at the last one. So a.png.bin and a
  // name with no extension both get application/octet-stream.
  const Case cases[] = {
      {"xl/media/a.png", "image/png"},      {"xl/media/a.JPG", "image/jpeg"},    {"a.jpe", "image/jpeg"},
      {"a.jpeg", "image/jpeg"},             {"a.gif", "image/gif"},              {"a.bmp", "image/bmp"},
      {"a.TIF", "image/tiff"},              {"a.tiff", "image/tiff"},            {"a.svg", "image/svg+xml"},
      {"a.emf", "image/x-emf"},             {"a.wmf", "image/x-wmf"},            {"a.webp", "image/webp"},
      {"xl/media/image", "application/octet-stream"}, {"a.png.bin", "application/octet-stream"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(drawing::mime_of_part(c.name), c.mime);
  }
}

// A one-sheet package whose sheet has the drawing xl/drawings/drawing1.xml with these anchors and
// relationships (id, type, target, external), plus extra parts.
struct DrawingPackage {
  // Anchor XML placed inside the wsDr root of the drawing part.
  std::string anchors;
  // Written to the drawing's relationship part. The type is appended to the officeDocument
  // relationships namespace, and true adds TargetMode External.
  std::vector<std::tuple<std::string, std::string, std::string, bool>> rels;
  // Extra package parts as name and content, added after the drawing's own parts.
  std::vector<std::pair<std::string, std::string>> parts;
  // Passed to XlsxBuilder as extra workbook content; the tests use it for defined names.
  std::string workbook_extra;

  std::string build() const {
    XlsxBuilder b;
    b.workbook_extra = workbook_extra;
    // The sheet refers to its drawing by rId1, which the sheet's relationship part below maps to
    // drawings/drawing1.xml.
    TestSheet s = TestSheet::of("Sheet1", "<sheetData/><drawing r:id=\"rId1\"/>");
    b.sheets.push_back(s);
    b.extra_parts.emplace_back(
        "xl/worksheets/_rels/sheet1.xml.rels",
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
        "Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/drawing\" "
        "Target=\"../drawings/drawing1.xml\"/></Relationships>");
    // The root declares the xdr, a, r and mc prefixes, so anchor text can use them without
    // declaring its own.
    b.extra_parts.emplace_back(
        "xl/drawings/drawing1.xml",
        "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
        "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
        "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">" +
            anchors + "</xdr:wsDr>");
    std::string r = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (const auto& [id, type, target, external] : rels) {
      r += "<Relationship Id=\"" + id + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
           "relationships/" + type + "\" Target=\"" + target + "\"" + (external ? " TargetMode=\"External\"" : "") +
           "/>";
    }
    // Always written, even when rels is empty, in which case it holds an empty Relationships
    // element.
    b.extra_parts.emplace_back("xl/drawings/_rels/drawing1.xml.rels", r + "</Relationships>");
    for (const auto& p : parts) b.extra_parts.push_back(p);
    return b.build();
  }
};

// A one-cell anchor at row 0, column 0, 9525 EMU square, with the content placed before
// clientData.
std::string one_cell(std::string_view content) {
  return "<xdr:oneCellAnchor><xdr:from><xdr:col>0</xdr:col><xdr:row>0</xdr:row></xdr:from>"
         "<xdr:ext cx=\"9525\" cy=\"9525\"/>" +
         std::string(content) + "<xdr:clientData/></xdr:oneCellAnchor>";
}

// descr is inserted without escaping, so callers pass it already XML-escaped. The reader turns it
// into the image's alt text.
std::string pic(std::string_view embed, std::string_view descr = "") {
  return "<xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"9\" name=\"P\" descr=\"" + std::string(descr) +
         "\"/></xdr:nvPicPr><xdr:blipFill><a:blip r:embed=\"" + std::string(embed) +
         "\"/></xdr:blipFill><xdr:spPr/></xdr:pic>";
}

// The uri on graphicData decides what kind of frame the reader sees, and chart is the inner
// reference element.
std::string frame(std::string_view uri, std::string_view chart) {
  return "<xdr:graphicFrame><a:graphic><a:graphicData uri=\"" + std::string(uri) + "\">" + std::string(chart) +
         "</a:graphicData></a:graphic></xdr:graphicFrame>";
}

constexpr std::string_view kChartUri = "http://schemas.openxmlformats.org/drawingml/2006/chart";
constexpr std::string_view kChartExUri = "http://schemas.microsoft.com/office/drawing/2014/chartex";

const std::string kColumnChart =
    "<c:chartSpace xmlns:c=\"c\"><c:chart><c:plotArea><c:barChart><c:barDir val=\"col\"/><c:grouping "
    "val=\"clustered\"/><c:ser><c:idx val=\"0\"/><c:val><c:numRef><c:f>Sheet1!$A$1:$A$3</c:f></c:numRef></c:val>"
    "</c:ser></c:barChart></c:plotArea></c:chart></c:chartSpace>";
// An extended funnel chart whose only series reads data 0. That data's value formula is the name
// _xlchart.v1.0, not a cell range.
const std::string kFunnelChart =
    "<cx:chartSpace xmlns:cx=\"x\"><cx:chartData><cx:data id=\"0\"><cx:numDim type=\"val\"><cx:f>_xlchart.v1.0"
    "</cx:f></cx:numDim></cx:data></cx:chartData><cx:chart><cx:plotArea><cx:plotAreaRegion><cx:series "
    "layoutId=\"funnel\"><cx:dataId val=\"0\"/></cx:series></cx:plotAreaRegion></cx:plotArea></cx:chart>"
    "</cx:chartSpace>";

TEST(DrawingReader, PicturesAndTheirFaults) {
  DrawingPackage d;
  // Six pictures: rId1 is a JPG with an escaped quote in its description, and rId2 is a media part
  // without an extension. rId3 is an external link, rId4 a target with no part, rId9 an id with no
  // relationship, and the last has no blip. Only the first two become images, numbered 1 and 2.
  d.anchors = one_cell(pic("rId1", "say &quot;hi&quot;")) + one_cell(pic("rId2")) + one_cell(pic("rId3")) +
              one_cell(pic("rId4")) + one_cell(pic("rId9")) + one_cell("<xdr:pic><xdr:blipFill/></xdr:pic>");
  d.rels = {{"rId1", "image", "../media/image1.JPG", false},
            {"rId2", "image", "../media/image2", false},
            {"rId3", "image", "http://example.com/a.png", true},
            {"rId4", "image", "../media/gone.png", false}};
  d.parts = {{"xl/media/image1.JPG", std::string("\xFF\xD8jpeg", 6)}, {"xl/media/image2", "raw"}};
  const auto r = read_ok(d.build());
  const Sheet& s = *r.workbook.sheets[0];
  ASSERT_EQ(s.images.size(), 2u);
  EXPECT_EQ(s.images[0].mime, "image/jpeg");
  EXPECT_EQ(s.images[0].alt, "say \"hi\"");
  EXPECT_EQ(s.images[0].data.size(), 6u);
  EXPECT_EQ(s.images[0].id, 1u);
  // The oneCellAnchor gives MoveOnly.
  EXPECT_EQ(s.images[0].anchor.mode, AnchorMode::MoveOnly);
  EXPECT_EQ(s.images[1].mime, "application/octet-stream");
  EXPECT_EQ(s.images[1].id, 2u);
  // Exactly one linked-picture sentence is expected, since only rId3 is external.
  EXPECT_EQ(std::count(r.warnings.sentences.begin(), r.warnings.sentences.end(),
                       "a linked (not embedded) picture was skipped"),
            1);
  EXPECT_TRUE(has_warning(r.warnings, "missing picture xl/media/gone.png"));
}

TEST(DrawingReader, FramesGroupsAndAlternateContent) {
  DrawingPackage d;
  // In order: a group holding a shape, an empty group, a diagram frame, and an extended-chart
  // frame with no chart element. Then come charts through rId1, rId2, rId99 and rId5, two
  // AlternateContent blocks, an empty sp, and an extended chart whose part is missing.
  d.anchors = one_cell("<xdr:grpSp><xdr:sp><xdr:spPr/></xdr:sp></xdr:grpSp>") + one_cell("<xdr:grpSp/>") +
              one_cell(frame("http://schemas.openxmlformats.org/drawingml/2006/diagram", "<dgm:relIds r:dm=\"x\"/>")) +
              one_cell(frame("http://schemas.microsoft.com/office/drawing/2014/chartEx", "")) +
              one_cell(frame(kChartUri, "<c:chart r:id=\"rId1\"/>")) +
              one_cell(frame(kChartUri, "<c:chart r:id=\"rId2\"/>")) +
              one_cell(frame(kChartUri, "<c:chart r:id=\"rId99\"/>")) +
              one_cell(frame(kChartUri, "<c:chart r:id=\"rId5\"/>")) +
              // Extended chart from its Choice; a Choice of shapes only falls back.
              one_cell("<mc:AlternateContent><mc:Choice Requires=\"cx2\">" +
                       frame(kChartExUri, "<cx:chart r:id=\"rId3\"/>") +
                       "</mc:Choice><mc:Fallback><xdr:sp><xdr:spPr/></xdr:sp></mc:Fallback></mc:AlternateContent>") +
              one_cell("<mc:AlternateContent><mc:Choice Requires=\"x\"><xdr:sp><xdr:spPr/></xdr:sp></mc:Choice>"
                       "<mc:Fallback><xdr:sp><xdr:spPr><a:prstGeom prst=\"ellipse\"/></xdr:spPr></xdr:sp>"
                       "</mc:Fallback></mc:AlternateContent>") +
              one_cell("<xdr:sp/>") + one_cell(frame(kChartExUri, "<cx:chart r:id=\"rId4\"/>"));
  // rId1 and rId5 target the same chart part, and each frame still yields its own chart.
  d.rels = {{"rId1", "chart", "../charts/chart1.xml", false},
            {"rId2", "chart", "../charts/empty.xml", false},
            {"rId3", "chartEx", "../charts/chartEx1.xml", false},
            {"rId4", "chartEx", "../charts/missing.xml", false},
            {"rId5", "chart", "../charts/chart1.xml", false}};
  d.parts = {{"xl/charts/chart1.xml", kColumnChart},
             {"xl/charts/empty.xml", "<c:chartSpace xmlns:c=\"c\"><c:chart><c:plotArea/></c:chart></c:chartSpace>"},
             {"xl/charts/chartEx1.xml", kFunnelChart}};
  const auto r = read_ok(d.build());
  const Sheet& s = *r.workbook.sheets[0];
  // Three charts come back: the column chart twice, through rId1 and rId5, and the funnel from the
  // first Choice. rId2's part has no plot, and rId99 has no relationship. Ids run across charts
  // and shapes in document order, so the ellipse after the funnel gets 4.
  ASSERT_EQ(s.charts.size(), 3u);
  EXPECT_EQ(s.charts[0].kind, ChartKind::ColumnClustered);
  EXPECT_EQ(s.charts[0].series[0].values, "Sheet1!$A$1:$A$3");
  EXPECT_EQ(s.charts[0].id, 1u);
  EXPECT_EQ(s.charts[1].id, 2u);
  EXPECT_EQ(s.charts[2].kind, ChartKind::Funnel);
  EXPECT_EQ(s.charts[2].id, 3u);
  // The one shape is the Fallback's ellipse. The empty sp, the grouped shape and the first block's
  // Fallback add none.
  ASSERT_EQ(s.shapes.size(), 1u);
  EXPECT_EQ(s.shapes[0].kind, ShapeKind::Ellipse);
  EXPECT_EQ(s.shapes[0].id, 4u);
  const auto& w = r.warnings.sentences;
  for (std::string_view sentence :
       {"grouped shapes are not supported and were skipped", "an embedded object (SmartArt, OLE\u2026) was skipped",
        "a histogram, waterfall, treemap\u2026 chart without its chart part was skipped",
        "chart xl/charts/empty.xml has no supported plot and was skipped", "missing part xl/charts/missing.xml"}) {
    SCOPED_TRACE(sentence);
    EXPECT_EQ(std::count(w.begin(), w.end(), sentence), 1);
  }
}

TEST(DrawingReader, ExtendedChartReferencesThroughHiddenNames) {
  DrawingPackage d;
  d.anchors = one_cell(frame(kChartExUri, "<cx:chart r:id=\"rId1\"/>"));
  d.rels = {{"rId1", "chartEx", "../charts/chartEx1.xml", false}};
  d.parts = {{"xl/charts/chartEx1.xml", kFunnelChart}};
  // Without the hidden name the reference stays as the part wrote it.
  const auto plain = read_ok(d.build());
  ASSERT_EQ(plain.workbook.sheets[0]->charts.size(), 1u);
  EXPECT_EQ(plain.workbook.sheets[0]->charts[0].series[0].values, "_xlchart.v1.0");
  // The name is written in upper case yet still replaces _xlchart.v1.0, so the match ignores case.
  d.workbook_extra =
      "<definedNames><definedName name=\"_XLCHART.v1.0\" hidden=\"1\">Sheet1!$B$1:$B$4</definedName></definedNames>";
  const auto named = read_ok(d.build());
  ASSERT_EQ(named.workbook.sheets[0]->charts.size(), 1u);
  EXPECT_EQ(named.workbook.sheets[0]->charts[0].series[0].values, "Sheet1!$B$1:$B$4");
  // The hidden name is used up by the chart and is not kept among the workbook's names.
  EXPECT_TRUE(named.workbook.names.empty());
}

TEST(DrawingReader, InkBeforeOrdinaryShapes) {
  const std::string ink =
      "<xdr:sp macro=\"\" textlink=\"\"><xdr:nvSpPr><xdr:cNvPr id=\"2\" name=\"Ink 2\"/><xdr:cNvSpPr/></xdr:nvSpPr>"
      "<xdr:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"9525\" cy=\"9525\"/></a:xfrm><a:custGeom><a:avLst/>"
      "<a:gdLst/><a:ahLst/><a:cxnLst/><a:pathLst><a:path w=\"9525\" h=\"9525\" fill=\"none\"><a:moveTo><a:pt "
      "x=\"0\" y=\"0\"/></a:moveTo><a:lnTo><a:pt x=\"9525\" y=\"9525\"/></a:lnTo></a:path></a:pathLst></a:custGeom>"
      "<a:noFill/><a:ln w=\"28575\" cap=\"flat\"><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill><a:miter/>"
      "</a:ln></xdr:spPr></xdr:sp>";
  DrawingPackage d;
  d.anchors = one_cell(ink) + one_cell("<xdr:cxnSp><xdr:spPr><a:prstGeom prst=\"straightConnector1\"/></xdr:spPr>"
                                       "</xdr:cxnSp>");
  const auto r = read_ok(d.build());
  const Sheet& s = *r.workbook.sheets[0];
  ASSERT_EQ(s.shapes.size(), 2u);
  EXPECT_EQ(s.shapes[0].kind, ShapeKind::Ink);
  // The line width of 28575 EMU is 3 units and is carried in bits 16 to 23 of fill. The path point
  // 9525, 9525 becomes "1,1" in the point text.
  EXPECT_EQ(s.shapes[0].fill, Color::from_rgb(3 << 16));
  EXPECT_EQ(s.shapes[0].text, "0,0;1,1");
  // The straight connector comes second, read as a Line.
  EXPECT_EQ(s.shapes[1].kind, ShapeKind::Line);
}

}  // namespace
}  // namespace tabryn
