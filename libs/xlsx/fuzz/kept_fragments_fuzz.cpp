// libFuzzer target: the relationship-reference rewrite of kept XML (gathering and remapping ids), the
// VML shape scanner that takes note shapes out of a kept drawing, and the merge of a kept drawing
// with the notes' drawing (the input split at its first NUL into the two texts).
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tabryn/xlsx/kept_content.h"
#include "tabryn/xlsx/kept_write.h"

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

  const size_t split = std::min(input.find('\0'), input.size());
  auto kept = std::make_shared<KeptContent>();
  kept->vml_drawing = KeptPart{.path = "xl/drawings/vmlDrawing1.vml",
                               .content_type = "application/vnd.openxmlformats-officedocument.vmlDrawing",
                               .rels = {},
                               .data = std::make_shared<const std::string>(input.substr(0, split))};
  passthrough::KeptWriteContext context;
  context.kept = kept;
  PackageParts package;
  const std::string notes(input.substr(std::min(split + 1, input.size())));
  (void)passthrough::write_vml_notes(context, notes, "xl/drawings/vmlDrawing1.vml", package);
  for (size_t at = input.find("_x0000_s"); at != std::string_view::npos; at = input.find("_x0000_s", at + 1)) {
    (void)passthrough::shape_number_after(input, at + 8);
  }
  return 0;
}
