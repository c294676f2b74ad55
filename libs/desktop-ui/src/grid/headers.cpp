// The column letters and row numbers around the cells: strips, highlights of selected lines, the
// select-all corner, the freeze handles and the freeze preview line. Each header is painted at most
// once per pane position.
#include <algorithm>
#include <charconv>
#include <set>

#include "tabryn/core/cast.h"
#include "tabryn/desktop_ui/grid.h"
#include "tabryn/model/sheet.h"

namespace tabryn::ui::grid {

namespace {
constexpr tk::Color kCornerTriangle = tk::Color::rgb(0xBE, 0xBE, 0xBE);
constexpr tk::Color kFreezeHandle = tk::Color::rgb(0x96, 0x96, 0x96);

// Inclusive test on the range's column span only; its rows are ignored, so a range touching any
// row of column c counts.
bool covers_col(const RangeRef& r, uint32_t c) { return c >= r.start.col && c <= r.end.col; }
bool covers_row(const RangeRef& r, uint32_t row) { return row >= r.start.row && row <= r.end.row; }
}  // namespace

// Grows with the scale and is floored and capped. At scale 1, 1/0.8 = 1.25 gives 14.375; at 0.4,
// 0.5 is floored to 0.75, giving 8.625; at 1.2 the result would be 17.25, so it is capped at 16.
float header_font_size(float scale) { return std::min(std::max(scale / 0.8f, 0.75f) * 11.5f, 16.0f); }

void paint_headers(tk::Painter& gp, const GridLayout& l, const Sheet& sheet, std::span<const Pane> panes,
                   std::span<const RangeRef> ranges, const Palette& pal, const GridDrag& drag) {
  const float L = l.cells_left, T = l.cells_top, Wr = l.row_header_width, Hc = l.col_header_height, s = l.scale;
  const float right = l.grid.max.x, bottom = l.grid.max.y;
  const float size = header_font_size(s);
  // The clip on entry; each pane's header clip is intersected with it so headers never paint
  // outside what the caller allowed.
  const tk::Rect gc = gp.clip;
  gp.rect({{L, T - Hc}, {right, T}}, 0, pal.header);
  gp.rect({{L - Wr, T}, {L, bottom}}, 0, pal.header);

  // Keys pair a line with its pane's clip start. Panes stacked along the other axis share both the
  // lines and that start (the main and top panes, the left and corner panes), so their headers are
  // painted once.
  std::set<std::pair<uint32_t, int32_t>> cols_done, rows_done;
  for (const Pane& pane : panes) {
    const tk::Rect old = gp.clip;
    // The pane's horizontal extent, but the column strip's height, from T - Hc to T.
    gp.clip = {{std::max(pane.clip.min.x, gc.min.x), std::max(gc.min.y, T - Hc)},
               {std::min(pane.clip.max.x, gc.max.x), std::min(T, gc.max.y)}};
    // The counter is 64-bit, so stepping past c1 cannot wrap back to 0 when c1 is the largest
    // uint32_t.
    for (uint64_t c64 = pane.c0; c64 <= pane.c1; ++c64) {
      const uint32_t c = static_cast<uint32_t>(c64);
      if (!cols_done.insert({c, core::sat_cast<int32_t>(double{pane.clip.min.x})}).second) continue;
      const float w = s * sheet.col_width(c);
      // Skips zero-width columns, and also NaN widths, which fail the comparison.
      if (!(w > 0)) continue;
      const float x = l.col_x(c), x2 = x + w;
      const bool hit = std::any_of(ranges.begin(), ranges.end(), [&](const RangeRef& r) { return covers_col(r, c); });
      if (hit) {
        // A range reaching from row 0 to kLastRow over this column means the whole column is
        // selected, which gets the stronger fill.
        const bool full = std::any_of(ranges.begin(), ranges.end(), [&](const RangeRef& r) {
          return r.start.row == 0 && r.end.row == kLastRow && covers_col(r, c);
        });
        gp.rect({{x, T - Hc}, {x2, T}}, 0, full ? pal.header_full : pal.header_hit);
        gp.line({x, T - 1}, {x2, T - 1}, 2, pal.accent);
      }
      // The divider at the column's right edge starts 3 below the strip's top.
      gp.line({x2 - 0.5f, T - Hc + 3}, {x2 - 0.5f, T}, 1, pal.header_line);
      gp.text({(x + x2) / 2, (T - Hc + T) / 2}, core::column_letters(c), "ui", size,
              hit ? pal.header_hit_text : pal.header_text, true);
    }
    gp.clip = old;
  }
  for (const Pane& pane : panes) {
    const tk::Rect old = gp.clip;
    gp.clip = {{std::max(L - Wr, gc.min.x), std::max(pane.clip.min.y, gc.min.y)},
               {std::min(L, gc.max.x), std::min(pane.clip.max.y, gc.max.y)}};
    // Twenty characters hold any uint64_t in decimal.
    char buf[20];
    for (uint64_t r64 = pane.r0; r64 <= pane.r1; ++r64) {
      const uint32_t r = static_cast<uint32_t>(r64);
      if (!rows_done.insert({r, core::sat_cast<int32_t>(double{pane.clip.min.y})}).second) continue;
      const float h = s * sheet.row_height(r);
      if (!(h > 0)) continue;
      const float y = l.row_y(r), y2 = y + h;
      const bool hit = std::any_of(ranges.begin(), ranges.end(), [&](const RangeRef& rr) { return covers_row(rr, r); });
      if (hit) {
        const bool full = std::any_of(ranges.begin(), ranges.end(), [&](const RangeRef& rr) {
          return rr.start.col == 0 && rr.end.col == kLastCol && covers_row(rr, r);
        });
        gp.rect({{L - Wr, y}, {L, y2}}, 0, full ? pal.header_full : pal.header_hit);
        gp.line({L - 1, y}, {L - 1, y2}, 2, pal.accent);
      }
      gp.line({L - Wr + 3, y2 - 0.5f}, {L, y2 - 0.5f}, 1, pal.header_line);
      // Labels are 1-based and computed in 64 bits, so row 0 shows "1" and the last row cannot
      // overflow.
      const auto res = std::to_chars(buf, buf + sizeof buf, uint64_t{r} + 1);
      gp.text({(L - Wr + L) / 2, (y + y2) / 2}, std::string(buf, res.ptr), "ui", size,
              hit ? pal.header_hit_text : pal.header_text, true);
    }
    gp.clip = old;
  }

  // The select-all corner and the lines closing both strips.
  gp.rect({{L - Wr, T - Hc}, {L, T}}, 0, pal.header);
  // Painted after the strips, so the corner covers where they overlap; the triangle sits in its
  // bottom-right.
  gp.fill({{L - 3, T - Hc + 5}, {L - 3, T - 3}, {L - Wr + 7, T - 3}}, kCornerTriangle);
  gp.line({L - Wr, T - 0.5f}, {right, T - 0.5f}, 1, pal.header_line);
  gp.line({L - 0.5f, T - Hc}, {L - 0.5f, bottom}, 1, pal.header_line);

  // Freeze handles, at the frozen boundaries (the strips' starts when nothing is frozen).
  const float Fw = l.frozen_width, Fh = l.frozen_height;
  // With nothing frozen Fw is 0 and the handle sits at the strip's start; it spans the top 40 % of
  // the header height.
  gp.rect({{L + Fw - 1.5f, T - Hc}, {L + Fw + 1.5f, T - Hc + 0.4f * Hc}}, 1, kFreezeHandle);
  gp.rect({{L - Wr, T + Fh - 1.5f}, {L - Wr + 0.4f * Wr, T + Fh + 1.5f}}, 1, kFreezeHandle);

  if (drag.kind == GridDrag::Kind::FreezeBar && drag.split) {
    if (drag.columns) {
      // The preview position is the sheet's offset of the split line times the scale, with no
      // scroll applied.
      const float x = L + s * static_cast<float>(sheet.col_offset(*drag.split));
      gp.line({x, T - Hc}, {x, l.cells_bottom}, 2, pal.accent);
    } else {
      const float y = T + s * static_cast<float>(sheet.row_offset(*drag.split));
      gp.line({L - Wr, y}, {l.cells_right, y}, 2, pal.accent);
    }
  }
}

}  // namespace tabryn::ui::grid
