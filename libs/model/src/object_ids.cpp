// One id space for the workbook's charts, images, shapes, tables and slicers. Pivot tables keep
// numbers of their own and take no part.
#include <algorithm>
#include <limits>
#include <vector>

#include "tabryn/model/workbook.h"

namespace tabryn {

namespace {
template <class F>
void for_each_object_id(const Workbook& wb, F&& f) {
  for (const auto& sheet : wb.sheets) {
    if (!sheet) continue;
    for (const auto& o : sheet->charts) f(o.id);
    for (const auto& o : sheet->images) f(o.id);
    for (const auto& o : sheet->shapes) f(o.id);
    for (const auto& o : sheet->tables) f(o.id);
    for (const auto& o : sheet->slicers) f(o.id);
  }
}
}  // namespace

uint32_t Workbook::next_object_id() const {
  uint32_t largest = 0;
  for_each_object_id(*this, [&](uint32_t id) { largest = std::max(largest, id); });
  if (largest < std::numeric_limits<uint32_t>::max()) return largest + 1;
  // A file may carry the largest possible id; adding one would wrap to 0, so take the smallest id
  // from 1 up that no object uses instead (one always exists: a workbook cannot hold 2^32 objects).
  std::vector<uint32_t> used;
  for_each_object_id(*this, [&](uint32_t id) { used.push_back(id); });
  std::sort(used.begin(), used.end());
  uint32_t candidate = 1;
  for (uint32_t id : used) {
    if (id > candidate) break;
    if (id == candidate) ++candidate;
  }
  return candidate;
}

}  // namespace tabryn
