// DrawingML chart parts (root `c:chartSpace`): a chart of the model written as one part, with a
// cache of the values its references cover, and a part read back into a chart. The drawing writer
// stores the text as xl/charts/chart{n}.xml; the drawing reader hands the parsed part to `read`.
// The newer chart kinds (Histogram, Waterfall, Funnel, Treemap, Sunburst, BoxWhisker) have parts of
// their own and are not written here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tabryn/core/cell_ref.h"
#include "tabryn/core/value.h"
#include "tabryn/model/drawing.h"
#include "tabryn/xlsx/xml_tree.h"

namespace tabryn {
struct Workbook;
}  // namespace tabryn

namespace tabryn::chart {

// A series reference is cached only when the cells it covers (after cutting it down to the sheet's
// used range) number at most this many.
inline constexpr uint64_t kMaxCacheCells = 100000;

inline constexpr std::string_view kChartContentType = "application/vnd.openxmlformats-officedocument.drawingml.chart+xml";

// The text of the chart part of `chart`, whose references without a sheet name point into sheet
// `sheet_index` of `workbook`. Never fails: a reference that cannot be resolved is written without a
// cache, a name that is not a reference as a literal.
std::string write(const Workbook& workbook, size_t sheet_index, const Chart& chart);

// The cells a series reference covers, row by row: `values` holds rows × cols values. Nothing when
// the text is not one reference, names no sheet of the workbook or another workbook, misses the
// sheet's used range, or covers more than kMaxCacheCells cells.
struct CachedCells {
  uint64_t rows = 0;
  uint64_t cols = 0;
  std::vector<Value> values;
};
std::optional<CachedCells> reference_values(const Workbook& workbook, size_t sheet_index, std::string_view text);

// The chart that a parsed chart part holds: kind, series with their references (formula text
// without "=", or a literal array in braces), colours, trendlines, titles, legend, data labels,
// gridlines, style and pivot source. Nothing when the part has no plot of a known kind. `id` and
// `anchor` are left for the drawing reader.
std::optional<Chart> read(const XmlElement& root);

}  // namespace tabryn::chart
