// Which sheet of the workbook before an edit each sheet after it descends from.
#pragma once

#include <cstddef>
#include <vector>

#include "tabryn/model/workbook.h"

namespace tabryn {

inline constexpr size_t kNoLineage = static_cast<size_t>(-1);

// For each sheet of `after`, the index in `before` of the sheet it is (same object), else of the
// sheet whose identity (Sheet::uid) it carries, which every copy keeps through renames and moves;
// kNoLineage for a sheet the edit added. Each sheet of `before` is claimed at most once, the same
// object first, so a naive copy placed beside its source never takes the source's place.
std::vector<size_t> sheet_lineage(const Workbook& before, const Workbook& after);

}  // namespace tabryn
