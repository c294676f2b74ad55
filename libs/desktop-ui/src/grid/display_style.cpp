// The style a cell shows: its own (or its row's or column's), replaced inside a table by the
// table's display style, then overridden by the conditional formats that match; with the fill and
// text colours the painters use.
#include <algorithm>

#include "tabryn/desktop_ui/grid.h"
#include "tabryn/engine/ops/table_style.h"
#include "tabryn/model/sheet.h"
#include "tabryn/model/workbook.h"

namespace tabryn::ui::grid {

tk::Color model_color(const Color& c, const Theme& theme, tk::Color automatic) {
  if (c.is_auto()) return automatic;
  const std::optional<Rgb8> rgb = c.resolve(theme);
  if (!rgb) return automatic;
  return tk::Color::rgb(rgb->r, rgb->g, rgb->b);
}

namespace {

constexpr tk::Color kBlack = tk::Color::rgb(0, 0, 0);
constexpr tk::Color kWhite = tk::Color::rgb(255, 255, 255);

// A conditional format's style counts only where it sets something.
void apply_cf_style(Style& s, const Style& cf) {
  if (cf.fill.pattern != PatternType::None) s.fill = cf.fill;
  if (!cf.font.color.is_auto()) s.font.color = cf.font.color;
  // A rule switches these on, never off.
  s.font.bold = s.font.bold || cf.font.bold;
  s.font.italic = s.font.italic || cf.font.italic;
  s.font.strike = s.font.strike || cf.font.strike;
  if (cf.font.underline != Underline::None) s.font.underline = cf.font.underline;
  auto side = [](BorderLine& to, const BorderLine& from) {
    if (from.style != BorderStyle::None) to = from;
  };
  side(s.borders.left, cf.borders.left);
  side(s.borders.right, cf.borders.right);
  side(s.borders.top, cf.borders.top);
  side(s.borders.bottom, cf.borders.bottom);
}

}  // namespace

DisplayStyle display_style(const Workbook& book, size_t sheet_index, const Sheet& sheet, uint32_t row, uint32_t col,
                           cf::CfStatsCache& cache) {
  // Built from the copy directly: a default style first would make a number-format text to throw away.
  DisplayStyle d{.style = book.styles.style(sheet.effective_style(row, col))};
  if (!sheet.tables.empty()) {
    if (const Table* t = sheet.table_at(row, col)) d.style = table_style::cell_display_style(book, sheet_index, *t, row, col);
  }
  if (!sheet.cond_formats.empty()) d.cf = cf::eval_cell(cache, book, sheet_index, row, col);
  if (d.cf && d.cf->style) apply_cf_style(d.style, *d.cf->style);

  const Fill& f = d.style.fill;
  switch (f.pattern) {
    case PatternType::None: break;
    case PatternType::Solid:
      if (!f.fg.is_auto()) {
        d.has_fill = true;
        d.fill_color = model_color(f.fg, book.theme, kBlack);
      }
      break;
    default: {
      // A pattern shows as its mix: one part pattern colour, three parts background.
      const tk::Color fg = model_color(f.fg, book.theme, kBlack);
      const tk::Color bg = model_color(f.bg, book.theme, kWhite);
      auto mix = [](uint8_t a, uint8_t b) { return static_cast<uint8_t>((a + 3 * b) / 4); };
      d.has_fill = true;
      d.fill_color = tk::Color::rgb(mix(fg.r, bg.r), mix(fg.g, bg.g), mix(fg.b, bg.b));
      break;
    }
  }
  if (d.cf && d.cf->color_scale) {
    d.has_fill = true;
    d.fill_color = tk::Color::rgb(d.cf->color_scale->r, d.cf->color_scale->g, d.cf->color_scale->b);
  }
  d.text_color = model_color(d.style.font.color, book.theme, kBlack);
  return d;
}

}  // namespace tabryn::ui::grid
