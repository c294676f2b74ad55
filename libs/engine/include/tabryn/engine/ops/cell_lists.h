// List builders of the chart, solver, analysis, forecast and print code. Each gives its list in a
// fixed order that the commands rely on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "tabryn/core/cell_ref.h"
#include "tabryn/core/date.h"
#include "tabryn/core/value.h"
#include "tabryn/engine/cmd_error.h"

namespace tabryn {

namespace chart {
// The series a trendline goes to: 0 to n-1 without an index, else just `index` (already checked
// against n by the command).
std::vector<size_t> target_series(size_t n, std::optional<size_t> index);
}  // namespace chart

namespace solver {
// The most cells one solver range may expand to; larger ranges give nothing.
inline constexpr uint64_t kMaxRangeCells = 1'048'576;
// The rectangle's cells row by row, each row left to right; nothing beyond kMaxRangeCells.
std::optional<std::vector<CellRef>> cells_of_range(const RangeRef& range);
// The list without repeats of earlier cells; first occurrences keep their places.
std::vector<CellRef> dedup_cells(std::vector<CellRef> cells);
}  // namespace solver

namespace analysis {
inline constexpr std::string_view kNonNumericInput = "Input range contains non-numeric data.";
// The numbers of the list in order; an Empty value is skipped when `skip_empty`, and any other
// non-number is the Message error "Input range contains non-numeric data.".
std::expected<std::vector<double>, CmdError> numbers_of(std::span<const Value> values, bool skip_empty);
// numbers_of over each column, empty cells not allowed; the first failing column's error stops it.
std::expected<std::vector<std::vector<double>>, CmdError> numbers_of_columns(
    std::span<const std::vector<Value>> columns);
}  // namespace analysis

namespace forecast {

// A regular timeline: numbers a constant step apart, or dates a whole number of months apart.
struct Timeline {
  enum class Kind : uint8_t { Numeric, Monthly };
  Kind kind = Kind::Numeric;
  double first = 0;         // the first point (a serial for a monthly timeline)
  double step = 1;          // Numeric: the step
  int32_t months = 1;       // Monthly: the months between points
  uint32_t last_index = 0;  // index of the last point counted from the first
  DateSystem date_system = DateSystem::D1900;

  // The value `k` steps after the last point: a number, or the serial of the date that many months
  // on (day clamped to its month's length); nothing when not finite, on overflow, or for a date
  // before 1900 or after 31 December 9999.
  std::optional<double> point_at(uint32_t k) const;
};

// The most steps one request may list; longer requests give nothing.
inline constexpr uint64_t kMaxTimelinePoints = 1'048'576;
// point_at for the steps first..last inclusive (empty when first > last); nothing as soon as one
// step has no value.
std::optional<std::vector<double>> timeline_points(const Timeline& t, uint32_t first, uint32_t last);

}  // namespace forecast

namespace print {
// Appends every spilled position inside `rect` (bounds inclusive) in row, then column order.
void spill_cells_in_range(const std::map<CellRef, Value>& spill_values, const RangeRef& rect,
                          std::vector<CellRef>& cells);
}  // namespace print

}  // namespace tabryn
