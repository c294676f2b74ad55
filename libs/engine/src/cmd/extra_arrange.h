// The stacking, alignment and listing operations behind the arrange commands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "tabryn/engine/cmd_error.h"
#include "tabryn/engine/ops/object_anchors.h"
#include "tabryn/model/sheet.h"

namespace tabryn {
class Engine;
}

namespace tabryn::arrange {

// Moves the element at `index` one place up the stack (`forward`) or down, or to the top or the
// bottom with `to_end`; the others keep their order. An index past the end changes nothing.
template <class T>
void move_in_stack(std::vector<T>& list, size_t index, bool forward, bool to_end) {
  if (index >= list.size()) return;
  T item = std::move(list[index]);
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
  const size_t n = list.size();
  size_t place = 0;
  if (forward) {
    place = to_end ? n : std::min(index + 1, n);
  } else {
    place = to_end || index == 0 ? 0 : index - 1;
  }
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(place), std::move(item));
}

// One object chosen for alignment: its top-left corner from the sheet's top-left, in sheet units.
struct ObjectRect {
  double x = 0;
  double y = 0;
  uint32_t id = 0;
  float width = 0;
  float height = 0;
};

// The rectangles of the objects whose id is among `ids`, in list order.
std::vector<ObjectRect> object_rects(std::span<const ObjectAnchor> anchors, std::span<const uint32_t> ids,
                                     const Sheet& sheet);
// "Rectangle 3", "Picture 2", "Chart 1".
std::string fmt_name(std::string_view prefix, uint32_t id);
// The selection pane's list: shapes, then pictures, then charts, each in list order.
nlohmann::json selection_pane_entries(const Sheet& sheet);

}  // namespace tabryn::arrange

namespace tabryn::cmd::extra {

// The two stacking commands: `id` is required (a non-negative whole number), `kind` picks the list,
// `toFront` (else `toBack`) moves to the end of the stack.
std::expected<nlohmann::json, CmdError> restack_object(Engine& engine, const nlohmann::json& params, bool forward);
// The low 32 bits of each non-negative whole number of a list, in order; nothing for a non-list.
std::vector<uint32_t> collect_ids(const nlohmann::json& list);

}  // namespace tabryn::cmd::extra
