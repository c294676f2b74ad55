// libFuzzer target: the readers of foreign clipboard contents. The same bytes go through the tab-text
// reader and the HTML-table reader; the grids must respect the readers' bounds whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tabryn/engine/ops/clipboard_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tabryn::clipboard;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const TextGrid text = parse_tab_text(bytes);
  size_t fields = 0;
  for (const auto& row : text) fields += row.size();
  // Every field but the first of a row is preceded by a tab and every row but the last ends in a
  // line feed, so the grid is never larger than the bytes.
  if (fields > size + 1) __builtin_trap();
  const HtmlGrid html = parse_html_table(bytes);
  // Cells written out cost bytes; colspan filling adds at most up to the grid's cell bound.
  size_t cells = 0;
  for (const auto& row : html) cells += row.size();
  if (cells > kMaxHtmlCells + size) __builtin_trap();
  return 0;
}
