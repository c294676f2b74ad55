// A workbook with pictures, charts, an extended chart, a shape and ink strokes saved as a package and
// read back: the parts the save writes and the objects the read gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "golden.h"
#include "tabryn/model/workbook.h"
#include "tabryn/xlsx/package.h"
#include "tabryn/xlsx/workbook_read.h"
#include "tabryn/xlsx/workbook_writer.h"

namespace tabryn {
namespace {

using test_support::expect_golden;

// Every object gets the same offsets, dx 4 and dy 2; only cell, size and mode vary.
Anchor anchor_at(uint32_t row, uint32_t col, float w, float h, AnchorMode mode = AnchorMode::MoveAndSize) {
  Anchor a;
  a.cell = {row, col};
  a.dx = 4;
  a.dy = 2;
  a.width = w;
  a.height = h;
  a.mode = mode;
  return a;
}

// References into the cells that drawing_book fills: B1 holds "Sales", A2:A4 the months and B2:B4
// the numbers.
Series series() {
  Series s;
  s.name = "Sheet1!$B$1";
  s.categories = "Sheet1!$A$2:$A$4";
  s.values = "Sheet1!$B$2:$B$4";
  return s;
}

// The pen number goes in bits 16 to 23 of fill, where the reader also puts an ink stroke's width.
// The points travel as "x,y;x,y" text. format is set here, so ObjectsReadBack can compare the
// strokes as built.
Shape ink(uint32_t pen, std::string points) {
  Shape s;
  s.kind = ShapeKind::Ink;
  s.anchor = anchor_at(12, 6, 40, 20);
  s.fill = Color::from_rgb(pen << 16);
  s.line = Color::from_rgb(0x2050A0);
  s.text = std::move(points);
  s.format = ShapeFormat{};
  return s;
}

// Sheet1: a PNG picture, a column chart, a funnel chart, a rectangle with two lines and two ink
// strokes; Sheet2: one ellipse. The ids are those a read gives: document order across the sheets.
Workbook drawing_book() {
  Workbook wb = Workbook::make();
  Sheet& s = *wb.sheet_mut(0);
  s.set_cell(0, 1, Cell(Value::text("Sales")));
  const char* months[] = {"Jan", "Feb", "Mar"};
  for (uint32_t r = 0; r < 3; ++r) {
    s.set_cell(r + 1, 0, Cell(Value::text(months[r])));
    s.set_cell(r + 1, 1, Cell(Value::number(10.0 * (r + 1))));
  }
  Image picture;
  picture.anchor = anchor_at(1, 3, 30, 20, AnchorMode::MoveOnly);
  // The 8-byte PNG signature plus two zero bytes makes 10 bytes, the size checked for
  // xl/media/image1.png.
  picture.data = SharedBytes(std::vector<uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0});
  picture.mime = "image/png";
  picture.alt = "He said \"hi\" & left";
  picture.id = 1;
  s.images.push_back(picture);
  Image empty;
  empty.mime = "image/png";
  s.images.push_back(empty);  // no data: no entry in the drawing

  Chart column;
  column.kind = ChartKind::ColumnClustered;
  column.anchor = anchor_at(5, 0, 200, 120);
  column.title = "Column";
  column.series = {series()};
  column.legend = LegendPosition::Right;
  column.id = 2;
  s.charts.push_back(column);
  // A copy of the column chart with the same series. As an extended chart it is saved as
  // chartEx2.xml with style2 and colors2, and its references go to hidden _xlchart names in
  // workbook.xml.
  Chart funnel = column;
  funnel.kind = ChartKind::Funnel;
  funnel.anchor = anchor_at(5, 4, 200, 120);
  funnel.title = "Funnel";
  funnel.id = 3;
  s.charts.push_back(funnel);

