// What a copy records: whole-line ranges cut down to the data, and a selection of several aligned
// ranges packed into one block of a private workbook copy.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "tabryn/core/cell_ref.h"
#include "tabryn/model/workbook.h"

namespace tabryn::clipboard {

// A range over whole columns or whole rows cut to the sheet's used range (widened to hold the
// range's top-left cell); any other range unchanged.
RangeRef trim_to_used(const Sheet& sheet, const RangeRef& range);
// trim_to_used of each range, in order.
std::vector<RangeRef> trim_all(const Sheet& sheet, std::span<const RangeRef> ranges);

// Removes the entries of a position-keyed map whose cell lies inside `rect` and gives them back in
// key order.
template <class T>
std::vector<std::pair<CellRef, T>> take_in_rect(std::map<CellRef, T>& map, const RangeRef& rect) {
  std::vector<std::pair<CellRef, T>> out;
  for (auto it = map.lower_bound(rect.start); it != map.end() && it->first.row <= rect.end.row;) {
    if (rect.contains(it->first)) {
      out.emplace_back(it->first, std::move(it->second));
      it = map.erase(it);
    } else {
      ++it;
    }
  }
  return out;
}

// Ranges that all span the same rows are packed side by side (by first column), otherwise ranges
// that all span the same columns are stacked (by first row), into one block at the first range's
// top-left, on a copy of `book` whose sheet `sheet` holds the shown values (no formulas), styles,
// pictures, comments, merges and line records of the sources there. Nothing for an empty list,
// ranges that line up neither way, overlapping neighbours, a block passing the sheet's edge or a
// sheet index past the end.
std::optional<std::pair<Workbook, RangeRef>> combine_ranges(const Workbook& book, size_t sheet,
                                                            std::span<const RangeRef> ranges);

}  // namespace tabryn::clipboard
