// One block of cells in its fixed layers: gridlines; fills and merged-area covers; text; borders,
// diagonals and comment triangles; header filter buttons. Only the painted rows and columns are
// visited, and hidden or zero-size lines cost nothing.
#include <algorithm>
#include <cmath>

#include "tabryn/desktop_ui/grid.h"
#include "tabryn/desktop_ui/icons.h"
#include "tabryn/model/sheet.h"
#include "tabryn/model/workbook.h"

namespace tabryn::ui::grid {

namespace {

// Records reserved before the first pass; a reservation, not a limit.
constexpr size_t kReservedRecords = 20000;
constexpr tk::Color kWhite = tk::Color::rgb(255, 255, 255);
constexpr tk::Color kBlack = tk::Color::rgb(0, 0, 0);
constexpr tk::Color kThreadedTriangle = tk::Color::rgb(0x88, 0x55, 0xC8);
constexpr tk::Color kNoteTriangle = tk::Color::rgb(0xD0, 0x2E, 0x2E);
constexpr tk::Color kButtonFill = tk::Color::rgb(0xFA, 0xFA, 0xFA);
constexpr tk::Color kButtonOutline = tk::Color::rgb(0xAA, 0xAA, 0xAA);
constexpr tk::Color kButtonIcon = tk::Color::rgb(0x46, 0x46, 0x46);
constexpr uint8_t kChevronIcon = 47;
constexpr uint8_t kFunnelIcon = 79;

// Lines absent from the map take the default size; present ones use their effective size. A size
// of 0 hides the line.
bool line_shown(const LineMap& map, float default_size, uint32_t i) {
  auto it = map.find(i);
  if (it == map.end()) return default_size > 0;
  return it->second.effective_size(default_size) > 0;
}

// Linear over the list passed in, the merges overlapping the painted block. The first match wins.
const RangeRef* merge_containing(const std::vector<RangeRef>& merges, uint32_t row, uint32_t col) {
  for (const RangeRef& m : merges)
    if (m.contains({row, col})) return &m;
  return nullptr;
}

// The visited lines of a span: those shown, in order.
std::vector<uint32_t> visited(const LineMap& map, float default_size, uint32_t first, uint32_t last) {
  std::vector<uint32_t> out;
  if (first > last) return out;
  // A span with nothing hidden and a positive default is every line: no lookups per line.
  const bool plain = default_size > 0 && map.lower_bound(first) == map.upper_bound(last);
  out.reserve(static_cast<size_t>(last - first) + 1);
  // A 64-bit counter lets last equal the largest uint32 and still stop.
  for (uint64_t i = first; i <= last; ++i)
    if (plain || line_shown(map, default_size, static_cast<uint32_t>(i))) out.push_back(static_cast<uint32_t>(i));
  return out;
}

// One vertical line per shown column, plus a closing line at c1 + 1 drawn whether or not that
// column is shown; rows work the same. Without gridlines or with an empty span, nothing is drawn.
void paint_gridlines(tk::Painter& painter, const CellsPass& pass, uint32_t r0, uint32_t r1, uint32_t c0, uint32_t c1) {
  const Sheet& sh = pass.sheet;
  const GridLayout& l = pass.layout;
  if (!sh.show_gridlines || r0 > r1 || c0 > c1) return;
  const tk::Color c = pass.palette.gridline;
  const float top = l.row_y(r0), bottom = l.row_y(r1 + 1);
  const float left = l.col_x(c0), right = l.col_x(c1 + 1);
  for (uint64_t col = c0; col <= uint64_t{c1} + 1; ++col) {
    const uint32_t ci = static_cast<uint32_t>(col);
    if (col <= c1 && !line_shown(sh.cols, sh.default_col_width, ci)) continue;
    // Rounding then subtracting 0.5 puts the 1-point line on a pixel centre. For example, 120.3
    // becomes 119.5.
    const float x = round_half_away(l.col_x(ci)) - 0.5f;
    painter.line({x, top}, {x, bottom}, 1.0f, c);
  }
  for (uint64_t row = r0; row <= uint64_t{r1} + 1; ++row) {
    const uint32_t ri = static_cast<uint32_t>(row);
    if (row <= r1 && !line_shown(sh.rows, sh.default_row_height, ri)) continue;
    const float y = round_half_away(l.row_y(ri)) - 0.5f;
    painter.line({left, y}, {right, y}, 1.0f, c);
  }
}

struct Segment {
  BorderLine line;
  tk::Vec2 from, to;
};

void paint_segments(tk::Painter& painter, const std::vector<Segment>& segs, const Theme& theme) {
  for (const Segment& s : segs) {
    if (s.line.style == BorderStyle::None) continue;
    paint_border_line(painter, s.from, s.to, s.line.style, model_color(s.line.color, theme, kBlack));
  }
}

// An unmerged cell draws its four edges from its own style. A merged area takes top and bottom
// segments from the cells of its first and last rows, and left and right segments from its first
// and last columns. Those segments are limited to the painted block and shown lines, and the
// diagonals come from the record's own style across the whole rect.
void paint_record_borders(tk::Painter& painter, CellsPass& pass, const CellPaint& rec, uint32_t r0, uint32_t r1,
                          uint32_t c0, uint32_t c1, const RangeRef* merge) {
  const Borders& b = rec.display.style.borders;
  const tk::Rect& r = rec.rect;
  if (merge == nullptr) {
    // Most cells have no border at all: nothing to collect.
    const Segment edges[4] = {{b.top, r.min, {r.max.x, r.min.y}},
                              {b.bottom, {r.min.x, r.max.y}, r.max},
                              {b.left, r.min, {r.min.x, r.max.y}},
                              {b.right, {r.max.x, r.min.y}, r.max}};
    for (const Segment& s : edges)
      if (s.line.style != BorderStyle::None)
        paint_border_line(painter, s.from, s.to, s.line.style, model_color(s.line.color, pass.book.theme, kBlack));
  } else {
    std::vector<Segment> segs;
    // A merged area's edges take their lines from the cells along each edge.
    const Sheet& sh = pass.sheet;
    const GridLayout& l = pass.layout;
    for (uint32_t c = std::max(merge->start.col, c0); c <= std::min(merge->end.col, c1); ++c) {
      if (!line_shown(sh.cols, sh.default_col_width, c)) continue;
      const tk::Rect cr = l.cell_rect(merge->start.row, c);
      const DisplayStyle top = display_style(pass.book, pass.sheet_index, sh, merge->start.row, c, pass.cf);
      const DisplayStyle bottom = display_style(pass.book, pass.sheet_index, sh, merge->end.row, c, pass.cf);
      segs.push_back({top.style.borders.top, {cr.min.x, r.min.y}, {cr.max.x, r.min.y}});
      segs.push_back({bottom.style.borders.bottom, {cr.min.x, r.max.y}, {cr.max.x, r.max.y}});
      // Stops the counter from wrapping past kLastCol; the row loop does the same at kLastRow.
      if (c == kLastCol) break;
    }
    for (uint32_t row = std::max(merge->start.row, r0); row <= std::min(merge->end.row, r1); ++row) {
      if (!line_shown(sh.rows, sh.default_row_height, row)) continue;
      const tk::Rect cr = l.cell_rect(row, merge->start.col);
      const DisplayStyle left = display_style(pass.book, pass.sheet_index, sh, row, merge->start.col, pass.cf);
      const DisplayStyle right = display_style(pass.book, pass.sheet_index, sh, row, merge->end.col, pass.cf);
      segs.push_back({left.style.borders.left, {r.min.x, cr.min.y}, {r.min.x, cr.max.y}});
      segs.push_back({right.style.borders.right, {r.max.x, cr.min.y}, {r.max.x, cr.max.y}});
      if (row == kLastRow) break;
    }
    paint_segments(painter, segs, pass.book.theme);
  }
  if (b.diag_down.style != BorderStyle::None)
    paint_border_line(painter, r.min, r.max, b.diag_down.style, model_color(b.diag_down.color, pass.book.theme, kBlack));
  if (b.diag_up.style != BorderStyle::None)
    paint_border_line(painter, {r.min.x, r.max.y}, {r.max.x, r.min.y}, b.diag_up.style,
                      model_color(b.diag_up.color, pass.book.theme, kBlack));
}

void paint_comment_triangle(tk::Painter& painter, const CellsPass& pass, const CellPaint& rec) {
  auto it = pass.sheet.comments.find(CellRef{rec.row, rec.col});
  if (it == pass.sheet.comments.end()) return;
  // The triangle side is 6 × max(scale, 0.7). For example, scale 0.8 gives 4.8, and any smaller
  // scale gives 4.2.
  const float t = 6 * std::max(pass.layout.scale, 0.7f);
  const tk::Rect& r = rec.rect;
  painter.fill({{r.max.x, r.min.y}, {r.max.x, r.min.y + t}, {r.max.x - t, r.min.y}},
               it->second.threaded ? kThreadedTriangle : kNoteTriangle);
}

// Collects autofilter header cells, marking columns that have a criterion, and the headers of
// tables with a filter button, keeping only cells inside the block. Reversed bounds are normalised
// by min and max.
void paint_filter_buttons(tk::Painter& painter, const CellsPass& pass, uint32_t r0, uint32_t r1, uint32_t c0,
                          uint32_t c1) {
  const Sheet& sh = pass.sheet;
  struct Header {
    uint32_t row, col;
    bool criterion;
  };
  std::vector<Header> cells;
  auto in_range = [&](uint32_t row, uint32_t col) {
    return row >= std::min(r0, r1) && row <= std::max(r0, r1) && col >= std::min(c0, c1) && col <= std::max(c0, c1);
  };
  if (sh.autofilter) {
    const RangeRef& ar = sh.autofilter->range;
    for (uint32_t c = std::max(ar.start.col, std::min(c0, c1)); c <= std::min(ar.end.col, std::max(c0, c1)); ++c) {
      bool crit = false;
      // A column has a criterion when some criterion's offset from the filter's first column lands
      // on it.
      for (const auto& [offset, criterion] : sh.autofilter->criteria) crit = crit || ar.start.col + offset == c;
      if (in_range(ar.start.row, c)) cells.push_back({ar.start.row, c, crit});
      if (c == kLastCol) break;
    }
  }
  for (const Table& t : sh.tables) {
    if (!t.header_row || !t.filter_button) continue;
    for (uint32_t c = std::max(t.range.start.col, std::min(c0, c1)); c <= std::min(t.range.end.col, std::max(c0, c1)); ++c) {
      if (in_range(t.range.start.row, c)) cells.push_back({t.range.start.row, c, false});
      if (c == kLastCol) break;
    }
  }
  for (const Header& h : cells) {
    const tk::Rect b = filter_button_rect(pass.layout, sh, h.row, h.col);
    // Headers whose button rect has no width get no button.
    if (b.width() <= 0) continue;
    painter.rect(b, 2, kButtonFill);
    painter.rect(b, 2, {}, 1, kButtonOutline);
    const tk::Rect inner{{b.min.x + 1.5f, b.min.y + 1.5f}, {b.max.x - 1.5f, b.max.y - 1.5f}};
    icons::paint_icon(painter, inner, h.criterion ? kFunnelIcon : kChevronIcon, kButtonIcon);
  }
}

}  // namespace

// Merges overlapping the block in any part, with reversed bounds accepted, kept in sheet order.
std::vector<RangeRef> visible_merges(const Sheet& sheet, uint32_t r0, uint32_t r1, uint32_t c0, uint32_t c1) {
  const uint32_t top = std::min(r0, r1), bottom = std::max(r0, r1), left = std::min(c0, c1), right = std::max(c0, c1);
  std::vector<RangeRef> out;
  for (const RangeRef& m : sheet.merges) {
    if (m.end.row < top || m.start.row > bottom || m.end.col < left || m.start.col > right) continue;
    out.push_back(m);
  }
  return out;
}

void paint_border_line(tk::Painter& painter, tk::Vec2 from, tk::Vec2 to, BorderStyle style, tk::Color color) {
  switch (style) {
    case BorderStyle::None: return;
    case BorderStyle::Thin: painter.line(from, to, 1, color); return;
    case BorderStyle::Medium: painter.line(from, to, 2, color); return;
    case BorderStyle::Thick: painter.line(from, to, 3, color); return;
    case BorderStyle::Dotted:
    case BorderStyle::Hair: {
      const float dx = to.x - from.x, dy = to.y - from.y;
      const float len = std::sqrt(dx * dx + dy * dy);
      // The negated test also returns for a NaN length.
      if (!(len > 0)) return;
      for (float d = 0; d < len; d += 2) painter.circle({from.x + dx * d / len, from.y + dy * d / len}, 0.5f, color);
      return;
    }
    case BorderStyle::Double:
      // A segment within half a point vertically is treated as horizontal and its copies offset up
      // and down; otherwise they are offset left and right.
      if (std::abs(to.y - from.y) < 0.5f) {
        painter.line({from.x, from.y - 1.5f}, {to.x, to.y - 1.5f}, 1, color);
        painter.line({from.x, from.y + 1.5f}, {to.x, to.y + 1.5f}, 1, color);
      } else {
        painter.line({from.x - 1.5f, from.y}, {to.x - 1.5f, to.y}, 1, color);
        painter.line({from.x + 1.5f, from.y}, {to.x + 1.5f, to.y}, 1, color);
      }
      return;
    default: {
      const bool medium = style == BorderStyle::MediumDashed || style == BorderStyle::MediumDashDot ||
                          style == BorderStyle::MediumDashDotDot || style == BorderStyle::SlantDashDot;
      painter.add(tk::Stroke{{from, to}, medium ? 2.0f : 1.0f, color, false, {4, 2}});
      return;
    }
  }
}

extern thread_local uint64_t g_font_pass;

// Paints in layers, each finishing before the next: gridlines, fills and merge covers, text,
// borders with comment triangles, then filter buttons on top.
void paint_cells(tk::Painter& painter, CellsPass& pass, uint32_t r0, uint32_t r1, uint32_t c0, uint32_t c1) {
  ++g_font_pass;
  const Sheet& sh = pass.sheet;
  const GridLayout& l = pass.layout;
  const std::vector<RangeRef> merges = visible_merges(sh, r0, r1, c0, c1);
  paint_gridlines(painter, pass, r0, r1, c0, c1);
  const std::vector<uint32_t> rows = visited(sh.rows, sh.default_row_height, r0, r1);
  const std::vector<uint32_t> cols = visited(sh.cols, sh.default_col_width, c0, c1);

  // Layer 1: the record of every visited cell, with its fill or merged-area cover.
  std::vector<CellPaint> recs;
  std::vector<const RangeRef*> rec_merge;
  // The reservation is capped at kReservedRecords; more records still fit.
  const size_t n = std::min(rows.size() * cols.size(), kReservedRecords);
  recs.reserve(n);
  // Text and borders add a few shapes per cell: growing the list once saves moving it many times.
  painter.shapes.reserve(painter.shapes.size() + rows.size() * cols.size() * 2 + rows.size() + cols.size() + 16);
  rec_merge.reserve(n);
  // Column edges are taken once from row r0 and reused for every row.
  std::vector<float> col_left(cols.size()), col_right(cols.size());
  for (size_t j = 0; j < cols.size(); ++j) {
    const tk::Rect cr = l.cell_rect(r0, cols[j]);
    col_left[j] = cr.min.x;
    col_right[j] = cr.max.x;
  }
  for (uint32_t row : rows) {
    const tk::Rect rr = l.cell_rect(row, c0);
    for (size_t j = 0; j < cols.size(); ++j) {
      const uint32_t col = cols[j];
      CellPaint rec;
      const RangeRef* m = merges.empty() ? nullptr : merge_containing(merges, row, col);
      if (m != nullptr) {
        // A merged area yields one record, at its top-left cell or, when that lies before the
        // block, at the first cell of the merge inside the block. Every other cell of the merge is
        // skipped.
        const bool first = (row == m->start.row && col == m->start.col) ||
                           (row == std::max(r0, m->start.row) && col == std::max(c0, m->start.col));
        if (!first) continue;
        rec.row = m->start.row;
        rec.col = m->start.col;
        // The record covers the whole merged area, even the part outside the block.
        rec.rect = {l.cell_rect(m->start.row, m->start.col).min, l.cell_rect(m->end.row, m->end.col).max};
        rec.merged = true;
      } else {
        rec.row = row;
        rec.col = col;
        rec.rect = {{col_left[j], rr.min.y}, {col_right[j], rr.max.y}};
      }
      rec.display = display_style(pass.book, pass.sheet_index, sh, rec.row, rec.col, pass.cf);
      if (rec.display.has_fill) {
        // The white cover is inset half a point on each side.
        painter.rect(rec.rect, 0, rec.display.fill_color);
      } else if (m != nullptr) {
        // Hides the gridlines inside the merged area.
        painter.rect({{rec.rect.min.x + 0.5f, rec.rect.min.y + 0.5f}, {rec.rect.max.x - 0.5f, rec.rect.max.y - 0.5f}}, 0,
                     kWhite);
      }
      recs.push_back(std::move(rec));
      // rec_merge stays index-parallel to recs, so layer 3 knows which records are merged.
      rec_merge.push_back(m);
    }
  }

  // Layer 2: content.
  for (const CellPaint& rec : recs) paint_cell_text(painter, pass, rec, merges, r0, r1, c0, c1);

  // Layer 3: borders over all content, then the comment triangles.
  for (size_t i = 0; i < recs.size(); ++i) {
    paint_record_borders(painter, pass, recs[i], r0, r1, c0, c1, rec_merge[i]);
    paint_comment_triangle(painter, pass, recs[i]);
  }

  paint_filter_buttons(painter, pass, r0, r1, c0, c1);
  ++g_font_pass;
}

}  // namespace tabryn::ui::grid
