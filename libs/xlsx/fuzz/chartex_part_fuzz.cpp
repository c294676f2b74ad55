// libFuzzer target: the extended chart reader over any parsed part, then the writer over what it read
// (references resolved against a small workbook) and the reader again over the written text, which
// must give a chart of the same kind. Seeds: fuzz/seeds/chartex_part.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tabryn/model/workbook.h"
#include "tabryn/xlsx/chartex_part.h"
#include "tabryn/xlsx/xml_tree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tabryn;
  auto root = xml::parse_document(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!root) return 0;
  const auto chart = chartex::read(*root);
  if (!chart) return 0;
  static const Workbook book = [] {
    Workbook wb = Workbook::make();
    Sheet& s = *wb.sheet_mut(0);
    s.set_cell(0, 0, Cell(Value::text("name")));
    s.set_cell(1, 0, Cell(Value::number(-1)));
    s.set_cell(2, 0, Cell(Value::number(2)));
    s.set_cell(3, 1, Cell(Value::error(CellError::NA)));
    return wb;
  }();
  std::vector<std::string> chart_data;
  const std::string text = chartex::write(book, 0, *chart, chart_data);
  auto again = xml::parse_document(text);
  if (!again) __builtin_trap();
  const auto back = chartex::read(*again);
  if (!back || back->kind != chart->kind || back->series.size() != chart->series.size()) __builtin_trap();
  return 0;
}
