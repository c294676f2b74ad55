// libFuzzer target: the chart part reader over any parsed part, then the writer over what it read
// (references resolved against a small workbook) and the reader again over the written text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tabryn/model/workbook.h"
#include "tabryn/xlsx/chart_part.h"
#include "tabryn/xlsx/xml_tree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tabryn;
  auto root = xml::parse_document(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!root) return 0;
  const auto chart = chart::read(*root);
  if (!chart) return 0;
  static const Workbook book = [] {
    Workbook wb = Workbook::make();
    Sheet& s = *wb.sheet_mut(0);
    s.set_cell(0, 0, Cell(Value::text("name")));
    s.set_cell(1, 0, Cell(Value::number(1)));
    s.set_cell(2, 1, Cell(Value::error(CellError::NA)));
    return wb;
  }();
  const std::string text = chart::write(book, 0, *chart);
  auto again = xml::parse_document(text);
  if (!again || !chart::read(*again)) __builtin_trap();  // what the writer writes must read back
  return 0;
}
