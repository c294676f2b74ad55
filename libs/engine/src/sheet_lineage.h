// Which sheet of the workbook before an edit each sheet after it descends from.
#pragma once

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "tabryn/model/workbook.h"

namespace tabryn {

inline constexpr size_t kNoLineage = static_cast<size_t>(-1);

// For each sheet of `after`, the index in `before` of the sheet it is (same object) or was copied
// from (`copied` lists (copy, original) pairs made during the edit), else the unclaimed sheet of
// `before` with the same name (ASCII case folded), else the unclaimed one at the same position,
// else kNoLineage for a sheet the edit added.
std::vector<size_t> sheet_lineage(const Workbook& before, const Workbook& after,
                                  std::span<const std::pair<const Sheet*, const Sheet*>> copied);

}  // namespace tabryn
