// The page-layout view's geometry: a sheet shown as its printed pages side by side, with the cells
// inside each page's margins and the header and footer areas above and below them. Lengths are view
// units, the sheet's own units (0.75 point each) with the print scale s folded in: p points on paper
// are p / 0.75 / s units, and pages stand 14 / s units apart (and as far from the origin). The view
// applies its zoom on top. All geometry is 64-bit floating point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "tabryn/core/cell_ref.h"
#include "tabryn/model/geometry.h"

namespace tabryn {

struct Sheet;
struct Workbook;

namespace paper {

using Band = std::pair<uint32_t, uint32_t>;  // first and last row (or column), inclusive

// Bands the view cuts the sheet into, per direction (printing stops at 2,000).
inline constexpr size_t kViewBandLimit = 1'048'576;
// The print scale the view honours.
inline constexpr double kMinViewScale = 0.1;
inline constexpr double kMaxViewScale = 4.0;

struct PaperLayout {
  std::vector<Band> row_bands;  // page rows, top to bottom
  std::vector<Band> col_bands;  // page columns, left to right
  LineSizes row_sizes;
  LineSizes col_sizes;
  double page_width = 0, page_height = 0;
  double margin_left = 0, margin_right = 0, margin_top = 0, margin_bottom = 0;
  double header_distance = 0, footer_distance = 0;
  double gap = 0;
  float paper_width_points = 0, paper_height_points = 0;  // after orientation
  // The bands holding the sheet's print range: the pages that would print.
  size_t first_row_band = 0, last_row_band = 0, first_col_band = 0, last_col_band = 0;
  float scale = 1;  // as printing computed it, not clamped
  bool rows_complete = false;  // the last row band ends at the sheet's last row
  bool cols_complete = false;  // the last column band ends at the last column
};

// What printing works out for the sheet, in points, that the view lays out: the sheet's print layout
// with its print range, and the bands of the view's extent (from A1 to the print range's far corner
// or the wanted extent) cut as printing cuts them, with the view's band limit.
struct PaperInputs {
  float paper_width = 612, paper_height = 792;  // after orientation
  float margin_left = 0, margin_right = 0, margin_top = 0, margin_bottom = 0;
  float header_distance = 0, footer_distance = 0;
  float scale = 1;
  RangeRef print_range;
  std::vector<Band> row_bands;
  std::vector<Band> col_bands;
};

// The view's extent: from A1 to the further of the print range's far corner and the wanted last row
// and column, at most the sheet's last row and column.
RangeRef view_extent(const RangeRef& print_range, uint32_t want_last_row, uint32_t want_last_col);

// The layout of `sheet` from printing's figures: sizes converted to view units, the bands of the
// print range chosen, the sheet's row and column sizes taken.
PaperLayout assemble_layout(const Sheet& sheet, PaperInputs inputs);

// The page-layout view of sheet `index` as printing lays it out (its own settings, no range or
// fit-to-page override), reaching at least to the wanted last row and column; nothing when the index
// is past the last sheet.
std::optional<PaperLayout> build_layout(const Workbook& book, size_t index, uint32_t want_last_row,
                                        uint32_t want_last_col);

enum class Axis : uint8_t { Row, Col };

struct LinePosition {
  double view = 0;    // the line's leading edge in the view
  double within = 0;  // its distance from the first line of its band
  bool operator==(const LinePosition&) const = default;
};

// Where a column (x) or row (y) is drawn. A line past the last band is placed in the last band,
// beyond its last line.
LinePosition position_of(const PaperLayout& layout, Axis axis, uint32_t index);

// The column shown at x, the row shown at y: a point in a page's margin or in the gap before it gives
// the page's first line, one past its last line the last line; hidden lines are skipped.
uint32_t col_at(const PaperLayout& layout, double x);
uint32_t row_at(const PaperLayout& layout, double y);

// Whether the point lies on the cells of a page (inside its margins and its bands' lines).
bool hit_test(const PaperLayout& layout, double x, double y);

enum class HeaderFooterArea : uint8_t { Header, Footer };

struct HeaderFooterHit {
  size_t row_band = 0;
  size_t col_band = 0;
  uint8_t section = 0;  // 0 left, 1 centre, 2 right
  HeaderFooterArea area = HeaderFooterArea::Header;
  bool operator==(const HeaderFooterHit&) const = default;
};

// The header or footer section under a point in a page's top or bottom margin band; nothing
// elsewhere. Thirds of the printable width divide the sections; the side margins belong to the outer
// ones.
std::optional<HeaderFooterHit> header_footer_at(const PaperLayout& layout, double x, double y);

}  // namespace paper
}  // namespace tabryn
