/*
 * Independent helpers for several commands. They pick the series a chart edit targets, list and
 * de-duplicate the cells of a solver range, turn value lists into numbers for analysis, compute
 * forecast timeline points stepped by number or by whole months, and collect the spilled cells
 * inside a print rectangle. They share no state.
 */
#include "tabryn/engine/ops/cell_lists.h"

#include <cmath>
#include <string>
#include <unordered_set>

#include "tabryn/core/date.h"

namespace tabryn {

namespace chart {

std::vector<size_t> target_series(size_t n, std::optional<size_t> index) {
  // A given index is returned as is, without being checked against n; with no index every series
  // 0..n-1 is targeted.
  if (index) return {*index};
  std::vector<size_t> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = i;
  return out;
}

}  // namespace chart

namespace solver {

std::optional<std::vector<CellRef>> cells_of_range(const RangeRef& range) {
  // An inverted range gives an empty list, not an error; nullopt means only that the cell count
  // exceeds kMaxRangeCells.
  if (range.end.row < range.start.row || range.end.col < range.start.col) return std::vector<CellRef>{};
  if (range.rows() * range.cols() > kMaxRangeCells) return std::nullopt;
  std::vector<CellRef> out;
  out.reserve(range.rows() * range.cols());
  // The loops stop on reaching the end index instead of testing r <= end, so an end at UINT32_MAX
  // cannot overflow the counter.
  for (uint32_t r = range.start.row;; ++r) {
    for (uint32_t c = range.start.col;; ++c) {
      out.push_back({r, c});
      if (c == range.end.col) break;
    }
    if (r == range.end.row) break;
  }
  return out;
}

std::vector<CellRef> dedup_cells(std::vector<CellRef> cells) {
  std::unordered_set<uint64_t> seen;
  seen.reserve(cells.size());
  size_t w = 0;
  for (size_t i = 0; i < cells.size(); ++i) {
    // The row goes in the upper 32 bits and the column in the lower ones, one key per cell. The
    // first occurrence is kept, order is preserved and the vector is compacted in place.
    const uint64_t key = (uint64_t(cells[i].row) << 32) | cells[i].col;
    if (seen.insert(key).second) cells[w++] = cells[i];
  }
  cells.resize(w);
  return cells;
}

}  // namespace solver

namespace analysis {

std::expected<std::vector<double>, CmdError> numbers_of(std::span<const Value> values, bool skip_empty) {
  std::vector<double> out;
  out.reserve(values.size());
  for (const Value& v : values) {
    if (v.is_number()) {
      out.push_back(v.as_number());
    } else if (!(skip_empty && v.is_empty())) {
      return std::unexpected(CmdError::message(std::string(kNonNumericInput)));
    }
  }
  return out;
}

std::expected<std::vector<std::vector<double>>, CmdError> numbers_of_columns(
    std::span<const std::vector<Value>> columns) {
  std::vector<std::vector<double>> out;
  out.reserve(columns.size());
  for (const auto& col : columns) {
    // Columns never skip empty values, so a blank cell in any column is an error.
    auto nums = numbers_of(col, false);
    if (!nums) return std::unexpected(std::move(nums.error()));
    out.push_back(std::move(*nums));
  }
  return out;
}

}  // namespace analysis

namespace forecast {

namespace {

unsigned days_in_month(int64_t year, unsigned month) noexcept {
  static constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && core::is_leap_year(year)) return 29;
  // month must be 1 to 12; point_at derives it as total % 12 + 1.
  return kDays[month - 1];
}

}  // namespace

std::optional<double> Timeline::point_at(uint32_t k) const {
  const double index = double(last_index) + double(k);
  if (kind == Kind::Numeric) {
    const double v = first + index * step;
    if (!std::isfinite(v)) return std::nullopt;
    return v;
  }
  auto parts = core::serial_to_datetime(date_system, first);
  if (!parts) return std::nullopt;
  // Months counted from year 0 in 64 bits: no step count can overflow them.
  const int64_t total = int64_t(parts->year) * 12 + (parts->month - 1) + int64_t(months) * (int64_t(last_index) + k);
  if (total < 0) return std::nullopt;
  const int64_t year = total / 12;
  const unsigned month = static_cast<unsigned>(total % 12) + 1;
  if (year < 1900 || year > 9999) return std::nullopt;
  // The day is clamped to the month's length, so the 31st stepped by one month from January lands
  // on the 28th or 29th.
  const unsigned day = std::min<unsigned>(static_cast<unsigned>(parts->day), days_in_month(year, month));
  auto serial = core::date_to_serial(date_system, year, month, day);
  if (!serial) return std::nullopt;
  // The time of day of the first point is carried along.
  const double v = *serial + (first - std::floor(first));
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<std::vector<double>> timeline_points(const Timeline& t, uint32_t first, uint32_t last) {
  std::vector<double> out;
  if (first > last) return out;
  // The count is computed in 64 bits because last - first + 1 overflows 32 bits when the span is
  // the full range.
  if (uint64_t(last) - first + 1 > kMaxTimelinePoints) return std::nullopt;
  out.reserve(last - first + 1);
  for (uint32_t k = first;; ++k) {
    auto v = t.point_at(k);
    if (!v) return std::nullopt;
    out.push_back(*v);
    if (k == last) break;
  }
  return out;
}

}  // namespace forecast

namespace print {

void spill_cells_in_range(const std::map<CellRef, Value>& spill_values, const RangeRef& rect,
                          std::vector<CellRef>& cells) {
  // The walk starts at the first cell of the rectangle's top row and stops past its bottom row.
  // Matching cells are appended to what cells already holds.
  for (auto it = spill_values.lower_bound(CellRef{rect.start.row, 0}); it != spill_values.end(); ++it) {
    const CellRef& c = it->first;
    if (c.row > rect.end.row) break;
    if (c.col >= rect.start.col && c.col <= rect.end.col) cells.push_back(c);
  }
}

}  // namespace print

}  // namespace tabryn
