// The drawing of a sheet in a save: image parts, chart and extended chart parts (with their style
// parts), the drawing part that places them and the worksheet's drawing element.
#include <vector>

#include <fmt/format.h>

#include "tabryn/model/workbook.h"
#include "tabryn/xlsx/chart_part.h"
#include "tabryn/xlsx/chartex_part.h"
#include "tabryn/xlsx/drawing_part.h"
#include "worksheet_parts.h"

namespace tabryn::xlsx::sheet_writer {

namespace {

constexpr std::string_view kDrawingContentType = "application/vnd.openxmlformats-officedocument.drawing+xml";

// Each call takes the next package-wide image number, so media names never collide across sheets.
// The extension comes from the MIME type and the bytes, and is registered as a default content
// type before the part is added. The target starts with "../" because these relationships belong
// to the drawing part, not to the media folder.
std::string image_part(const Image& image, PackageParts& package, Relationships& drawing_rels) {
  const uint32_t n = ++package.image_counter;
  const std::string_view ext = drawing::image_extension(image.mime, image.data.bytes());
  package.add_default(ext, drawing::image_content_type(ext));
  const auto bytes = image.data.bytes();
  package.add_part(fmt::format("xl/media/image{}.{}", n, ext), std::nullopt, std::string(bytes.begin(), bytes.end()));
  return drawing_rels.add("image", fmt::format("../media/image{}.{}", n, ext));
}

// Plain and extended charts share chart_counter, so chart{n} and chartEx{n} never use the same n.
// The returned id goes into drawing_rels for the drawing's graphic frame.
std::string chart_part(const Workbook& workbook, size_t sheet_index, const Chart& chart, PackageParts& package,
                       Relationships& drawing_rels) {
  const uint32_t n = ++package.chart_counter;
  // Only extended charts get companion style and colors parts and their own relationships file.
  if (!drawing::is_extended_chart(chart.kind)) {
    package.add_part(fmt::format("xl/charts/chart{}.xml", n), chart::kChartContentType,
                     chart::write(workbook, sheet_index, chart));
    return drawing_rels.add("chart", fmt::format("../charts/chart{}.xml", n));
  }
  package.add_part(fmt::format("xl/charts/chartEx{}.xml", n), chartex::kChartExContentType,
                   chartex::write(workbook, sheet_index, chart, package.chart_formulas));
  package.add_part(fmt::format("xl/charts/style{}.xml", n), chartex::kStyleContentType, chartex::write_style());
  package.add_part(fmt::format("xl/charts/colors{}.xml", n), chartex::kColorsContentType, chartex::write_colors());
  // These targets carry no "../" because this rels file sits beside chartEx{n}.xml under
  // xl/charts/_rels.
  Relationships chart_rels;
  chart_rels.add_uri(chartex::kStyleRelType, fmt::format("style{}.xml", n));
  chart_rels.add_uri(chartex::kColorsRelType, fmt::format("colors{}.xml", n));
  package.add_part(fmt::format("xl/charts/_rels/chartEx{}.xml.rels", n), std::nullopt, chart_rels.to_xml());
  // Extended charts are linked by a full relationship type URI through add_uri, where plain charts
  // use the short "chart" name.
  return drawing_rels.add_uri(chartex::kChartExRelType, fmt::format("../charts/chartEx{}.xml", n));
}

}  // namespace

void write_drawing(std::string& out, const Workbook& workbook, size_t sheet_index, Relationships& rels,
                   PackageParts& package) {
  const Sheet* sheet = workbook.sheet(sheet_index);
  // A missing sheet, or one with no images, charts or shapes, gets no drawing part and no drawing
  // element.
  if (!sheet || (sheet->images.empty() && sheet->charts.empty() && sheet->shapes.empty())) return;
  // The number is taken before any object is written, so the drawing part, its rels part and the
  // worksheet relationship all share this n.
  const uint32_t n = ++package.drawing_counter;
  Relationships drawing_rels;
  std::vector<drawing::DrawingObject> objects;
  objects.reserve(sheet->images.size() + sheet->charts.size() + sheet->shapes.size());
  for (const Image& image : sheet->images) {
    // Images without bytes get no media part and no placement; the drawing part is still written
    // when such images are all the sheet has.
    if (image.data.empty()) continue;
    objects.push_back({&image, image_part(image, package, drawing_rels)});
  }
  for (const Chart& chart : sheet->charts) {
    objects.push_back({&chart, chart_part(workbook, sheet_index, chart, package, drawing_rels)});
  }
  // Shapes are drawn inline and need no part, so their relationship id is empty.
  for (const Shape& shape : sheet->shapes) objects.push_back({&shape, std::string()});

  package.add_part(fmt::format("xl/drawings/drawing{}.xml", n), kDrawingContentType,
                   drawing::write(*sheet, workbook.theme, objects));
  // A sheet whose drawing holds only shapes has no drawing relationships, so no empty rels part is
  // written.
  if (!drawing_rels.entries.empty()) {
    package.add_part(fmt::format("xl/drawings/_rels/drawing{}.xml.rels", n), std::nullopt, drawing_rels.to_xml());
  }
  // The relationship is added to the worksheet's own rels, and its id ties the drawing element to
  // the part.
  const std::string id = rels.add("drawing", fmt::format("../drawings/drawing{}.xml", n));
  out += "<drawing r:id=\"" + id + "\"/>";
}

}  // namespace tabryn::xlsx::sheet_writer
