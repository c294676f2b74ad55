// Printed pages as the PDF shows them: fills, merged ranges, overflow and its clip, "#" for numbers
// that do not fit, repeated titles, page numbers across sheets, cell pictures, and the picture
// header reader and resampling sizes.
#include <algorithm>

#include "edit_test_fixture.h"
#include "print/paint_cells.h"
#include "tabryn/engine/print/print_objects.h"
#include "tabryn/core/picture.h"
#include "tabryn/engine/files/base64.h"

namespace tabryn::edit_testing {
namespace {

using nlohmann::json;

size_t count(const std::string& hay, std::string_view needle) {
  size_t n = 0;
  for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

class PrintRender : public EditTest {
 protected:
  Sheet& edit_sheet(size_t i = 0) {
    auto wb = std::make_shared<Workbook>(book());
    Sheet* s = wb->sheet_mut(i);
    doc().book = wb;
    return *s;
  }
  std::string pdf(json params = json::object()) {
    auto r = run("file.exportPdf", std::move(params));
    EXPECT_TRUE(r) << (r ? "" : r.error().text());
    if (!r) return {};
    return engine::decode_base64_payload((*r)["base64"].get<std::string>()).value_or("");
  }
  uint32_t style_of(const std::function<void(Style&)>& edit) {
    auto wb = std::make_shared<Workbook>(book());
    Style s = wb->styles.style(0);
    edit(s);
    const uint32_t i = wb->styles.intern(std::move(s));
    doc().book = wb;
    return i;
  }
};

TEST_F(PrintRender, FillsMergesAndGridlines) {
  const uint32_t black = style_of([](Style& s) {
    s.fill.pattern = PatternType::Solid;
    s.fill.fg = Color::from_rgb(0x000000);
  });
  put("A1", Cell(Value::number(1), black));
  put("E6", Cell(Value::number(2)));
  ok("pageLayout.pageSetup", {{"gridlines", true}});
  ok("home.mergeCells", {{"range", "B2:D4"}});
  const std::string out = pdf();
  // A1 (48 by 15 points at the top-left of the content box) is filled black.
  EXPECT_NE(out.find("0 0 0 rg\n50.4 723 48 15 re f\n"), std::string::npos) << out;
  // The merged B2:D4 is painted white over the gridlines and outlined once.
  EXPECT_NE(out.find("1 1 1 rg\n98.4 678 144 45 re f\n"), std::string::npos);
  EXPECT_NE(out.find("98.4 678 144 45 re S\n"), std::string::npos);
}

TEST_F(PrintRender, OverflowHashesAndClips) {
  const uint32_t whole = style_of([](Style& s) { s.num_fmt = std::make_shared<const std::string>("0"); });
  put("A1", Cell(Value::text("A long text that runs on")));
  put("C1", Cell(Value::text("stop")));
  put("A2", Cell(Value::number(123456789012345.0), whole));
  put("A3", Cell(Value::number(123456789012345.0)));
  const std::string out = pdf();
  // A1's text may run over the empty B1 and is clipped at C1's left edge.
  EXPECT_NE(out.find("50.4 723 96 15 re W n\n"), std::string::npos) << out;
  EXPECT_NE(out.find("(A long text that runs on) Tj"), std::string::npos);
  // A number that does not fit its 45 points shows as many "#" as fit; in General it shortens first.
  EXPECT_NE(out.find("(#######) Tj"), std::string::npos);
  EXPECT_NE(out.find("(1.2E+14) Tj"), std::string::npos);
}

TEST_F(PrintRender, TitlesRepeatAndPagesCountAcrossSheets) {
  put("A1", Cell(Value::text("Heading")));
  put("A100", Cell(Value::number(5)));
  ok("pageLayout.pageSetup", {{"titleRows", "1:1"}, {"footer", "&CPage &P of &N"}});
  ok("home.insertSheet", json::object());
  ok("range.setValues", {{"range", "A1"}, {"values", json::array({json::array({"Other"})})}});
  ok("pageLayout.pageSetup", {{"footer", "&CPage &P of &N"}});
  const std::string out = pdf({{"sheets", "all"}});
  EXPECT_EQ(count(out, "(Heading) Tj"), 3u);  // in place on page 1, above pages 2 and 3
  for (const char* footer : {"(Page 1 of 4) Tj", "(Page 2 of 4) Tj", "(Page 3 of 4) Tj", "(Page 4 of 4) Tj"}) {
    EXPECT_EQ(count(out, footer), 1u) << footer;
  }
}

TEST_F(PrintRender, CellPictureIsResampledToItsBox) {
  // A 196 by 200 unit cell leaves a 144 by 147 point box: 300 by 307 pixels at 150 per inch.
  constexpr uint32_t kW = 4000, kH = 3000;
  std::vector<uint8_t> rgba(size_t(kW) * kH * 4, 200);
  const auto png = picture::encode_png_rgba(kW, kH, rgba);
  ASSERT_TRUE(png);
  Sheet& s = edit_sheet();
  s.cols[0].size = 196;
  s.rows[0].size = 200;
  s.set_cell_picture(0, 0, std::make_shared<const CellPicture>(CellPicture{SharedBytes::copy_of(*png), "image/png", ""}));
  const std::string out = pdf();
  EXPECT_NE(out.find("/Width 300 /Height 225 "), std::string::npos);
  EXPECT_EQ(out.find("#VALUE!"), std::string::npos);  // the picture is shown instead of the cell's value
}

TEST_F(PrintRender, FloatingPictureAloneIsPrinted) {
  // A sheet whose only content is a picture at D10 prints that picture's cells with the picture.
  std::vector<uint8_t> rgba(size_t(20) * 10 * 4, 90);
  const auto png = picture::encode_png_rgba(20, 10, rgba);
  ASSERT_TRUE(png);
  Image img;
  img.id = 1;
  img.anchor = {.cell = {9, 3}, .dx = 0, .dy = 0, .width = 100, .height = 50};
  img.data = SharedBytes::copy_of(*png);
  img.mime = "image/png";
  edit_sheet().images.push_back(img);
  EXPECT_EQ((*run("file.printPreview", json::object()))["pageList"][0]["range"], "D10:E12");
  EXPECT_NE(pdf().find("/Subtype /Image /Width 20 /Height 10 "), std::string::npos);
}

TEST(PrintPictures, HeaderSizes) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::optional<std::pair<uint32_t, uint32_t>> size;
  };
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                              0,    0,   0x0F, 0xA0, 0, 0, 0x0B, 0xB8};
  // SOI, an APP0 segment of 4 bytes, a DHT (C4, skipped) of 4 bytes, then SOF0 with height 3, width 5.
  std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 1, 2, 0xFF, 0xC4, 0, 4, 9, 9,
                               0xFF, 0xC0, 0, 11, 8, 0, 3, 0, 5, 1, 1, 0, 0, 0};
  const Case cases[] = {
      {"png", png, std::pair<uint32_t, uint32_t>{4000, 3000}},
      {"short png", std::vector<uint8_t>(png.begin(), png.begin() + 23), std::nullopt},
      {"jpeg", jpeg, std::pair<uint32_t, uint32_t>{5, 3}},
      {"gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, std::nullopt},
      {"one byte", {0xFF}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(print::image_size(c.bytes), c.size);
  }
}

TEST(PrintPictures, ResampledSizesKeepTheAspect) {
  struct Case {
    uint32_t w, h, tw, th;
    std::pair<uint32_t, uint32_t> want;
  };
  const Case cases[] = {
      {4000, 3000, 300, 307, {300, 225}},
      {4000, 3000, 4000, 4000, {4000, 3000}},
      {10, 10, 4000, 1, {1, 1}},
      {8192, 1, 1, 1, {1, 1}},
      {3, 2, 5, 5, {5, 3}},  // 3.33 rounds to 3
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    EXPECT_EQ(print::fit_size(c.w, c.h, c.tw, c.th), c.want);
  }
  // Area averaging: two black and two white columns become two grey pixels... of the averages.
  const std::vector<uint8_t> src = {0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255};
  const std::vector<uint8_t> half = print::resample_rgba(src, 4, 1, 2, 1);
  EXPECT_EQ(half, (std::vector<uint8_t>{128, 128, 128, 255, 128, 128, 128, 255}));
}

}  // namespace
}  // namespace tabryn::edit_testing
