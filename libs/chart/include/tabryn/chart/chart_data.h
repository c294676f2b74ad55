// A chart's data resolved from the workbook: the series' numbers, names, colours and kinds, the category
// labels and the per-point palette. Resolution only reads the workbook and never fails.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tabryn/chart/scene.h"
#include "tabryn/core/cell_ref.h"
#include "tabryn/core/value.h"
#include "tabryn/model/drawing.h"

namespace tabryn {
struct Workbook;
struct Theme;
}  // namespace tabryn

namespace tabryn::chart {

// Limits of one resolution.
inline constexpr size_t kMaxSeries = 255;
inline constexpr size_t kMaxValuesPerReference = 100000;
inline constexpr size_t kMaxTrendlinesPerSeries = 16;
inline constexpr size_t kMaxPaletteColors = 36;
inline constexpr size_t kMaxNameParts = 8;
inline constexpr int kMaxUnionDepth = 4;

struct SeriesTrendline {
  Trendline trendline;  // the workbook's record, copied whole
  Rgba color;           // its own colour when it has one, else the series colour
};

struct SeriesData {
  std::string name;  // never empty
  std::vector<std::optional<double>> values;  // present only for finite numbers
  std::vector<SeriesTrendline> trendlines;
  std::string number_format = "General";  // of the first cell of the values range
  std::optional<std::vector<std::optional<double>>> x_values;  // scatter and bubble series
  std::optional<std::vector<std::optional<double>>> bubble_sizes;
  Rgba color;
  bool secondary = false;
  bool smooth = false;
  ChartKind kind = ChartKind::ColumnClustered;  // what this series is drawn as
};

struct ChartData {
  std::vector<std::string> categories;
  std::vector<SeriesData> series;
  std::vector<Rgba> palette;  // per-point colours of the pie-like kinds
};

// The automatic colour at position k of a theme: accent (k mod 6) tinted by 0, 0.4, -0.25, 0.6, -0.5 or
// 0.2 for each further group of six, repeating after 36.
Rgba automatic_color(const Theme& theme, size_t k);

// Resolves every series of `chart`, whose sheet is `sheet`, against the workbook.
ChartData resolve_chart_data(const Workbook& wb, size_t sheet, const Chart& chart);

// The values of one reference text: a parenthesised comma list is a union of references (split at most
// four levels deep); anything else is evaluated as a formula at A1 of `sheet`. At most 100,000 values.
std::vector<Value> resolve_reference(const Workbook& wb, size_t sheet, std::string_view text, int depth);

// A plain range, optionally qualified by a sheet name ('quoted' names allowed) and preceded by "=".
std::optional<std::pair<size_t, RangeRef>> parse_sheet_range(const Workbook& wb, size_t default_sheet,
                                                             std::string_view text);

// The text of a value for names and labels.
std::string value_text(const Value& v);

// Category label texts; with a context, numbers are rendered through the number format of the cell
// they came from (row-major over the range).
std::vector<std::string> format_category_labels(const Workbook& wb, const std::vector<Value>& values,
                                                std::optional<std::pair<size_t, RangeRef>> context);

// The category text at `index`, or index + 1 in decimal past the end of the categories.
std::string category_label(const ChartData& data, size_t index);
std::vector<std::string> category_labels(const ChartData& data, size_t first, size_t end);

}  // namespace tabryn::chart
