// Anchor lists of a sheet's drawing objects, and the locked-cell test of a block.
#include "tabryn/engine/ops/object_anchors.h"

#include "tabryn/engine/ops/locked_cells.h"

namespace tabryn {

namespace arrange {

std::vector<ObjectAnchor> object_anchors(Sheet& sheet, std::string_view kind) {
  std::vector<ObjectAnchor> out;
  auto take = [&](auto& list) {
    out.reserve(list.size());
    for (auto& o : list) out.push_back({o.id, std::ref(o.anchor)});
  };
  if (kind == "chart") {
    take(sheet.charts);
  } else if (kind == "image") {
    take(sheet.images);
  } else {
    take(sheet.shapes);
  }
  return out;
}

}  // namespace arrange

namespace protection {

bool any_locked_cell(CellRange cells, const StyleTable& styles) {
  for (const CellEntry& e : cells) {
    if (styles.style(e.cell.style).protection.locked) return true;
  }
  return false;
}

}  // namespace protection

}  // namespace tabryn
