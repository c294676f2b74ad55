// A two-page document using every drawing call, compared byte for byte with tests/golden/document.pdf.
// TABRYN_REGEN_GOLDEN=1 rewrites the file (review the change like code; the file opens in PDF readers).
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tabryn/pdf/writer.h"

namespace tabryn {
namespace {

// Every input is fixed, so the writer gives the same bytes on every run, and any change in what it
// emits fails the comparison.
std::string golden_document() {
  PdfWriter w;
  w.title = "Golden";
  // The dash in the author sends the information dictionary down its hex UTF-16 path.
  w.author = "Tabryn tests \xE2\x80\x94 writer";
  const PdfColor black{0, 0, 0, 255}, red{255, 0, 0, 255}, blue{0, 0, 255, 255}, grey{128, 128, 128, 255};

  PdfPage& p1 = w.add_page(612, 792);
  p1.fill_rect(36, 36, 540, 20, PdfColor{230, 240, 255, 255});
  p1.stroke_rect(36, 36, 540, 20, 0.5f, grey);
  p1.text(40, 51, 12, PdfFont::HelveticaBold, black, "Quarterly report (draft) \\ 2026");
  p1.save_state();
  p1.clip_rect(36, 70, 200, 100);
  const std::vector<float> dash{3, 2};
  p1.line(36, 80, 300, 80, 1, red, dash);
  p1.text(40, 100, 10, PdfFont::TimesRoman, black, "Caf\xC3\xA9 \xE2\x82\xAC" "5 \xE2\x80\x94 clipped at 236 points wide");
  p1.restore_state();
  const std::vector<PdfPoint> zigzag{{40, 200}, {80, 180}, {120, 220}, {160, 190}};
  p1.polyline(zigzag, 1.5f, blue);
  const std::vector<PdfPoint> triangle{{200, 180}, {260, 230}, {180, 240}};
  p1.polygon(triangle, PdfColor{255, 220, 0, 255}, PdfStroke{black, 1});
  p1.circle(350, 210, 30, std::nullopt, PdfStroke{red, 2});
  p1.text(450, 300, 14, PdfFont::CourierOblique, grey, "turned", std::numbers::pi_v<float> / 2);
  std::vector<uint8_t> rgba;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) rgba.insert(rgba.end(), {uint8_t(60 * x), uint8_t(100 * y), 200, uint8_t(x == 3 ? 128 : 255)});
  p1.image(36, 320, 80, 60, rgba, 4, 3);

  // A4 landscape, in points.
  PdfPage& p2 = w.add_page(841.89f, 595.28f);
  p2.text(72, 72, 11, PdfFont::TimesItalic, black, "Second page, A4 landscape");
  const std::vector<uint8_t> opaque(2 * 2 * 4, 255);
  p2.image(72, 100, 20, 20, opaque, 2, 2);
  p2.save_state();  // left open: finishing closes it
  p2.clip_rect(0, 0, 100, 100);
  return std::move(w).finish();
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(PdfGolden, Document) {
  // TABRYN_TEST_DATA is supplied at build time as the test data directory.
  const std::string path = std::string(TABRYN_TEST_DATA) + "/golden/document.pdf";
  const std::string bytes = golden_document();
  const char* regen = std::getenv("TABRYN_REGEN_GOLDEN");
  // Only the exact value "1" rewrites. The test then returns without comparing, so it passes.
  if (regen && std::string(regen) == "1") {
    std::ofstream(path, std::ios::binary) << bytes;
    return;
  }
  // A missing file reads as an empty string and fails here, with the hint.
  EXPECT_EQ(read_file(path), bytes) << path << " differs; TABRYN_REGEN_GOLDEN=1 rewrites it";
}

}  // namespace
}  // namespace tabryn