  Shape rect;
  rect.anchor = anchor_at(1, 6, 90, 45);
  rect.fill = Color::from_rgb(0xFFEE00);
  rect.line = Color::from_theme(4, 0);
  rect.text = "line one\nline two";
  rect.id = 4;
  s.shapes.push_back(rect);
  s.shapes.push_back(ink(12, "0,0;20,10;40,20"));
  s.shapes.back().id = 5;
  s.shapes.push_back(ink(8, "40,0;20,10;0,20"));
  s.shapes.back().id = 6;

  Sheet other = Sheet::make("Sheet2");
  Shape ellipse;
  ellipse.kind = ShapeKind::Ellipse;
  ellipse.anchor = anchor_at(0, 0, 10, 10);
  ellipse.id = 7;
  other.shapes.push_back(ellipse);
  // The second sheet gets its own drawing part, drawing2.xml.
  wb.sheets.push_back(std::make_shared<Sheet>(std::move(other)));
  return wb;
}

std::string part(Package& pkg, std::string_view name) {
  // read_part gives two layers, and each is tested. If either is absent, the failure is recorded
  // and an empty string comes back.
  auto bytes = package::read_part(pkg, name, package::kMaxPartBytes);
  EXPECT_TRUE(bytes && *bytes) << name;
  return bytes && *bytes ? **bytes : std::string();
}

size_t count(std::string_view text, std::string_view what) {
  size_t n = 0;
  // The search restarts one past each hit, so overlapping matches are counted too.
  for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(DrawingRoundTrip, PartsWritten) {
  const auto bytes = xlsx::write_workbook(drawing_book(), xlsx::PackageKind::Xlsx);
  ASSERT_TRUE(bytes) << bytes.error().fmt();
  auto pkg = package::open_zip(*bytes);
  ASSERT_TRUE(pkg);
  expect_golden("drawing/drawing1.xml", part(*pkg, "xl/drawings/drawing1.xml"));
  expect_golden("drawing/drawing1.xml.rels", part(*pkg, "xl/drawings/_rels/drawing1.xml.rels"));
  expect_golden("drawing/chartEx2.xml", part(*pkg, "xl/charts/chartEx2.xml"));
  expect_golden("drawing/chartEx2.xml.rels", part(*pkg, "xl/charts/_rels/chartEx2.xml.rels"));

  const std::string sheet1 = part(*pkg, "xl/worksheets/sheet1.xml");
  // Each sheet links its drawing through rId1 in its own relationship part.
  EXPECT_NE(sheet1.find("<drawing r:id=\"rId1\"/>"), std::string::npos);
  EXPECT_NE(part(*pkg, "xl/worksheets/_rels/sheet1.xml.rels").find("Target=\"../drawings/drawing1.xml\""),
            std::string::npos);
  EXPECT_NE(part(*pkg, "xl/worksheets/sheet2.xml").find("<drawing r:id=\"rId1\"/>"), std::string::npos);
  EXPECT_EQ(part(*pkg, "xl/media/image1.png").size(), 10u);
  EXPECT_NE(part(*pkg, "xl/charts/chart1.xml").find("<c:barChart>"), std::string::npos);
  EXPECT_EQ(count(part(*pkg, "xl/charts/style2.xml"), "<cs:fontRef "), 30u);
  EXPECT_EQ(count(part(*pkg, "xl/charts/colors2.xml"), "<a:schemeClr "), 6u);
  const std::string types = part(*pkg, "[Content_Types].xml");
  for (std::string_view t :
       {"<Default Extension=\"png\" ContentType=\"image/png\"/>",
        "<Override PartName=\"/xl/drawings/drawing1.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.drawing+xml\"/>",
        "<Override PartName=\"/xl/drawings/drawing2.xml\"",
        "<Override PartName=\"/xl/charts/chartEx2.xml\" ContentType=\"application/vnd.ms-office.chartex+xml\"/>",
        "<Override PartName=\"/xl/charts/style2.xml\" ContentType=\"application/vnd.ms-office.chartstyle+xml\"/>",
        "<Override PartName=\"/xl/charts/colors2.xml\" "
        "ContentType=\"application/vnd.ms-office.chartcolorstyle+xml\"/>"}) {
    SCOPED_TRACE(t);
    EXPECT_NE(types.find(t), std::string::npos);
  }
  const std::string book = part(*pkg, "xl/workbook.xml");
  // The funnel's category range and series name are written as the hidden names _xlchart.v1.0 and
  // _xlchart.v1.2.
  EXPECT_NE(book.find("<definedName name=\"_xlchart.v1.0\" hidden=\"1\">Sheet1!$A$2:$A$4</definedName>"),
            std::string::npos);
  EXPECT_NE(book.find("<definedName name=\"_xlchart.v1.2\" hidden=\"1\">Sheet1!$B$1</definedName>"),
            std::string::npos);
}

TEST(DrawingRoundTrip, ObjectsReadBack) {
  const Workbook wb = drawing_book();
  const auto bytes = xlsx::write_workbook(wb, xlsx::PackageKind::Xlsx);
  ASSERT_TRUE(bytes);
  const auto read = xlsx::read_workbook(*bytes);
  ASSERT_TRUE(read) << read.error().fmt();
  // The streamed message is evaluated only when the expectation fails, so front() is read only
  // from a non-empty list.
  EXPECT_TRUE(read->warnings.sentences.empty()) << read->warnings.sentences.front();
  const Sheet& s = *read->workbook.sheets[0];
  const Sheet& want = *wb.sheets[0];

  ASSERT_EQ(s.images.size(), 1u);
  // The picture comes back whole, including id 1 and alt text with a quote and an ampersand; the
  // image without data is gone.
  EXPECT_EQ(s.images[0], want.images[0]);

  ASSERT_EQ(s.charts.size(), 2u);
  EXPECT_EQ(s.charts[0].id, 2u);
  EXPECT_EQ(s.charts[0].kind, ChartKind::ColumnClustered);
  EXPECT_EQ(s.charts[0].title, "Column");
  EXPECT_EQ(s.charts[0].series, want.charts[0].series);
  EXPECT_EQ(s.charts[0].anchor, want.charts[0].anchor);
  // The funnel matches the original, except that reading sets its style to 2.
  Chart funnel = want.charts[1];
  funnel.style = 2;
  EXPECT_EQ(s.charts[1], funnel);

  ASSERT_EQ(s.shapes.size(), 3u);
  Shape rect = want.shapes[0];
  // The rectangle was built without a format, so it reads back with a default ShapeFormat.
  rect.format = ShapeFormat{};
  rect.line = Color::from_rgb(wb.theme.colors[4]);  // theme colours are written as RGB
  EXPECT_EQ(s.shapes[0], rect);
  for (size_t i = 1; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(s.shapes[i], want.shapes[i]);
  }
  ASSERT_EQ(read->workbook.sheets[1]->shapes.size(), 1u);
  EXPECT_EQ(read->workbook.sheets[1]->shapes[0].id, 7u);
  EXPECT_EQ(read->workbook.sheets[1]->shapes[0].kind, ShapeKind::Ellipse);
  // The hidden _xlchart names are consumed on reading, leaving no workbook names.
  EXPECT_TRUE(read->workbook.names.empty());

  // Saving what was read gives the same drawing again.
  const auto again = xlsx::write_workbook(read->workbook, xlsx::PackageKind::Xlsx);
  ASSERT_TRUE(again);
  auto first = package::open_zip(*bytes);
  auto second = package::open_zip(*again);
  ASSERT_TRUE(first && second);
  // Compared byte for byte. Together with one drawing element in sheet1 and equal entry counts,
  // this shows the second save neither adds nor drops parts.
  EXPECT_EQ(part(*second, "xl/drawings/drawing1.xml"), part(*first, "xl/drawings/drawing1.xml"));
  EXPECT_EQ(part(*second, "xl/charts/chartEx2.xml"), part(*first, "xl/charts/chartEx2.xml"));
  EXPECT_EQ(count(part(*second, "xl/worksheets/sheet1.xml"), "<drawing "), 1u);
  EXPECT_EQ(second->entry_count(), first->entry_count());
}

}  // namespace
}  // namespace tabryn
