// Extended chart parts (root `cx:chartSpace`): the histogram, waterfall, funnel, treemap, sunburst
// and box-and-whisker charts of the model, which have no place in a classic chart part, with the
// fixed chart-style and colour-style parts saved beside each of them. The part refers to its data
// through the hidden names "_xlchart.v1.{n}" of a list shared by every extended chart of a save.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tabryn/core/cell_ref.h"
#include "tabryn/model/drawing.h"
#include "tabryn/xlsx/xml_tree.h"

namespace tabryn {
struct Workbook;
}  // namespace tabryn

namespace tabryn::chartex {

// Values of one series looked at for data points (waterfall negatives, treemap accents).
inline constexpr size_t kMaxDataPoints = 10000;

inline constexpr std::string_view kChartExContentType = "application/vnd.ms-office.chartex+xml";
inline constexpr std::string_view kStyleContentType = "application/vnd.ms-office.chartstyle+xml";
inline constexpr std::string_view kColorsContentType = "application/vnd.ms-office.chartcolorstyle+xml";
inline constexpr std::string_view kChartExRelType = "http://schemas.microsoft.com/office/2014/relationships/chartEx";
inline constexpr std::string_view kStyleRelType = "http://schemas.microsoft.com/office/2011/relationships/chartStyle";
inline constexpr std::string_view kColorsRelType =
    "http://schemas.microsoft.com/office/2011/relationships/chartColorStyle";

// The sheet and the normalised rectangle of a text that is one cell, range, row or column reference;
// a sheet name picks that sheet (ASCII case ignored), none the sheet `sheet_index`. One leading "="
// is allowed. Nothing for names, functions, sheet spans or sheets the workbook does not have.
struct RefTarget {
  size_t sheet = 0;
  RangeRef rect;
};
std::optional<RefTarget> parse_ref(const Workbook& workbook, size_t sheet_index, std::string_view text);

// Appends the reference text (a leading "=" dropped) to the chart-data list and gives its `cx:f`
// element naming "_xlchart.v1.{position}", with dir="row" for a reference of one row and several
// columns.
std::string write_data_ref(std::vector<std::string>& chart_data, const Workbook& workbook, size_t sheet_index,
                           std::string_view text);

// The text of the extended chart part of `chart`, whose references without a sheet name point into
// sheet `sheet_index`; its references are appended to `chart_data`. Never fails.
std::string write(const Workbook& workbook, size_t sheet_index, const Chart& chart,
                  std::vector<std::string>& chart_data);

// A text element (`tx`): a data reference's formula (one "=" dropped), else its cached value, else
// the paragraphs of its rich text joined by line feeds; nothing when empty.
std::optional<std::string> read_text(const XmlElement& element);

// The chart an extended chart part holds, or nothing when it has no plot area region or no series of
// a kind the model has ("paretoLine" series are skipped). `id` and `anchor` are left for the drawing
// reader; a series colour equal to the automatic accent of its position reads as no colour.
std::optional<Chart> read(const XmlElement& root);

// The fixed chart-style part: 31 neutral entries.
std::string write_style();
// The fixed colour-style part cycling through the six accents.
std::string write_colors();

}  // namespace tabryn::chartex
