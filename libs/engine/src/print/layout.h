// The print layout of a sheet: paper and margins in points, the range to print, the titles, the
// scale (or the scale that fits the range onto the pages asked for) and the cut of the range into
// row and column bands, one page per pair of bands. The print commands build one per printed sheet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "tabryn/core/cell_ref.h"
#include "tabryn/engine/ops/print_options.h"
#include "tabryn/model/print_settings.h"
#include "tabryn/model/workbook.h"

namespace tabryn::print {

// Pages of one job, and bands of one sheet in a printed layout.
inline constexpr size_t kMaxJobPages = 2000;
inline constexpr size_t kPrintBandLimit = 2000;
// Fitting shrinks the scale by kFitStep a round, at most kFitRounds rounds, never below kMinScale.
inline constexpr int kFitRounds = 40;
inline constexpr float kFitStep = 0.97f;
inline constexpr float kMinScale = 0.1f;
// The smallest content box, in points, whatever the margins.
inline constexpr float kMinContent = 36.0f;
// At most this many title rows (or columns) repeat.
inline constexpr uint32_t kMaxTitleLines = 500;
// A fitted range this many rows tall or more is not measured: fitting then works on its width alone.
inline constexpr uint32_t kFitHeightRowLimit = 200000;
// One sheet unit prints as this many points at 100 per cent.
inline constexpr float kPointsPerUnit = 0.75f;

using Band = std::pair<uint32_t, uint32_t>;  // first and last row (or column), inclusive

struct PrintLayout {
  PrintSettings settings;
  std::vector<Band> row_bands;
  std::vector<Band> col_bands;
  std::vector<std::pair<size_t, size_t>> pages;  // (row band, column band) in print order
  size_t sheet = 0;
  float margin_left = 0, margin_right = 0, margin_top = 0, margin_bottom = 0;
  float header_distance = 0, footer_distance = 0;
  RangeRef range;
  std::optional<Band> title_rows;
  std::optional<Band> title_cols;
  float page_width = 612, page_height = 792;
  float scale = 1.0f;
  float row_heading_width = 0;   // sheet units
  float col_heading_height = 0;  // sheet units
  bool honour_breaks = true;
};

// The range a sheet prints when none is given: its print area (a whole-row or whole-column area cut
// to the used range), else the used range widened by the sheet's charts, pictures and shapes;
// nothing for a sheet with no cells and no objects.
std::optional<RangeRef> sheet_print_range(const Sheet& sheet);

// The layout of sheet `index`, paginated; nothing when the index is past the last sheet. `range`,
// when given, replaces the sheet's print range.
std::optional<PrintLayout> sheet_layout(std::span<const SheetRef> sheets, size_t index,
                                        const PrintOptions& options, const std::optional<RangeRef>& range);

// The row bands and column bands of the layout's range, each list at most `band_limit` long; the
// sheet's manual breaks count only when the layout honours them.
std::pair<std::vector<Band>, std::vector<Band>> paginate_bands(const Sheet& sheet, const PrintLayout& layout,
                                                                size_t band_limit);

// Cuts the layout (band limit kPrintBandLimit) and lists its pages column band by column band, each
// from the top band down, at most kMaxJobPages.
void paginate(const Sheet& sheet, PrintLayout& layout, bool honour_breaks);

// The summed sizes of lines first..last (titles: at most 500 lines, summed for every page).
double span_size(const LineMap& map, float def, uint32_t first, uint32_t last);

// The visible sheets, in workbook order.
std::vector<size_t> visible_sheet_indices(const Workbook& wb);

// The layouts of a job: the active sheet, or with `all_sheets` every visible sheet that has
// something to print (the active sheet alone when none has), together at most kMaxJobPages pages.
std::vector<PrintLayout> collect_layouts(const Workbook& wb, const PrintOptions& options);

}  // namespace tabryn::print
