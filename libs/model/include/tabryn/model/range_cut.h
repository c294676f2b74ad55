// Cutting cells out of a list of rectangles, as clearing validation or conditional formatting over
// part of a range does: the rest of each rectangle stays, split into at most four pieces.
#pragma once

#include <span>
#include <vector>

#include "tabryn/core/cell_ref.h"

namespace tabryn::ranges {

// Whether the two rectangles share a cell.
bool intersect(const RangeRef& a, const RangeRef& b) noexcept;
// `from` without the cells of `cut`: each rectangle that misses every cut stays as it is; one that is
// cut becomes the pieces around the cut (rows above, rows below, then columns left and right within
// the shared rows), in order.
std::vector<RangeRef> subtract(std::span<const RangeRef> from, std::span<const RangeRef> cut);

}  // namespace tabryn::ranges
