// Statistics of a selection: stored cells first, then spilled values, each position counted once.
#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "tabryn/engine/display.h"

namespace tabryn {

// JSON has no value for infinity or NaN, so non-finite figures, such as an overflowing sum, are
// written as null.
nlohmann::json SelectionStats::to_json_value() const {
  auto num = [](double x) { return std::isfinite(x) ? nlohmann::json(x) : nlohmann::json(nullptr); };
  nlohmann::json j = nlohmann::json::object();
  // average is absent when no numeric cell was counted, and then it is written as null.
  j["average"] = average ? num(*average) : nlohmann::json(nullptr);
  j["count"] = count;
  j["max"] = num(max);
  j["min"] = num(min);
  j["numeric"] = numeric;
  j["sum"] = num(sum);
  return j;
}

namespace display {

SelectionStats selection_stats(const Sheet& sheet, std::span<const RangeRef> ranges) {
  SelectionStats st;
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  // Each key packs the row into the high 32 bits and the column into the low 32. A position
  // covered by overlapping ranges, or by both a stored cell and a spilled value, is counted once.
  // Stored cells are visited first, so they win.
  std::unordered_set<uint64_t> seen;
  const std::optional<RangeRef> used = sheet.used_range();

  auto visit = [&](uint32_t row, uint32_t col, const Value& v) {
    // A position is marked seen before the hidden and empty checks. So a hidden or empty stored
    // cell still hides a spilled value at the same place.
    if (!seen.insert((uint64_t(row) << 32) | col).second) return;
    if (sheet.row_hidden(row)) return;
    if (v.is_empty()) return;
    ++st.count;
    if (v.is_number()) {
      const double x = v.as_number();
      ++st.numeric;
      st.sum += x;
      if (x < lo) lo = x;
      if (x > hi) hi = x;
    }
  };

  for (const RangeRef& r : ranges) {
    if (!used) break;
    // A range that misses the used range entirely is skipped. Otherwise it is clipped to the
    // overlap o, so a whole-column selection only walks used cells.
    if (r.start.row > used->end.row || used->start.row > r.end.row || r.start.col > used->end.col ||
        used->start.col > r.end.col) {
      continue;
    }
    const RangeRef o{{std::max(r.start.row, used->start.row), std::max(r.start.col, used->start.col)},
                     {std::min(r.end.row, used->end.row), std::min(r.end.col, used->end.col)}};
    for (CellEntry e : sheet.cells.iter_range(o)) visit(e.row, e.col, e.cell.value);
    for (auto it = sheet.spill_values.lower_bound(o.start); it != sheet.spill_values.end(); ++it) {
      // The break on row relies on spill_values being ordered by row first. Columns outside o are
      // filtered by contains.
      if (it->first.row > o.end.row) break;
      if (o.contains(it->first)) visit(it->first.row, it->first.col, it->second);
    }
  }
  // min and max stay at their default values when no number was found.
  if (st.numeric > 0) {
    st.average = st.sum / static_cast<double>(st.numeric);
    st.min = lo;
    st.max = hi;
  }
  return st;
}

}  // namespace display
}  // namespace tabryn
