// Page-layout geometry. Pages lie on a grid: page column k spans gap + k (page_width + gap) onwards,
// page row r likewise; the page at (r, k) shows row band r and column band k from its top-left margin
// corner. Positions inside a band come from the sheet's line sizes by bisection.
#include "tabryn/engine/print/page_geometry.h"

#include <algorithm>
#include <cmath>

#include "print/layout.h"
#include "tabryn/model/sheet.h"
#include "tabryn/model/workbook.h"

namespace tabryn::paper {

namespace {

// The same points-per-unit factor as print::kPointsPerUnit.
constexpr double kPointsPerUnit = 0.75;
// The gap between neighbouring pages, in units at scale 1. assemble_layout divides it by the
// scale.
constexpr double kGapUnits = 14;
// Sections of a header or footer share at least this printable width.
constexpr double kMinSectionWidth = 3;
// The printable area is at least this wide and tall.
constexpr double kMinPrintable = 1;

// One direction of the layout.
struct AxisView {
  // These are references into a PaperLayout, so an AxisView must not outlive the layout it came
  // from.
  const std::vector<Band>& bands;
  const LineSizes& sizes;
  double page;
  double margin_lead;
  double margin_trail;
};

// Columns read widths with the left and right margins; rows read heights with the top and bottom
// margins.
AxisView view_of(const PaperLayout& l, Axis axis) {
  if (axis == Axis::Col) return {l.col_bands, l.col_sizes, l.page_width, l.margin_left, l.margin_right};
  return {l.row_bands, l.row_sizes, l.page_height, l.margin_top, l.margin_bottom};
}

// The page column (or row) under a coordinate: the split between two pages lies in the middle of
// the gap between them.
size_t page_index_at(const AxisView& a, double gap, double v) {
  if (a.bands.empty()) return 0;
  // Subtracting half a gap moves each split to the middle of the gap. Example: with page 100 and
  // gap 10, page 0 spans 10..110 and page 1 starts at 120. v = 114 gives floor(109 / 110) = 0, and
  // v = 116 gives floor(111 / 110) = 1.
  const double k = std::floor((v - gap / 2) / (a.page + gap));
  // Negative or NaN k gives page 0. Coordinates past the last page clamp to the last band.
  if (!(k > 0)) return 0;
  return static_cast<size_t>(std::min(k, static_cast<double>(a.bands.size() - 1)));
}

double page_start(const AxisView& a, double gap, size_t k) { return gap + static_cast<double>(k) * (a.page + gap); }

uint32_t line_at(const AxisView& a, double gap, double v) {
  if (a.bands.empty()) return 0;
  const size_t k = page_index_at(a, gap, v);
  const auto [first, last] = a.bands[k];
  const double d = v - page_start(a, gap, k) - a.margin_lead;
  // Points in the gap or in the leading margin map to the band's first line.
  if (!(d > 0)) return first;
  // index_at works on offsets from the sheet's start, so the band's own start offset is added
  // back. The clamp keeps points in the trailing margin, or past the band's content, on the band's
  // last line.
  const uint32_t line = a.sizes.index_at(d + a.sizes.offset_of(first));
  return std::clamp(line, first, last);
}

// Converts points to sheet units at scale s. Example: 72 points at s = 2 gives 72 / 0.75 / 2 = 48
// units, so a larger scale makes the page smaller in sheet units.
double to_units(float points, double s) { return static_cast<double>(points) / kPointsPerUnit / s; }

}  // namespace

// The extent starts at A1 and reaches the farther of the print range's end and the wanted last
// cell, capped at the sheet's last row and column.
RangeRef view_extent(const RangeRef& print_range, uint32_t want_last_row, uint32_t want_last_col) {
  return {CellRef{0, 0}, CellRef{std::min(std::max(print_range.end.row, want_last_row), kLastRow),
                                 std::min(std::max(print_range.end.col, want_last_col), kLastCol)}};
}

PaperLayout assemble_layout(const Sheet& sheet, PaperInputs in) {
  PaperLayout l;
  // The clamped scale serves only the unit conversions; l.scale keeps the value as given.
  const double s = std::clamp(static_cast<double>(in.scale), kMinViewScale, kMaxViewScale);
  l.page_width = to_units(in.paper_width, s);
  l.page_height = to_units(in.paper_height, s);
  l.margin_left = to_units(in.margin_left, s);
  l.margin_right = to_units(in.margin_right, s);
  l.margin_top = to_units(in.margin_top, s);
  l.margin_bottom = to_units(in.margin_bottom, s);
  l.header_distance = to_units(in.header_distance, s);
  l.footer_distance = to_units(in.footer_distance, s);
  l.gap = kGapUnits / s;
  l.paper_width_points = in.paper_width;
  l.paper_height_points = in.paper_height;
  l.scale = in.scale;

  // The bands that hold the print range: from the first ending at or after its start to the last
  // starting at or before its end.
  const auto choose = [](const std::vector<Band>& bands, uint32_t lo, uint32_t hi, size_t& first, size_t& last) {
    const auto f = std::find_if(bands.begin(), bands.end(), [&](const Band& b) { return b.second >= lo; });
    // When no band ends at or after lo, the first index falls back to 0.
    first = f == bands.end() ? 0 : static_cast<size_t>(f - bands.begin());
    const auto r = std::find_if(bands.rbegin(), bands.rend(), [&](const Band& b) { return b.first <= hi; });
    // rend() - r - 1 turns the reverse iterator into a forward index, and last never precedes
    // first. Example: bands (0,9), (10,19), (20,29) with range 12..25 give first 1 and last 2.
    last = r == bands.rend() ? first : std::max(first, static_cast<size_t>(bands.rend() - r) - 1);
  };
  choose(in.row_bands, in.print_range.start.row, in.print_range.end.row, l.first_row_band, l.last_row_band);
  choose(in.col_bands, in.print_range.start.col, in.print_range.end.col, l.first_col_band, l.last_col_band);

  l.row_sizes = lines::sizes(sheet.rows, sheet.default_row_height, kMaxRows);
  l.col_sizes = lines::sizes(sheet.cols, sheet.default_col_width, kMaxCols);
  // True only when the last band ends on the sheet's last row; empty bands, or bands that stop
  // earlier, give false.
  l.rows_complete = !in.row_bands.empty() && in.row_bands.back().second == kLastRow;
  l.cols_complete = !in.col_bands.empty() && in.col_bands.back().second == kLastCol;
  // The bands are moved only after rows_complete and cols_complete have read them.
  l.row_bands = std::move(in.row_bands);
  l.col_bands = std::move(in.col_bands);
  return l;
}

LinePosition position_of(const PaperLayout& layout, Axis axis, uint32_t index) {
  const AxisView a = view_of(layout, axis);
  size_t k = 0;
  uint32_t first = 0;
  if (!a.bands.empty()) {
    // lower_bound needs ascending bands. It takes the first band whose last line is at or past
    // `index`, and an index past every band falls in the last band.
    const auto it = std::lower_bound(a.bands.begin(), a.bands.end(), index,
                                     [](const Band& b, uint32_t v) { return b.second < v; });
    k = std::min(static_cast<size_t>(it - a.bands.begin()), a.bands.size() - 1);
    first = a.bands[k].first;
  }
  const double within = a.sizes.offset_of(index) - a.sizes.offset_of(first);
  // The first value is the page start plus the leading margin plus the offset inside the band; the
  // second is that inner offset alone. Example: page 800, gap 10, margin 50, band 1, inner offset
  // 120 gives 50 + 810 + 10 + 120 = 990.
  return {a.margin_lead + static_cast<double>(k) * (a.page + layout.gap) + layout.gap + within, within};
}

uint32_t col_at(const PaperLayout& layout, double x) { return line_at(view_of(layout, Axis::Col), layout.gap, x); }
uint32_t row_at(const PaperLayout& layout, double y) { return line_at(view_of(layout, Axis::Row), layout.gap, y); }

bool hit_test(const PaperLayout& layout, double x, double y) {
  if (layout.col_bands.empty() || layout.row_bands.empty()) return false;
  const AxisView cols = view_of(layout, Axis::Col), rows = view_of(layout, Axis::Row);
  const size_t k = page_index_at(cols, layout.gap, x), r = page_index_at(rows, layout.gap, y);
  const double left = page_start(cols, layout.gap, k), top = page_start(rows, layout.gap, r);
  if (!(top <= y && y < top + layout.page_height && left <= x && x < left + layout.page_width)) return false;
  const auto extent = [](const AxisView& a, size_t band) {
    const auto [first, last] = a.bands[band];
    return a.sizes.offset_of(last + 1) - a.sizes.offset_of(first);
  };
  // Content ends at the smaller of the band's extent and the printable size, which is at least
  // kMinPrintable. Blank paper past a short band therefore misses.
  const double right = left + layout.margin_left +
                       std::min(extent(cols, k), std::max(layout.page_width - layout.margin_left - layout.margin_right,
                                                          kMinPrintable));
  const double bottom = top + layout.margin_top +
                        std::min(extent(rows, r), std::max(layout.page_height - layout.margin_top - layout.margin_bottom,
                                                           kMinPrintable));
  return x >= left + layout.margin_left && y >= top + layout.margin_top && x < right && y < bottom;
}

// Header hits lie above the top margin, and footer hits lie within the bottom margin. The page
// body and the gaps return nothing.
std::optional<HeaderFooterHit> header_footer_at(const PaperLayout& layout, double x, double y) {
  const AxisView cols = view_of(layout, Axis::Col), rows = view_of(layout, Axis::Row);
  const size_t k = page_index_at(cols, layout.gap, x), r = page_index_at(rows, layout.gap, y);
  const double left = page_start(cols, layout.gap, k), top = page_start(rows, layout.gap, r);
  if (!(x >= left && x < left + layout.page_width && y >= top && y < top + layout.page_height)) return std::nullopt;
  const bool header = y < top + layout.margin_top;
  if (!header && !(y >= top + layout.page_height - layout.margin_bottom)) return std::nullopt;
  // The printable width is split into three sections. Points left of the left margin count as
  // section 0, and points past the right edge count as section 2. Example: width 600 with 50-unit
  // margins gives third ≈ 166.7; x - left = 300 gives floor(250 / 166.7) = 1, the centre.
  const double third =
      std::max(layout.page_width - layout.margin_left - layout.margin_right, kMinSectionWidth) / 3;
  const double section = std::floor((x - left - layout.margin_left) / third);
  const uint8_t sec = section > 0 ? static_cast<uint8_t>(std::min(section, 2.0)) : 0;
  return HeaderFooterHit{r, k, sec, header ? HeaderFooterArea::Header : HeaderFooterArea::Footer};
}

std::optional<PaperLayout> build_layout(const Workbook& book, size_t index, uint32_t want_last_row,
                                        uint32_t want_last_col) {
  // The sheet is laid out as for printing with default options. The copy is then recut over
  // view_extent with the view band limit, while the printed range still picks the first and last
  // bands.
  auto printed = print::sheet_layout(book.sheets, index, {}, std::nullopt);
  if (!printed) return std::nullopt;
  print::PrintLayout view = *printed;
  view.range = view_extent(printed->range, want_last_row, want_last_col);
  // A returned layout means `index` is in range and its sheet is present.
  auto [rows, cols] = print::paginate_bands(*book.sheets[index], view, kViewBandLimit);
  return assemble_layout(*book.sheets[index],
                         {.paper_width = printed->page_width,
                          .paper_height = printed->page_height,
                          .margin_left = printed->margin_left,
                          .margin_right = printed->margin_right,
                          .margin_top = printed->margin_top,
                          .margin_bottom = printed->margin_bottom,
                          .header_distance = printed->header_distance,
                          .footer_distance = printed->footer_distance,
                          .scale = printed->scale,
                          .print_range = printed->range,
                          .row_bands = std::move(rows),
                          .col_bands = std::move(cols)});
}

}  // namespace tabryn::paper
