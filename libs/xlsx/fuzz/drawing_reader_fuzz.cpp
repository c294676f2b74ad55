// libFuzzer target: the drawing part reader over a package whose drawing part (the input up to a 0x01
// byte) and its relationships (after it) come from the input, beside a fixed picture, chart part and
// extended chart part. What was read is written as a drawing part again, and every ink stroke the
// reader accepted must be written in the path form. Seeds: fuzz/seeds/drawing_reader.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tabryn/model/sheet.h"
#include "tabryn/xlsx/drawing_part.h"
#include "tabryn/xlsx/drawing_read.h"
#include "tabryn/xlsx/package.h"
#include "tabryn/xlsx/read_context.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tabryn;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t cut = input.find('\x01');
  const std::string_view drawing = input.substr(0, cut);
  const std::string_view rels = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
  const std::vector<std::pair<std::string, std::string>> parts = {
      {"xl/drawings/drawing1.xml", std::string(drawing)},
      {"xl/drawings/_rels/drawing1.xml.rels", std::string(rels)},
      {"xl/media/image1.png", "\x89PNG\r\n\x1A\n"},
      {"xl/charts/chart1.xml",
       "<chartSpace><chart><plotArea><barChart><barDir val=\"col\"/><ser><val><numRef><f>S!$A$1:$A$3</f></numRef>"
       "</val></ser></barChart></plotArea></chart></chartSpace>"},
      {"xl/charts/chartEx1.xml",
       "<chartSpace><chartData><data id=\"0\"><numDim type=\"val\"><f>_xlchart.v1.0</f></numDim></data></chartData>"
       "<chart><plotArea><plotAreaRegion><series layoutId=\"waterfall\"><dataId val=\"0\"/></series>"
       "</plotAreaRegion></plotArea></chart></chartSpace>"},
  };
  auto zip = package::write_zip(parts);
  if (!zip) return 0;
  auto pkg = package::open_zip(std::move(*zip));
  if (!pkg) return 0;
  XlsxReadContext context;
  context.package = std::move(*pkg);
  context.chart_names["_xlchart.v1.0"] = "S!$B$1:$B$4";
  Sheet sheet = Sheet::make("S");
  sheet.cols[2].size = 100.0f;
  sheet.rows[1].hidden = true;
  if (!drawing::read(context, "xl/drawings/drawing1.xml", sheet)) return 0;

  std::vector<drawing::DrawingObject> objects;
  for (const Image& i : sheet.images) objects.push_back({&i, "rId1"});
  for (const Chart& c : sheet.charts) objects.push_back({&c, "rId2"});
  for (const Shape& s : sheet.shapes) {
    objects.push_back({&s, ""});
    if (s.kind == ShapeKind::Ink && !drawing::write_ink_stroke(s, 2, Theme::make_default())) __builtin_trap();
  }
  (void)drawing::write(sheet, Theme::make_default(), objects);
  return 0;
}
