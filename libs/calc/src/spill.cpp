// Spill tests, the write-back of a wave's spills into the sheets, and legacy array-formula fitting.
#include "tabryn/calc/spill.h"

#include <algorithm>
#include <limits>

#include "tabryn/calc/dep_graph.h"
#include "tabryn/calc/spill_scan.h"
#include "tabryn/calc/value_eq.h"
#include "tabryn/model/workbook.h"

namespace tabryn::calc {

namespace {

// The sum is formed in 64 bits and saturates at the largest uint32_t instead of wrapping around to
// a small row or column.
uint32_t far_edge(uint32_t start, uint64_t count_minus_one) noexcept {
  const uint64_t s = uint64_t(start) + count_minus_one;
  return s > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max() : static_cast<uint32_t>(s);
}

// Bounds are inclusive, so rectangles that share only an edge cell count as overlapping.
bool overlaps(const RangeRef& a, const RangeRef& b) noexcept {
  return a.start.row <= b.end.row && a.end.row >= b.start.row && a.start.col <= b.end.col && a.end.col >= b.start.col;
}

bool contains_rect(const RangeRef& outer, const RangeRef& inner) noexcept {
  return outer.start.row <= inner.start.row && outer.start.col <= inner.start.col && outer.end.row >= inner.end.row &&
         outer.end.col >= inner.end.col;
}

RangeRef bounding(const RangeRef& a, const RangeRef& b) noexcept {
  return {{std::min(a.start.row, b.start.row), std::min(a.start.col, b.start.col)},
          {std::max(a.end.row, b.end.row), std::max(a.end.col, b.end.col)}};
}

SpillRect as_spill_rect(uint64_t sheet, const RangeRef& r) { return {sheet, r.start.row, r.start.col, r.end.row, r.end.col}; }

// The spilled values of the sheet inside the rectangle, row by row.
template <class F>
void for_spill_values_in(const Sheet& s, const RangeRef& rect, F&& f) {
  // The map must be ordered by row, then column. A key left of the rectangle jumps to the
  // rectangle's left edge on the same row, and a key right of it jumps to the next row's left
  // edge, so only cells inside are passed to f.
  if (s.spill_values.empty()) return;
  auto it = s.spill_values.lower_bound(CellRef{rect.start.row, rect.start.col});
  while (it != s.spill_values.end() && it->first.row <= rect.end.row) {
    const CellRef at = it->first;
    if (at.col < rect.start.col) {
      it = s.spill_values.lower_bound(CellRef{at.row, rect.start.col});
      continue;
    }
    if (at.col > rect.end.col) {
      // Stops here because at.row + 1 would overflow on the last possible row.
      if (at.row == std::numeric_limits<uint32_t>::max()) break;
      it = s.spill_values.lower_bound(CellRef{at.row + 1, rect.start.col});
      continue;
    }
    f(at, it->second);
    ++it;
  }
}

}  // namespace

// When zero_as_one is set, a zero dimension counts as one. Otherwise its far edge saturates past
// the sheet, so within_sheet rejects an empty array. Example: row 2 with 3 rows ends at row 4.
RangeRef spill_rect(uint32_t row, uint32_t col, uint64_t rows, uint64_t cols, bool zero_as_one) noexcept {
  auto minus_one = [&](uint64_t n) -> uint64_t {
    if (n == 0) return zero_as_one ? 0 : std::numeric_limits<uint64_t>::max() / 2;
    return n - 1;
  };
  return {{row, col}, {far_edge(row, minus_one(rows)), far_edge(col, minus_one(cols))}};
}

bool within_sheet(const RangeRef& r) noexcept { return r.end.row <= kLastRow && r.end.col <= kLastCol; }

bool merge_overlaps(const Sheet& sheet, const RangeRef& r) noexcept {
  return std::any_of(sheet.merges.begin(), sheet.merges.end(), [&](const RangeRef& m) { return overlaps(m, r); });
}

// The spill is blocked when the rectangle leaves the sheet, touches a merge, has a table at the
// anchor, or covers occupied cells. Spilled values inside it block only when they belong to
// another anchor that is not pending in this wave; the anchor's own earlier spill never blocks.
bool spill_blocked_at_eval(const Sheet& sheet, const CellKey& anchor, const Array& a, const PendingMap& pending) {
  const RangeRef n = spill_rect(anchor.row, anchor.col, a.rows, a.cols, true);
  if (!within_sheet(n)) return true;
  if (merge_overlaps(sheet, n)) return true;
  if (sheet.table_at(anchor.row, anchor.col) != nullptr) return true;
  if (spill_area_occupied(sheet.cells, as_spill_rect(anchor.sheet, n), anchor.row, anchor.col)) return true;
  if (sheet.spill_values.empty()) return false;
  std::optional<RangeRef> own;
  if (auto it = sheet.spill_ranges.find(CellRef{anchor.row, anchor.col}); it != sheet.spill_ranges.end()) {
    own = it->second;
  }
  bool blocked = false;
  for_spill_values_in(sheet, n, [&](const CellRef& at, const Value&) {
    // blocked makes the remaining callbacks return early, since the walk cannot be stopped from
    // inside f.
    if (blocked || (own && own->contains(at))) return;
    // A spill left by an anchor that is evaluated again in this wave may move out of the way.
    for (const auto& [other, covered] : sheet.spill_ranges) {
      if (other == CellRef{anchor.row, anchor.col} || !covered.contains(at)) continue;
      if (!pending.contains(CellKey{anchor.sheet, other.row, other.col})) {
        blocked = true;
        return;
      }
    }
  });
  return blocked;
}

// Unlike spill_blocked_at_eval, tables and existing spilled values are not checked here.
std::optional<RangeRef> spill_range_for(const Sheet& sheet, const CellKey& anchor, const Array& a) {
  const RangeRef n = spill_rect(anchor.row, anchor.col, a.rows, a.cols, true);
  if (!within_sheet(n)) return std::nullopt;
  if (spill_area_occupied(sheet.cells, as_spill_rect(anchor.sheet, n), anchor.row, anchor.col)) return std::nullopt;
  if (merge_overlaps(sheet, n)) return std::nullopt;
  return n;
}

void write_back_spills(Workbook& wb, const DepGraph& graph, const ArrayMap& arrays, std::span<const CellKey> wave,
                       std::vector<CellKey>& next) {
  std::vector<std::pair<uint64_t, RangeRef>> shrunk;
  std::optional<CellKey> last;
  for (const CellKey& k : wave) {
    // Only adjacent repeats are skipped, so wave must keep duplicate keys next to each other.
    if (last && *last == k) continue;  // a repeated cell of the first wave is written once
    last = k;
    const Sheet* view = wb.sheet(k.sheet);
    if (view == nullptr) continue;
    const CellRef at{k.row, k.col};
    auto arr_it = arrays.find(k);
    const Array* a = arr_it != arrays.end() ? arr_it->second.get() : nullptr;
    auto old_it = view->spill_ranges.find(at);
    std::optional<RangeRef> old;
    if (old_it != view->spill_ranges.end()) old = old_it->second;
    if (!a && !old) continue;

    // An unchanged spill (same rectangle, same values) is left as it is: its readers already saw it.
    if (a && old) {
      const RangeRef n = spill_rect(k.row, k.col, a->rows, a->cols, false);
      if (n == *old && within_sheet(n) && !merge_overlaps(*view, n) && view->table_at(k.row, k.col) == nullptr) {
        bool same = true;
        // Index 0 is the anchor itself, so comparison starts at 1. Element i sits i / cols rows
        // down and i % cols columns right. Example: in a 2x3 array, index 4 is one row down and
        // one column right.
        for (uint64_t i = 1; same && i < uint64_t(a->rows) * a->cols; ++i) {
          const CellRef c{static_cast<uint32_t>(k.row + i / a->cols), static_cast<uint32_t>(k.col + i % a->cols)};
          auto it = view->spill_values.find(c);
          // Data missing at the end reads as an empty value.
          const Value& want = i < a->data.size() ? a->data[i] : Value();
          same = it != view->spill_values.end() && value_eq(it->second, want) && !view->cells.is_occupied(c.row, c.col);
        }
        if (same) continue;
      }
    }

    Sheet* s = wb.sheet_mut(k.sheet);
    if (old) {
      // The old spilled values are erased before the new rectangle is tested, so the anchor's own
      // earlier spill does not block it. The scan runs from the old top-left key to the old last
      // row.
      for (auto it = s->spill_values.lower_bound(old->start); it != s->spill_values.end() && it->first.row <= old->end.row;) {
        if (old->contains(it->first)) {
          it = s->spill_values.erase(it);
        } else {
          ++it;
        }
      }
      s->spill_ranges.erase(at);
    }
    std::optional<RangeRef> changed;
    if (a) {
      const RangeRef n = spill_rect(k.row, k.col, a->rows, a->cols, false);
      // A blocked spill leaves nothing spilled and sets the anchor cell, if it exists, to #SPILL!.
      bool blocked = !within_sheet(n) || merge_overlaps(*s, n) || s->table_at(k.row, k.col) != nullptr;
      if (!blocked) blocked = spill_target_blocked(s->cells, s->spill_values, as_spill_rect(k.sheet, n), k.row, k.col);
      if (!blocked) {
        const uint64_t count = uint64_t(a->rows) * a->cols;
        for (uint64_t i = 1; i < count; ++i) {
          const CellRef c{static_cast<uint32_t>(k.row + i / a->cols), static_cast<uint32_t>(k.col + i % a->cols)};
          s->spill_values.insert_or_assign(c, i < a->data.size() ? a->data[i] : Value());
        }
        s->spill_ranges.insert_or_assign(at, n);
        // Readers of both the old and the new cells must be queued, so changed is their bounding
        // box. Example: old A1:A3 and new A1:C1 give A1:C3.
        changed = old ? bounding(n, *old) : n;
      } else {
        if (Cell* cell = s->cells.get_mut(k.row, k.col)) cell->value = Value::error(CellError::Spill);
        changed = old;
      }
    } else {
      changed = old;
    }
    if (changed) {
      std::vector<CellKey> deps;
      graph.dependents_of_range(k.sheet, *changed, deps);
      for (const CellKey& d : deps) {
        // The anchor itself is not queued again.
        if (d != k) next.push_back(d);
      }
    }
    if (old) {
      auto now_it = s->spill_ranges.find(at);
      // An old spill that is gone, or no longer covers its old rectangle, frees cells that another
      // anchor may have been blocked by.
      if (now_it == s->spill_ranges.end() || !contains_rect(now_it->second, *old)) shrunk.emplace_back(k.sheet, *old);
    }
  }
  for (const auto& [sheet, o] : shrunk) {
    const Sheet* s = wb.sheet(sheet);
    if (s == nullptr) continue;
    // Formula cells that formula_cells_up_left returns for the freed rectangle's bottom-right
    // corner and that currently show #SPILL! are retried in the next wave.
    for (const CellKey& f : graph.formula_cells_up_left(sheet, o.end.row, o.end.col)) {
      const Value v = s->cell_value(f.row, f.col);
      if (v.is_error() && v.as_error() == CellError::Spill) next.push_back(f);
    }
  }
}

// More than kMaxFitCells cells is #NUM!. A one-cell rectangle takes the scalar, and a scalar fills
// every cell. A one-row or one-column array is repeated across the rectangle, and positions beyond
// the array are #N/A. Example: a 1x2 array fitted to 3x3 repeats its row in each row and puts #N/A
// in the third column.
Value fit_array_formula(const Value& v, const RangeRef& rect) {
  const uint64_t rows = rect.rows();
  const uint64_t cols = rect.cols();
  const uint64_t n = rows * cols;
  if (n > kMaxFitCells) return Value::error(CellError::Num);
  if (n == 1) return v.is_array() ? v.to_scalar() : v;
  std::vector<Value> data;
  data.reserve(static_cast<size_t>(n));
  if (!v.is_array()) {
    data.assign(static_cast<size_t>(n), v);
  } else {
    const Array& a = v.as_array();
    for (uint64_t r = 0; r < rows; ++r) {
      for (uint64_t c = 0; c < cols; ++c) {
        const uint64_t sr = a.rows == 1 ? 0 : r;
        const uint64_t sc = a.cols == 1 ? 0 : c;
        const uint64_t i = sr * a.cols + sc;
        if (sr < a.rows && sc < a.cols && i < a.data.size()) {
          data.push_back(a.data[i]);
        } else {
          data.push_back(Value::error(CellError::NA));
        }
      }
    }
  }
  auto arr = Array::from_vec(static_cast<size_t>(rows), static_cast<size_t>(cols), std::move(data));
  // A failed construction of the array is reported as #VALUE!.
  if (!arr) return Value::error(CellError::Value);
  return Value::from_array(std::move(*arr));
}

}  // namespace tabryn::calc
