// The geometry of the grid's in-cell buttons and the small tests the pointer handler and the
// painters ask: near a range's border, inside a range and a pane, a line wholly selected, the range
// a fill drag covers, a checkbox cell. Pure functions of the layout, the sheet and the selection.
#include <algorithm>
#include <cmath>

#include "tabryn/desktop_ui/grid.h"
#include "tabryn/model/sheet.h"
#include "tabryn/model/workbook.h"

namespace tabryn::ui::grid {

namespace {

// 50/3 as a 32-bit float: the filter button's reach in sheet units at 100 %.
constexpr float kFilterReach = 16.666666f;
// Half-width of the band on each side of a range outline that counts as its border.
constexpr float kBorderBand = 3;
// How far from a column's or row's trailing edge the pointer still grabs it.
constexpr float kColBorderReach = 4;
constexpr float kRowBorderReach = 3;

// True on the first row of an autofilter range within its columns, or on a table's first row when
// it has both a header row and a filter button.
bool is_filter_header_cell(const Sheet& sh, uint32_t row, uint32_t col) {
  if (sh.autofilter) {
    const RangeRef& r = sh.autofilter->range;
    if (row == r.start.row && col >= r.start.col && col <= r.end.col) return true;
  }
  for (const Table& t : sh.tables)
    if (t.filter_button && t.header_row && row == t.range.start.row && col >= t.range.start.col && col <= t.range.end.col)
      return true;
  return false;
}

// Inclusive on every edge.
bool inside(tk::Rect r, float x, float y) { return x >= r.min.x && x <= r.max.x && y >= r.min.y && y <= r.max.y; }

bool in_any(std::span<const tk::Rect> panes, float x, float y) {
  return std::any_of(panes.begin(), panes.end(), [&](const tk::Rect& p) { return inside(p, x, y); });
}

}  // namespace

// The side is min(clamp(height - 4, 10, 18), g*s - 2*s). At 100 % zoom and scale 1, g is 16.67, so
// 14.67 wins over a 20-high cell's 16. Cells that are not filter headers get g = 0 and an empty
// rect at the corner.
tk::Rect filter_button_rect(const GridLayout& layout, const Sheet& sheet, uint32_t row, uint32_t col) {
  const tk::Rect c = layout.cell_rect(row, col);
  const float s = layout.scale;
  const float z = static_cast<float>(sheet.zoom) / 100.0f;
  // Zoom is clamped to 0.1..1, so the reach grows only below 100 %: at 50 % it is 33.3, at 5 % it
  // is 166.7.
  const float g = is_filter_header_cell(sheet, row, col) ? kFilterReach / std::min(std::max(z, 0.1f), 1.0f) : 0;
  const float side = std::min(std::clamp(c.height() - 4, 10.0f, 18.0f), std::max(g * s - 2 * s, 0.0f));
  const tk::Vec2 corner{c.max.x - 2 * s, c.max.y - 2 * s};
  return {{corner.x - side, corner.y - side}, corner};
}

bool filter_button_hit(const Sheet& sheet, const GridLayout& layout, float x, float y) {
  const auto [row, col] = layout.cell_at(x, y);
  if (!is_filter_header_cell(sheet, row, col)) return false;
  return inside(filter_button_rect(layout, sheet, row, col), x, y);
}

// Only the first validation whose ranges contain the cell is looked at; a later list rule for the
// same cell is never reached.
std::optional<tk::Rect> validation_button_rect(const GridLayout& layout, const Sheet& sheet, uint32_t row, uint32_t col) {
  const Validation* found = nullptr;
  for (const Validation& v : sheet.validations) {
    if (std::any_of(v.ranges.begin(), v.ranges.end(), [&](const RangeRef& r) { return r.contains({row, col}); })) {
      found = &v;
      break;
    }
  }
  if (found == nullptr || found->kind != ValidationKind::List || !found->in_cell_dropdown) return std::nullopt;
  const tk::Rect c = layout.cell_rect(row, col);
  // A cell scrolled under the frozen panes has no button.
  if (layout.frozen_cols > 0 && col >= layout.frozen_cols && c.max.x <= layout.cells_left + layout.frozen_width)
    return std::nullopt;
  if (layout.frozen_rows > 0 && row >= layout.frozen_rows && c.max.y <= layout.cells_top + layout.frozen_height)
    return std::nullopt;
  // The square sits just outside the cell's right edge, bottom-aligned, with its side equal to the
  // cell height clamped to 14..22.
  const float side = std::clamp(c.height(), 14.0f, 22.0f);
  return tk::Rect{{c.max.x + 1, c.max.y - side}, {c.max.x + 1 + side, c.max.y}};
}

// For a range from x 100 to 200, x = 98 is on the border. A range narrower than twice the band has
// an inverted inner rect, so its whole outer rect counts.
bool on_rect_border(tk::Rect r, std::span<const tk::Rect> panes, float x, float y) {
  const tk::Rect outer{{r.min.x - kBorderBand, r.min.y - kBorderBand}, {r.max.x + kBorderBand, r.max.y + kBorderBand}};
  const tk::Rect inner{{r.min.x + kBorderBand, r.min.y + kBorderBand}, {r.max.x - kBorderBand, r.max.y - kBorderBand}};
  return inside(outer, x, y) && !inside(inner, x, y) && in_any(panes, x, y);
}

bool in_rect_and_panes(tk::Rect r, std::span<const tk::Rect> panes, float x, float y) {
  return inside(r, x, y) && in_any(panes, x, y);
}

// With rows true, index is a row and needs a range spanning every column; otherwise it is a column
// needing every row.
bool whole_line_selected(std::span<const RangeRef> ranges, bool rows, uint32_t index) {
  return std::any_of(ranges.begin(), ranges.end(), [&](const RangeRef& r) {
    if (rows) return r.start.col == 0 && r.end.col == kLastCol && index >= r.start.row && index <= r.end.row;
    return r.start.row == 0 && r.end.row == kLastRow && index >= r.start.col && index <= r.end.col;
  });
}

// ro and co are how far the cell lies past the range on each axis, and are zero or negative inside
// it. The range grows only along the larger overshoot, with ties going to rows. For rows 1-2 and
// cols 1-2, cell (6, 3) gives ro 4 and co 1, so end.row becomes 6.
RangeRef fill_drag_range(const RangeRef& range, uint32_t row, uint32_t col) {
  const int64_t ro = std::max(int64_t{row} - range.end.row, int64_t{range.start.row} - row);
  const int64_t co = std::max(int64_t{col} - range.end.col, int64_t{range.start.col} - col);
  RangeRef out = range;
  if (ro <= 0 && co <= 0) return out;
  if (ro >= co) {
    if (row > range.end.row) out.end.row = row;
    else out.start.row = row;
  } else {
    if (col > range.end.col) out.end.col = col;
    else out.start.col = col;
  }
  return out;
}

bool active_cell_is_checkbox(const Workbook* book, const Sheet& sheet, CellRef active) {
  if (book == nullptr) return false;
  // A null book answers false; otherwise the cell's number-format text must be exactly "checkbox".
  return book->styles.style(sheet.effective_style(active.row, active.col)).num_fmt_text() == "checkbox";
}

namespace {
std::optional<std::pair<uint32_t, float>> border_at(const GridLayout& l, float pos, bool columns) {
  const float reach = columns ? kColBorderReach : kRowBorderReach;
  const uint32_t line = columns ? l.col_at_x(pos) : l.row_at_y(pos);
  auto edge = [&](uint32_t i) {
    const float start = columns ? l.col_x(i) : l.row_y(i);
    const double size = columns ? l.col_sizes->size_of(i) : l.row_sizes->size_of(i);
    return start + static_cast<float>(size) * l.scale;
  };
  for (uint32_t i : {line, line == 0 ? 0u : line - 1}) {
    const float e = edge(i);
    if (std::abs(pos - e) <= reach) return std::make_pair(i, e);
  }
  return std::nullopt;
}
}  // namespace

std::optional<std::pair<uint32_t, float>> col_border_at(const GridLayout& layout, float x) {
  return border_at(layout, x, true);
}
std::optional<std::pair<uint32_t, float>> row_border_at(const GridLayout& layout, float y) {
  return border_at(layout, y, false);
}

}  // namespace tabryn::ui::grid
