// Rows and columns of a sheet mapped to screen positions and back, with frozen panes, headers,
// outline gutters and zoom steps. Every lookup is a binary search over the lines that differ from
// the defaults, never a walk over rows or columns.
#include "tabryn/desktop_ui/grid_layout.h"

#include <algorithm>
#include <cmath>

#include "tabryn/model/sheet.h"

namespace tabryn::ui::grid {

namespace {

// Header sizes scale by max(zoom, kHeaderFloor), not by zoom alone.
constexpr float kHeaderHeight = 21;       // column header height at 100 %
constexpr float kDigitWidth = 7;          // row header width per digit
constexpr float kHeaderPadding = 14;      // row header width beyond the digits
constexpr float kHeaderFloor = 0.75f;     // headers never shrink below this factor
constexpr float kRowProbe = 200;          // rows a little below the window widen the header early
constexpr float kOutlineButton = 15;      // outline gutter per level at 100 %
constexpr float kFreezeMargin = 40;       // frozen panes end at least this far from the right edge
constexpr float kScalePerZoom = 0.8f;     // screen points per sheet unit at 100 %

// The deepest outline level among lines present in the map, each capped at 7. Lines absent from
// the map add nothing, so an empty map gives 0.
uint8_t outline_depth(const LineMap& map) {
  uint8_t depth = 0;
  for (const auto& [index, info] : map) depth = std::max(depth, std::min<uint8_t>(info.outline, 7));
  return depth;
}

// The count of decimal digits, with 0 giving 1. For example, 9999 gives 4 and 10000 gives 5.
uint32_t decimal_digits(uint64_t n) {
  uint32_t d = 1;
  while (n >= 10) {
    n /= 10;
    ++d;
  }
  return d;
}

}  // namespace

// std::round already rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
float round_half_away(float v) { return std::round(v); }

// Zoom percent to a factor clamped to 0.1–4. For example, 250 gives 2.5 and 5 gives 0.1.
float zoom_factor(const Sheet& sheet) { return std::clamp(static_cast<float>(sheet.zoom) / 100.0f, 0.1f, 4.0f); }

// Fills the layout in a dependent order: header height and line sizes, then scale, then row-header
// width, which needs scale. Frozen extents and outline gutters follow, and the cell edges come
// last because they add gutter and header sizes to the grid rect.
GridLayout GridLayout::make(const Sheet& sheet, tk::Rect grid, float scroll_x, float scroll_y) {
  GridLayout l;
  const float z = zoom_factor(sheet);
  // For example, at zoom 50% head is 0.75, so the column header is round(15.75) = 16.
  const float head = std::max(z, kHeaderFloor);
  l.grid = grid;
  l.col_header_height = sheet.show_headings ? round_half_away(head * kHeaderHeight) : 0;
  l.row_sizes = std::make_shared<const LineSizes>(lines::sizes(sheet.rows, sheet.default_row_height, kRowCount));
  l.col_sizes = std::make_shared<const LineSizes>(lines::sizes(sheet.cols, sheet.default_col_width, kColCount));
  l.scale = kScalePerZoom * z;
  if (sheet.show_headings) {
    // Sheet units visible below the scroll position plus kRowProbe. The header is sized for the
    // row found there, as 1-based digits with at least 2. For example, row index 999 gives 3
    // digits, and at head 1 that is round(3*7 + 14) = 35.
    const double probe = static_cast<double>(grid.height()) / l.scale + scroll_y + kRowProbe;
    const uint32_t row = probe > 0 ? l.row_sizes->index_at(probe) : 0;
    const uint32_t digits = std::max<uint32_t>(decimal_digits(uint64_t{row} + 1), 2);
    l.row_header_width = round_half_away(head * (static_cast<float>(digits) * kDigitWidth + kHeaderPadding));
  }
  if (sheet.freeze) {
    l.frozen_rows = std::min(sheet.freeze->first, kLastRow);
    l.frozen_cols = std::min(sheet.freeze->second, kLastCol);
  }
  // Frozen extents are in screen points, the frozen lines' offset times scale.
  l.frozen_width = l.scale * static_cast<float>(l.col_sizes->offset_of(l.frozen_cols));
  l.frozen_height = l.scale * static_cast<float>(l.row_sizes->offset_of(l.frozen_rows));
  auto ro = std::make_shared<LineOutline>();
  ro->depth = outline_depth(sheet.rows);
  auto co = std::make_shared<LineOutline>();
  co->depth = outline_depth(sheet.cols);
  const float b = round_half_away(head * kOutlineButton);
  // One button per outline level plus one more, plus 3. For example, depth 2 at 100% gives 15*3 +
  // 3 = 48.
  if (ro->depth > 0) l.row_gutter_width = b * static_cast<float>(ro->depth + 1) + 3;
  if (co->depth > 0) l.col_gutter_height = b * static_cast<float>(co->depth + 1) + 3;
  // With headings hidden, a row outline still gets a top strip at least one button plus 3 tall,
  // and a column outline gets a left strip of the same width.
  if (l.col_header_height == 0 && ro->depth > 0) l.col_gutter_height = std::max(l.col_gutter_height, b + 3);
  if (l.row_header_width == 0 && co->depth > 0) l.row_gutter_width = std::max(l.row_gutter_width, b + 3);
  l.row_outline = std::move(ro);
  l.col_outline = std::move(co);
  l.cells_left = grid.min.x + l.row_gutter_width + l.row_header_width;
  l.cells_top = grid.min.y + l.col_gutter_height + l.col_header_height;
  l.cells_right = grid.max.x;
  l.cells_bottom = grid.max.y;
  l.scroll_x = scroll_x;
  l.scroll_y = scroll_y;
  l.right_to_left = sheet.right_to_left;
  return l;
}

// Frozen columns sit at fixed offsets from cells_left; the rest start after frozen_width and shift
// by scroll_x in sheet units. For example, scale 0.8, frozen offset 100, column offset 300 and
// scroll 50 give cells_left + frozen_width + 120.
float GridLayout::col_x(uint32_t col) const {
  if (col < frozen_cols) return cells_left + static_cast<float>(col_sizes->offset_of(col)) * scale;
  const float off = static_cast<float>(col_sizes->offset_of(col));
  const float frozen = static_cast<float>(col_sizes->offset_of(frozen_cols));
  return cells_left + frozen_width + (off - frozen - scroll_x) * scale;
}

float GridLayout::row_y(uint32_t row) const {
  if (row < frozen_rows) return cells_top + static_cast<float>(row_sizes->offset_of(row)) * scale;
  const float off = static_cast<float>(row_sizes->offset_of(row));
  const float frozen = static_cast<float>(row_sizes->offset_of(frozen_rows));
  return cells_top + frozen_height + (off - frozen - scroll_y) * scale;
}

namespace {
uint32_t line_under(float pos, float start, float frozen_extent, float scale, float scroll, uint32_t frozen,
                    const LineSizes& sizes) {
  const float u = (pos - start) / scale;
  const float f = frozen_extent / scale;
  if (f > u) return u <= 0 ? 0 : sizes.index_at(u);
  const double v = static_cast<double>(u) - f + scroll + sizes.offset_of(frozen);
  return v <= 0 ? 0 : sizes.index_at(v);
}
}  // namespace

uint32_t GridLayout::col_at_x(float x) const {
  return line_under(x, cells_left, frozen_width, scale, scroll_x, frozen_cols, *col_sizes);
}

uint32_t GridLayout::row_at_y(float y) const {
  return line_under(y, cells_top, frozen_height, scale, scroll_y, frozen_rows, *row_sizes);
}

std::pair<uint32_t, uint32_t> GridLayout::cell_at(float x, float y) const { return {row_at_y(y), col_at_x(x)}; }

tk::Rect GridLayout::cell_rect(uint32_t row, uint32_t col) const {
  const float x = col_x(col), y = row_y(row);
  const float w = static_cast<float>(col_sizes->size_of(col)) * scale;
  const float h = static_cast<float>(row_sizes->size_of(row)) * scale;
  return {{x, y}, {x + w, y + h}};
}

// Runs from the start cell's top-left to the end cell's bottom-right, so start must be the
// upper-left corner.
tk::Rect GridLayout::range_rect(const RangeRef& range) const {
  const tk::Rect a = cell_rect(range.start.row, range.start.col);
  const tk::Rect b = cell_rect(range.end.row, range.end.col);
  return {a.min, b.max};
}

// One rect per pane the range touches: 1 without freezes, up to 4 when it crosses both splits.
std::vector<tk::Rect> GridLayout::pane_rects(const RangeRef& range) const {
  std::vector<std::pair<float, float>> cols, rows;
  if (range.start.col < frozen_cols) cols.emplace_back(cells_left, cells_left + frozen_width);
  if (range.end.col >= frozen_cols) cols.emplace_back(cells_left + frozen_width, cells_right);
  if (range.start.row < frozen_rows) rows.emplace_back(cells_top, cells_top + frozen_height);
  if (range.end.row >= frozen_rows) rows.emplace_back(cells_top + frozen_height, cells_bottom);
  std::vector<tk::Rect> out;
  for (auto [y0, y1] : rows)
    for (auto [x0, x1] : cols) out.push_back({{x0, y0}, {x1, y1}});
  return out;
}

// Splits at the line boundary nearest pos, then caps the split so the frozen part leaves
// kFreezeMargin before the far edge. A cell area of 40 points or less, or a pos at or before the
// start, gives 0.
uint32_t GridLayout::freeze_split_at(float x, float y, bool columns) const {
  const float pos = columns ? x : y;
  const float start = columns ? cells_left : cells_top;
  const float end = columns ? cells_right : cells_bottom;
  const uint32_t last = columns ? kLastCol : kLastRow;
  if (pos <= start) return 0;
  const uint32_t c = columns ? col_at_x(x) : row_at_y(y);
  const uint32_t next = std::min(c + 1, last);
  const float a = columns ? col_x(c) : row_y(c);
  const float b = columns ? col_x(next) : row_y(next);
  // For example, with c's edges at 100 and 140, pos 125 is nearer the far edge, so the split is c
  // + 1.
  uint32_t split = pos - a > b - pos ? c + 1 : c;
  const float m = std::max((end - start - kFreezeMargin) / scale, 0.0f);
  if (m == 0) return 0;
  const LineSizes& sizes = columns ? *col_sizes : *row_sizes;
  split = std::min(split, sizes.index_at(m));
  return std::min(split, last);
}

// Moves to the next preset that is at least 5% away, with 100 always a stop. For example, up from
// 118 skips 120 and gives 140, and down from 125 gives 100. When no preset passes, it returns the
// last one examined that was beyond the current zoom, or the current zoom itself.
uint16_t zoom_step(uint16_t zoom, bool up) {
  static constexpr uint16_t kPresets[] = {10, 12, 15, 18, 21, 25, 30, 35, 42, 50, 60,
                                          70, 85, 100, 120, 140, 170, 200, 240, 280, 340, 400};
  const uint32_t cur = std::clamp<uint16_t>(zoom, 10, 400);
  if (up) {
    std::optional<uint16_t> last;
    for (uint16_t p : kPresets) {
      if (p <= cur) continue;
      if (p == 100 || uint32_t{p} * 100 >= cur * 105) return p;
      last = p;
    }
    return last.value_or(static_cast<uint16_t>(cur));
  }
  std::optional<uint16_t> last;
  for (auto it = std::rbegin(kPresets); it != std::rend(kPresets); ++it) {
    const uint16_t p = *it;
    if (p >= cur) continue;
    if (p == 100 || uint32_t{p} * 105 <= cur * 100) return p;
    last = p;
  }
  return last.value_or(static_cast<uint16_t>(cur));
}

}  // namespace tabryn::ui::grid
