// Charts built from a block of cells: the reference texts of their series, the orientation and
// header tests, the chart kinds behind the type words of the commands, the recommendations for a
// block's shape, and the data range recovered from a chart's series. All read cells only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tabryn/core/cell_ref.h"
#include "tabryn/engine/ops/insert_ops.h"
#include "tabryn/model/drawing.h"

namespace tabryn {

struct Sheet;

// The rectangle a range text covers when it is written as a formula would write it ("B2:D9",
// "$A:$C", "3:5", "=Sheet2!A1"), corners ordered. A sheet prefix is read but not returned. Nothing
// for anything that is not one plain reference (names, calls, parentheses, unions, operators).
std::optional<RangeRef> parse_range_text(std::string_view text);

namespace chart {

// The most cells a chart may be built from.
inline constexpr uint64_t kMaxChartCells = 1'000'000;

// A block is charted one series per row when it is wider than it is tall by more than one column.
inline bool series_in_rows(const RangeRef& r) noexcept { return r.cols() > r.rows() + 1; }

// The cell shows a text or nothing (a spilled value counts as shown).
bool is_label_cell(const Sheet& sheet, uint32_t row, uint32_t col);
// "Sheet1!$A$1:$B$4": both corners always written, `sheet_part` already quoted as references need.
std::string absolute_range_text(std::string_view sheet_part, const RangeRef& r);

// One series per data row (`by_rows`) or data column of the block, after the first row and column
// have been tested as labels. Never empty.
std::vector<Series> series_from_range(const Sheet& sheet, RangeRef range, bool by_rows);
// For scatter kinds with two or more series and no categories: the first series becomes the x values
// (the categories) of the others and leaves the list.
void first_series_as_x(ChartKind kind, std::vector<Series>& series);
// The kind a type word and a subtype word name ("column"/"stacked" gives ColumnStacked); words are
// compared exactly and anything unknown gives ColumnClustered.
ChartKind kind_from_type(std::string_view type, std::string_view subtype);

// The chart types that suit the series' shape, best first; nothing when the values hold no number.
// `by_rows` is the orientation the series were built with.
std::optional<std::vector<Recommendation>> recommend(const Sheet& sheet, std::span<const Series> series,
                                                     bool by_rows);

struct DerivedSource {
  std::string source;  // "Sheet2!A1:C5", the sheet quoted as references need
  bool by_rows = false;
};
// The bounding rectangle of every reference of the series, when they all name one and the same sheet
// and parse as plain references; and whether the series run along rows.
std::optional<DerivedSource> derive_source(std::span<const Series> series);

}  // namespace chart
}  // namespace tabryn
