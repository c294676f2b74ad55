// libFuzzer target: the chart-ex data reader, the alternate-content expansion and the list selections
// over every element of a parsed part, and the sector-table walks over the raw bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "tabryn/xlsx/alternate_content.h"
#include "tabryn/xlsx/chartex_data_read.h"
#include "tabryn/xlsx/list_selection.h"
#include "tabryn/xlsx/xml_tree.h"

// Traps only where a helper's result breaks a bound checked here.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tabryn;
  const std::span<const uint8_t> bytes(data, size);
  // Empty input gives 0, so the walks still get defined positions.
  const uint64_t first = size > 0 ? data[0] : 0;
  std::vector<uint32_t> words = cfb::collect_u32_entries(bytes, first, UINT64_MAX);
  cfb::append_sector_numbers(words, bytes, 0, first * 7);
  // Both walks together may never collect more words than the input has bytes.
  if (words.size() > size) __builtin_trap();

  auto root = xml::parse_document(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!root) return 0;
  // An explicit stack visits every element, children after parents, without recursion, so deep
  // nesting cannot overflow the call stack.
  std::vector<const XmlElement*> todo = {&*root};
  while (!todo.empty()) {
    const XmlElement& e = *todo.back();
    todo.pop_back();
    (void)chartex::read_data(e);
    const auto expanded = drawing::expand_alternate_content(e.children);
    for (const XmlElement* x : expanded) {
      if (x == nullptr) __builtin_trap();
    }
    (void)pivot::data_item_elements(e.children, "item");
    size_t cursor = 0;
    size_t points = 0;
    while (chart::next_literal_value(e.children, cursor, "pt", e.name)) ++points;
    // The cursor must end exactly at the last child, and no child may count as more than one
    // point.
    if (points > e.children.size() || cursor != e.children.size()) __builtin_trap();
    for (const XmlElement& c : e.children) todo.push_back(&c);
  }
  return 0;
}
