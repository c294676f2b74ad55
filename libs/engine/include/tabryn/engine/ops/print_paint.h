// The look of one cell on a printed page: its style with its table's styling and its conditional
// formats applied, one solid fill colour, and whether anything is to be painted there at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "tabryn/core/cell_ref.h"
#include "tabryn/model/color.h"
#include "tabryn/model/style.h"

namespace tabryn {

struct Sheet;
struct Table;
struct Workbook;

namespace cf {
// What the conditional formats that apply to a cell contribute.
struct CellResult {
  std::optional<Fill> fill;
  std::optional<Color> font_color;
  bool bold = false;
  bool italic = false;
  bool strike = false;
  std::optional<Underline> underline;
  std::optional<BorderLine> left, right, top, bottom, diag_down, diag_up;
  std::optional<Rgb8> scale_color;  // a colour scale's own colour
};
}  // namespace cf

namespace print {

// The services the renderer prepares. Either may be empty: without `cond_formats` no conditional
// format applies; without `table_style` a cell in a table takes its effective style.
struct PaintContext {
  // The conditional formats' result at (sheet, row, col), or nothing when none applies.
  std::function<std::optional<cf::CellResult>(const Workbook&, size_t, uint32_t, uint32_t)> cond_formats;
  // The style of a cell inside `table`, the table style's parts applied.
  std::function<Style(const Workbook&, size_t, const Table&, uint32_t, uint32_t)> table_style;
};

// `ctx` with its table-style service set to the table display style (table_style::cell_display_style).
PaintContext with_table_styles(PaintContext ctx = {});

struct CellPaint {
  Style style;
  std::optional<cf::CellResult> conditional;
  std::optional<Rgb8> fill;
};

// The style to paint with (table-styled or effective, conditional overrides merged in) and the one
// fill colour: none for no pattern or an automatic solid colour, the solid colour, or one quarter of
// the pattern colour blended with three quarters of the background (automatic: black over white);
// a colour scale's colour wins.
CellPaint cell_paint_style(const Workbook& wb, size_t sheet_index, const Sheet& sheet, uint32_t row, uint32_t col,
                           const PaintContext& ctx);

// Whether the cell is painted: a fill, an applying conditional format, the top-left of a merged
// range, a value shown there, or any border line with a style or colour of its own.
bool cell_needs_paint(std::span<const RangeRef> merges, const Sheet& sheet, uint32_t row, uint32_t col,
                      const CellPaint& paint);

}  // namespace print

}  // namespace tabryn
