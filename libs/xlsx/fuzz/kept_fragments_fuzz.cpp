// libFuzzer target: the relationship-reference rewrite of kept XML (gathering and remapping ids) and
// the VML shape scanner that takes note shapes out of a kept drawing.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tabryn/xlsx/kept_content.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tabryn;
  std::string_view input(reinterpret_cast<const char*>(data), size);

  std::vector<std::string> ids;
  if (auto same = passthrough::rewrite_relationship_refs(input, passthrough::collect_id, &ids)) {
    std::map<std::string, std::string> map;
    for (size_t i = 0; i < ids.size(); ++i) map[ids[i]] = "rId" + std::to_string(i + 1);
    (void)passthrough::rewrite_relationship_refs(*same, passthrough::remap_id, &map);
  }

  size_t last_end = 0;
  for (const auto& [start, end] : passthrough::find_vml_shapes(input)) {
    if (start < last_end || end <= start || end > size) __builtin_trap();
    last_end = end;
  }
  if (passthrough::remove_note_shapes(input).size() > size) __builtin_trap();
  return 0;
}
