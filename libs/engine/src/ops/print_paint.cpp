/*
 * Works out how a cell is drawn when printed. cell_paint_style takes the base style from the
 * context's table-style callback or from the cell's own style, lays any conditional-format result
 * over it, and then derives one fill colour. cell_needs_paint uses that result to decide whether
 * the cell has anything to draw. PaintContext carries the optional callbacks, and
 * with_table_styles installs the table one.
 */
#include "tabryn/engine/ops/print_paint.h"

#include <algorithm>

#include "tabryn/engine/ops/table_style.h"
#include "tabryn/model/sheet.h"
#include "tabryn/model/workbook.h"

namespace tabryn::print {

namespace {

Rgb8 or_default(std::optional<Rgb8> c, Rgb8 fallback) { return c ? *c : fallback; }

// No pattern gives no fill, and solid gives the resolved foreground, which may itself be absent.
// Other patterns are drawn as a 1:3 mix of foreground (default black) and background (default
// white); black on white gives (0 + 3*255)/4 = 191 per channel.
std::optional<Rgb8> fill_colour(const Fill& fill, const Theme& theme) {
  if (fill.pattern == PatternType::None) return std::nullopt;
  if (fill.pattern == PatternType::Solid) return fill.fg.resolve(theme);
  const Rgb8 fg = or_default(fill.fg.resolve(theme), Rgb8{0, 0, 0});
  const Rgb8 bg = or_default(fill.bg.resolve(theme), Rgb8{255, 255, 255});
  auto mix = [](uint8_t f, uint8_t b) { return static_cast<uint8_t>((unsigned(f) + 3u * b) / 4u); };
  return Rgb8{mix(fg.r, bg.r), mix(fg.g, bg.g), mix(fg.b, bg.b)};
}

// A side is replaced only when the conditional result sets it.
void override_line(BorderLine& line, const std::optional<BorderLine>& by) {
  if (by) line = *by;
}

// A line counts as set when it has a style or a non-automatic colour.
bool line_set(const BorderLine& l) { return l.style != BorderStyle::None || !l.color.is_auto(); }

}  // namespace

PaintContext with_table_styles(PaintContext ctx) {
  ctx.table_style = table_style::cell_display_style;
  return ctx;
}

CellPaint cell_paint_style(const Workbook& wb, size_t sheet_index, const Sheet& sheet, uint32_t row, uint32_t col,
                           const PaintContext& ctx) {
  CellPaint paint;
  const Table* table = sheet.table_at(row, col);
  // The table callback is used only when the cell is in a table and the context supplies one;
  // otherwise the workbook style of the cell applies.
  if (table && ctx.table_style) {
    paint.style = ctx.table_style(wb, sheet_index, *table, row, col);
  } else {
    paint.style = wb.styles.style(sheet.effective_style(row, col));
  }
  // Conditional formats are evaluated only when a callback exists and the sheet has any rules.
  if (ctx.cond_formats && !sheet.cond_formats.empty()) paint.conditional = ctx.cond_formats(wb, sheet_index, row, col);
  if (paint.conditional) {
    const cf::CellResult& r = *paint.conditional;
    Style& s = paint.style;
    if (r.fill) s.fill = *r.fill;
    if (r.font_color) s.font.color = *r.font_color;
    // Conditional formatting can turn bold, italic and strike on but never off.
    s.font.bold = s.font.bold || r.bold;
    s.font.italic = s.font.italic || r.italic;
    s.font.strike = s.font.strike || r.strike;
    if (r.underline) s.font.underline = *r.underline;
    override_line(s.borders.left, r.left);
    override_line(s.borders.right, r.right);
    override_line(s.borders.top, r.top);
    override_line(s.borders.bottom, r.bottom);
    override_line(s.borders.diag_down, r.diag_down);
    override_line(s.borders.diag_up, r.diag_up);
  }
  paint.fill = fill_colour(paint.style.fill, wb.theme);
  // A colour-scale colour replaces the fill derived above, so it wins over both the cell fill and
  // a conditional fill.
  if (paint.conditional && paint.conditional->scale_color) paint.fill = paint.conditional->scale_color;
  return paint;
}

bool cell_needs_paint(std::span<const RangeRef> merges, const Sheet& sheet, uint32_t row, uint32_t col,
                      const CellPaint& paint) {
  // A cell is drawn when it has a fill or a conditional result, anchors a merge (only a merge's
  // top-left cell counts), holds a value, or has any border line set.
  if (paint.fill || paint.conditional) return true;
  const CellRef at{row, col};
  if (std::any_of(merges.begin(), merges.end(), [&](const RangeRef& m) { return m.start == at; })) return true;
  if (!sheet.cell_value(row, col).is_empty()) return true;
  const Borders& b = paint.style.borders;
  return line_set(b.left) || line_set(b.right) || line_set(b.top) || line_set(b.bottom) || line_set(b.diag_down) ||
         line_set(b.diag_up);
}

}  // namespace tabryn::print
