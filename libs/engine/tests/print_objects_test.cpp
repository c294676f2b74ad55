// Printed sheet objects: colours over white, picture sizes and resampling, the scene painter, and
// pictures, shapes, sparklines and charts drawn over a page's main block.
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tabryn/core/picture.h"
#include "tabryn/engine/ops/print_options.h"
#include "tabryn/engine/print/print_objects.h"
#include "tabryn/model/workbook.h"

namespace tabryn::print {
namespace {

TEST(PrintObjects, ColoursOverWhite) {
  struct Case {
    chart::Rgba in;
    PdfColor out;
  } cases[] = {
      {{255, 0, 0, 128}, {255, 127, 127, 255}},
      {{10, 20, 30, 255}, {10, 20, 30, 255}},
      {{10, 20, 30, 0}, {255, 255, 255, 255}},
      {{0, 0, 0, 1}, {254, 254, 254, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.in.a));
    EXPECT_EQ(flatten(c.in), c.out);
  }
}

TEST(PrintObjects, PictureSizes) {
  struct Case {
    uint32_t w, h, tw, th, nw, nh;
  } cases[] = {
      {4000, 3000, 300, 225, 300, 225},
      {4000, 1000, 300, 225, 300, 75},
      {1000, 4000, 300, 225, 56, 225},  // 56.25 rounds down
      {3, 1, 1, 1, 1, 1},               // never below 1
      {10, 7, 5, 5, 5, 4},              // 3.5 rounds away from zero
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    EXPECT_EQ(fit_size(c.w, c.h, c.tw, c.th), std::make_pair(c.nw, c.nh));
  }
}

TEST(PrintObjects, AreaAveraging) {
  // Two by two blocks average; a 3-to-2 step shares the middle pixel half and half.
  const std::vector<uint8_t> four{0, 0, 0, 255, 100, 0, 0, 255, 200, 0, 0, 255, 40, 0, 0, 255,
                                  0, 0, 0, 255, 100, 0, 0, 255, 200, 0, 0, 255, 40, 0, 0, 255};
  EXPECT_EQ(resample_rgba(four, 4, 2, 2, 1), (std::vector<uint8_t>{50, 0, 0, 255, 120, 0, 0, 255}));
  const std::vector<uint8_t> three{0, 0, 0, 0, 90, 90, 90, 90, 30, 60, 90, 120};
  // Left: (0 + 90/2) / 1.5 = 30; right: (90/2 + 30) / 1.5 = 50 for red.
  EXPECT_EQ(resample_rgba(three, 3, 1, 2, 1), (std::vector<uint8_t>{30, 30, 30, 30, 50, 70, 90, 110}));
  EXPECT_TRUE(resample_rgba(four, 5, 2, 2, 1).empty());  // short data
}

TEST(PrintObjects, DecodedLayoutsBecomeRgba) {
  picture::Decoded gray{2, 1, picture::Layout::GrayAlpha8, {10, 20, 30, 40}};
  EXPECT_EQ(to_rgba8(gray), (std::vector<uint8_t>{10, 10, 10, 20, 30, 30, 30, 40}));
  picture::Decoded rgb16{1, 1, picture::Layout::Rgb16, std::vector<uint8_t>(6)};
  const uint16_t v[3] = {0x1234, 0xABCD, 0xFF00};
  std::memcpy(rgb16.pixels.data(), v, 6);
  EXPECT_EQ(to_rgba8(rgb16), (std::vector<uint8_t>{0x12, 0xAB, 0xFF, 255}));
  picture::Decoded short_data{4, 4, picture::Layout::Rgba8, {1, 2, 3}};
  EXPECT_TRUE(to_rgba8(short_data).empty());
}

std::string painted(const std::vector<chart::SceneItem>& items, SceneTransform t) {
  PdfWriter w;
  PdfPage& page = w.add_page(612, 792);
  paint_scene(page, items, t);
  return page.content();
}

TEST(PrintScene, Items) {
  chart::Rect rect;
  rect.x = 1, rect.y = 2, rect.w = 3, rect.h = 4;
  rect.fill = chart::Rgba{255, 0, 0, 128};
  rect.stroke = chart::SceneStroke{{0, 0, 0, 255}, 0.01f};
  chart::Polyline dashed;
  dashed.points = {{0, 0}, {10, 0}};
  dashed.dashed = true;
  dashed.width = 1;
  chart::Text middle;
  middle.text = "ab";
  middle.x = 100, middle.y = 100, middle.size = 10;
  middle.halign = chart::HorizAnchor::Center;
  middle.valign = chart::VertAnchor::Middle;
  middle.angle = std::numbers::pi_v<float> / 2;
  chart::Text bottom_right = middle;
  bottom_right.angle = 0;
  bottom_right.bold = true;
  bottom_right.halign = chart::HorizAnchor::Right;
  bottom_right.valign = chart::VertAnchor::Bottom;
  chart::Circle dot;
  dot.cx = 5, dot.cy = 5, dot.radius = 1;
  dot.fill = chart::Rgba{0, 0, 255, 255};
  struct Case {
    const char* name;
    chart::SceneItem item;
    SceneTransform t;
    std::string content;
  } cases[] = {
      {"rectangle", rect, {10, 20, 2},
       "1 0.498 0.498 rg\n12 760 6 8 re f\n0 0 0 RG\n0.1 w [] 0 d\n12 760 6 8 re S\n"},
      {"dashed polyline", dashed, {0, 0, 2}, "0 0 0 RG\n2 w [6 4] 0 d 1 j\n0 792 m 20 792 l  S\n"},
      // "ab" is 11.12 wide at size 10: centred on its point along the turned baseline, 3.5 to its left.
      {"middle text turned a quarter", middle, {0, 0, 1},
       "BT\n0 0 0 rg\n/F1 10 Tf\n0 -1 1 0 96.5 697.56 Tm\n(ab) Tj\nET\n"},
      {"bottom right bold text", bottom_right, {0, 0, 1},
       "BT\n0 0 0 rg\n/F2 10 Tf\n1 0 0 1 88.33 694.1 Tm\n(ab) Tj\nET\n"},
      {"circle", dot, {0, 0, 1},
       "0 0 1 rg\n6 787 m 6 787.552 5.552 788 5 788 c 4.448 788 4 787.552 4 787 c 4 786.448 4.448 786 5 786 c "
       "5.552 786 6 786.448 6 787 c h f\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(painted({c.item}, c.t), c.content);
  }
}

// Outline points of a wedge: "x y m", "x y l" pairs up to the closing "h".
size_t path_points(const std::string& content) {
  size_t n = 0;
  for (size_t i = content.find(" m "); i != std::string::npos; i = content.find(" l ", i + 1)) ++n;
  return n;
}

TEST(PrintScene, WedgeSegments) {
  chart::Wedge pie;
  pie.cx = 100, pie.cy = 100, pie.radius = 50;
  pie.start = 0, pie.end = std::numbers::pi_v<float>;  // 36 segments of 5 degrees
  pie.fill = chart::Rgba{0, 128, 0, 255};
  EXPECT_EQ(path_points(painted({pie}, {0, 0, 1})), 37u + 1);  // the arc and the centre
  chart::Wedge ring = pie;
  ring.inner_radius = 25;
  EXPECT_EQ(path_points(painted({ring}, {0, 0, 1})), 2u * 37);
  chart::Wedge sliver = pie;
  sliver.end = 0.001f;  // at least 2 segments
  EXPECT_EQ(path_points(painted({sliver}, {0, 0, 1})), 3u + 1);
  chart::Wedge full = pie;
  full.end = 100;  // a sweep past a full turn counts as one turn
  EXPECT_EQ(path_points(painted({full}, {0, 0, 1})), 73u + 1);
}

// A page whose main block shows rows 0..39 and columns 0..9 of the first sheet at k = 0.75 from
// (36, 36); the plan scale is 1.
struct ObjectPage {
  Workbook wb = Workbook::make();
  PdfWriter writer;
  PdfPage* page = &writer.add_page(612, 792);

  Sheet& sheet() { return *wb.sheet_mut(0); }
  PageGrid grid() {
    PageGrid g;
    g.first_row = 0, g.last_row = 39, g.first_col = 0, g.last_col = 9;
    g.scale = 0.75f;
    for (uint32_t c = 0; c <= 10; ++c) g.col_x.push_back(36 + 0.75f * float(sheet().col_offset(c)));
    for (uint32_t r = 0; r <= 40; ++r) g.row_y.push_back(36 + 0.75f * float(sheet().row_offset(r)));
    g.sheet = &sheet();
    return g;
  }
  void draw() { draw_page_objects(*page, grid(), 1, wb, 0, sheet()); }
};

Image png_image(uint32_t w, uint32_t h, Anchor anchor) {
  std::vector<uint8_t> rgba(size_t(w) * h * 4, 200);
  Image img;
  img.anchor = anchor;
  img.data = SharedBytes(picture::encode_png_rgba(w, h, rgba).value());
  img.mime = "image/png";
  return img;
}

// Two inches by one and a half at k = 0.75: 192 by 144 sheet units.
constexpr Anchor kPictureAnchor{CellRef{1, 1}, 0, 0, 192, 144};

TEST(PrintObjectsOnPage, PicturesAreResampledToTheirPrintedSize) {
  struct Case {
    const char* name;
    uint32_t w, h;
    uint32_t pw, ph;
  } cases[] = {
      {"large picture", 4000, 3000, 300, 225},
      {"small picture keeps its pixels", 100, 100, 100, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ObjectPage p;
    p.sheet().images.push_back(png_image(c.w, c.h, kPictureAnchor));
    p.draw();
    ASSERT_EQ(p.page->images().size(), 1u);
    EXPECT_EQ(p.page->images()[0].width, c.pw);
    EXPECT_EQ(p.page->images()[0].height, c.ph);
    // Stretched over its rectangle: B2 is at (36 + 48, 36 + 15).
    EXPECT_NE(p.page->content().find("q 144 0 0 108 84 633 cm /Im1 Do Q"), std::string::npos);
  }
}

TEST(PrintObjectsOnPage, OnlyPngAndJpegPicturesPrint) {
  ObjectPage p;
  Image bmp;
  bmp.anchor = kPictureAnchor;
  bmp.data = SharedBytes(std::vector<uint8_t>{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  p.sheet().images.push_back(bmp);
  Image broken = png_image(10, 10, kPictureAnchor);
  std::vector<uint8_t> cut(broken.data.bytes().begin(), broken.data.bytes().begin() + 40);
  broken.data = SharedBytes(std::move(cut));
  p.sheet().images.push_back(broken);
  p.sheet().images.push_back(png_image(10, 10, Anchor{CellRef{60, 1}, 0, 0, 50, 50}));  // below the block
  p.draw();
  EXPECT_TRUE(p.page->images().empty());
  EXPECT_EQ(p.page->content(), "q\n36 156 480 600 re W n\nQ\n");
}

TEST(PrintObjectsOnPage, Shapes) {
  const auto shape = [](ShapeKind kind, Anchor a) {
    Shape s;
    s.kind = kind;
    s.anchor = a;
    s.fill = Color::from_rgb(0x00FF00);
    s.line = Color::from_rgb(0x0000FF);
    return s;
  };
  struct Case {
    const char* name;
    Shape shape;
    std::vector<std::string> contains;
  } cases[] = {
      {"rounded rectangle is a plain one", shape(ShapeKind::RoundedRectangle, {CellRef{0, 0}, 0, 0, 100, 40}),
       {"0 1 0 rg\n0 0 1 RG\n0.563 w [] 0 d 1 j\n36 756 m 111 756 l 111 726 l 36 726 l h B\n"}},
      // An arrow 100 by 50 units from A1: tip at (111, 73.5), back corners 6 points (8k) from it at
      // 0.4 radians either side of the line.
      {"arrow", shape(ShapeKind::Arrow, {CellRef{0, 0}, 0, 0, 100, 50}),
       {"0 0 1 RG\n0.75 w [] 0 d\n36 756 m 111 718.5 l S\n",
        "0 0 1 rg\n111 718.5 m 107.102 723.061 l 105.012 718.882 l h f\n"}},
      {"horizontal line still prints", shape(ShapeKind::Line, {CellRef{2, 0}, 0, 0, 100, 0}),
       {"36 726 m 111 726 l S\n"}},
      {"triangle", shape(ShapeKind::Triangle, {CellRef{0, 0}, 0, 0, 100, 40}),
       {"73.5 756 m 111 726 l 36 726 l h B\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ObjectPage p;
    p.sheet().shapes.push_back(c.shape);
    p.draw();
    for (const std::string& part : c.contains) EXPECT_NE(p.page->content().find(part), std::string::npos) << part;
  }
}

TEST(PrintObjectsOnPage, TextBoxText) {
  ObjectPage p;
  Shape box;
  box.kind = ShapeKind::TextBox;
  box.anchor = {CellRef{0, 0}, 0, 0, 200, 80};
  box.text = "Hello";
  p.sheet().shapes.push_back(box);
  Shape centred = box;
  centred.kind = ShapeKind::Ellipse;
  centred.anchor.cell = CellRef{10, 0};
  centred.format = ShapeFormat{};
  centred.format->font = "Courier New";
  centred.format->font_size = 20;
  centred.format->bold = true;
  centred.text = "ab";
  p.sheet().shapes.push_back(centred);
  p.draw();
  // Helvetica 11, black, left and top with a 1.5 point inset: baseline 36 + 1.5 + 8.8.
  EXPECT_NE(p.page->content().find("BT\n0 0 0 rg\n/F1 11 Tf\n1 0 0 1 37.5 745.7 Tm\n(Hello) Tj\nET\n"),
            std::string::npos);
  // Courier Bold 20, centred both ways in 150 by 60 points from (36, 186): 24 points of text each way.
  EXPECT_NE(p.page->content().find("/F10 20 Tf\n1 0 0 1 99 572 Tm\n(ab) Tj"), std::string::npos);
}

TEST(PrintObjectsOnPage, SparklinesAndCharts) {
  ObjectPage p;
  for (uint32_t c = 0; c < 5; ++c) p.sheet().set_value(0, c, Value::number(double(c * c)));
  Sparkline sp;
  sp.cell = CellRef{1, 0};
  sp.source = "A1:E1";
  p.sheet().sparklines.push_back(sp);
  Sparkline outside = sp;
  outside.cell = CellRef{50, 0};
  p.sheet().sparklines.push_back(outside);
  Chart chart;
  chart.kind = ChartKind::ColumnClustered;
  chart.anchor = {CellRef{3, 8}, 0, 0, 400, 200};  // from I4, past the block's right edge at K
  Series s;
  s.values = "Sheet1!A1:E1";
  chart.series.push_back(s);
  p.sheet().charts.push_back(chart);
  p.draw();
  const std::string& content = p.page->content();
  // The sparkline's line in the automatic colour inside A2.
  EXPECT_NE(content.find("0.082 0.376 0.51 RG"), std::string::npos);
  EXPECT_EQ(content.find("0.082 0.376 0.51 RG"), content.rfind("0.082 0.376 0.51 RG"));
  // The chart is drawn, clipped to the block: the clip comes first.
  EXPECT_TRUE(content.starts_with("q\n36 156 480 600 re W n\n"));
  EXPECT_GT(content.size(), 500u);
  EXPECT_TRUE(content.ends_with("Q\n"));
}

}  // namespace
}  // namespace tabryn::print
