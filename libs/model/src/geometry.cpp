// Line sizes and offsets, the line at an offset, and the sheet's per-cell geometry lookups.
#include "tabryn/model/geometry.h"

#include <algorithm>
#include <cmath>

#include "tabryn/model/sheet.h"

namespace tabryn {

namespace {

// c + floor((x - o) / d), limited to the last line; d must be positive.
uint32_t default_lines_after(uint32_t c, double o, double x, double d, uint32_t count) {
  double steps = std::floor((x - o) / d);
  double idx = double(c) + (steps > 0 ? steps : 0.0);
  double last = count == 0 ? 0.0 : double(count - 1);
  // Written as a negated comparison so that an index at or past the last line, or NaN, gives the
  // last line; with no lines the answer is 0.
  if (!(idx < last)) return count == 0 ? 0 : count - 1;
  return uint32_t(idx);
}

// Clamps an index to the last line, answering 0 when there are no lines.
uint32_t limit(uint32_t i, uint32_t count) { return count == 0 ? 0 : std::min(i, count - 1); }

}  // namespace

double lines::offset(const LineMap& map, float default_size, uint32_t i) {
  const double d = double(default_size);
  double sum = double(i) * d;
  // The loop stops at the first key not below i, so it relies on the map yielding keys in
  // ascending order.
  for (auto it = map.begin(); it != map.end() && it->first < i; ++it) {
    sum += double(it->second.effective_size(default_size)) - d;
  }
  return sum;
}

LineSizes lines::sizes(const LineMap& map, float default_size, uint32_t count) {
  LineSizes out;
  out.default_size = double(default_size);
  out.count = count;
  out.spans.reserve(map.size());
  double offset = 0;
  uint64_t expected = 0;
  for (const auto& [k, info] : map) {
    offset += double(uint64_t(k) - expected) * out.default_size;
    double size = double(info.effective_size(default_size));
    out.spans.push_back({offset, k, size});
    offset += size;
    // Kept in 64 bits so that key UINT32_MAX plus one does not wrap to 0.
    expected = uint64_t(k) + 1;
  }
  return out;
}

uint32_t lines::index_at_offset(double x, double d, const LineMap& map, uint32_t count) {
  if (!(x > 0)) return 0;
  uint32_t c = 0;
  double o = 0;
  for (const auto& [k, info] : map) {
    if (k < c) continue;
    double s = o + double(k - c) * d;
    // x falls in the default-size gap before line k; with no positive default size every gap line
    // has no width, so the answer is c.
    if (x < s) return d > 0 ? default_lines_after(c, o, x, d, count) : limit(c, count);
    double e = s + double(info.effective_size(float(d)));
    if (x < e) return limit(k, count);
    // Line k is the last possible one, and c = k + 1 would wrap to 0.
    if (k == UINT32_MAX) return limit(k, count);
    c = k + 1;
    o = e;
  }
  if (!(d > 0)) return limit(c, count);
  return default_lines_after(c, o, x, d, count);
}

double LineSizes::offset_of(uint32_t i) const noexcept {
  auto it = std::lower_bound(spans.begin(), spans.end(), i,
                             [](const LineSpan& s, uint32_t v) { return s.index < v; });
  if (it == spans.begin()) return double(i) * default_size;
  const LineSpan& p = *(it - 1);
  return p.start + p.size + double(i - p.index - 1) * default_size;
}

double LineSizes::size_of(uint32_t i) const noexcept {
  auto it = std::lower_bound(spans.begin(), spans.end(), i,
                             [](const LineSpan& s, uint32_t v) { return s.index < v; });
  // Lines without a span have the default size.
  return it != spans.end() && it->index == i ? it->size : default_size;
}

uint32_t LineSizes::index_at(double x) const noexcept {
  if (!(x > 0)) return 0;
  // The last span starting at or before x either contains x or x lies in the default lines after it.
  auto it = std::upper_bound(spans.begin(), spans.end(), x,
                             [](double v, const LineSpan& s) { return v < s.start; });
  uint32_t c = 0;
  double o = 0;
  if (it != spans.begin()) {
    const LineSpan& p = *(it - 1);
    if (x < p.start + p.size) return limit(p.index, count);
    // The same wrap guard as in lines::index_at_offset: no line follows UINT32_MAX.
    if (p.index == UINT32_MAX) return limit(p.index, count);
    c = p.index + 1;
    o = p.start + p.size;
  }
  if (!(default_size > 0)) return limit(c, count);
  return default_lines_after(c, o, x, default_size, count);
}

// ---- sheet geometry ----

float Sheet::col_width(uint32_t col) const noexcept {
  auto it = cols.find(col);
  return it == cols.end() ? default_col_width : it->second.effective_size(default_col_width);
}

float Sheet::row_height(uint32_t row) const noexcept {
  auto it = rows.find(row);
  return it == rows.end() ? default_row_height : it->second.effective_size(default_row_height);
}

bool Sheet::row_hidden(uint32_t row) const noexcept {
  auto it = rows.find(row);
  return it != rows.end() && it->second.hidden;
}

// Only hidden rows can be filtered: below an autofilter header row with criteria, or in the data
// rows of a table that has a filter.
bool Sheet::row_filtered(uint32_t row) const noexcept {
  if (!row_hidden(row)) return false;
  if (autofilter && !autofilter->criteria.empty() && autofilter->range.start.row < row &&
      row <= autofilter->range.end.row) {
    return true;
  }
  for (const Table& t : tables) {
    if (t.filter.empty()) continue;
    auto data = t.data_rows();
    if (data && data->first <= row && row <= data->second) return true;
  }
  return false;
}

// The autofilter's top row counts across its columns; a table's top row counts only when it has
// both a header row and filter buttons.
bool Sheet::is_filter_header(uint32_t row, uint32_t col) const noexcept {
  if (autofilter && autofilter->range.start.row == row && autofilter->range.start.col <= col &&
      col <= autofilter->range.end.col) {
    return true;
  }
  for (const Table& t : tables) {
    if (t.filter_button && t.header_row && t.range.start.row == row && t.range.start.col <= col &&
        col <= t.range.end.col) {
      return true;
    }
  }
  return false;
}

double Sheet::row_offset(uint32_t row) const { return lines::offset(rows, default_row_height, row); }

double Sheet::col_offset(uint32_t col) const { return lines::offset(cols, default_col_width, col); }

// A stored cell's style wins, even if zero; then an explicit row style, then an explicit column
// style, then 0.
uint32_t Sheet::effective_style(uint32_t row, uint32_t col) const noexcept {
  if (const Cell* c = cells.get(row, col)) return c->style;
  if (auto it = rows.find(row); it != rows.end() && it->second.style) return *it->second.style;
  if (auto it = cols.find(col); it != cols.end() && it->second.style) return *it->second.style;
  return 0;
}

// Returns the first merge in list order that contains the cell, by a linear scan.
std::optional<RangeRef> Sheet::merge_at(uint32_t row, uint32_t col) const noexcept {
  for (const RangeRef& m : merges) {
    if (m.contains({row, col})) return m;
  }
  return std::nullopt;
}

const Table* Sheet::table_at(uint32_t row, uint32_t col) const noexcept {
  for (const Table& t : tables) {
    if (t.range.contains({row, col})) return &t;
  }
  return nullptr;
}

}  // namespace tabryn
