// Table styles: the palette behind each style name and the overlay a table puts on its cells.
#include "tabryn/engine/ops/table_style.h"

#include <charconv>

#include "tabryn/model/names.h"
#include "tabryn/model/sheet.h"
#include "tabryn/model/workbook.h"

namespace tabryn::table_style {

namespace {

constexpr std::string_view kPrefix = "TableStyle";
constexpr std::string_view kDarkPrefix = "TableStyleDark";
constexpr uint32_t kDefaultNumber = 2;
// Style numbers cycle through these seven variants; the first variant has no accent.
constexpr uint32_t kAccents = 7;       // six accents and the style without one
constexpr uint32_t kRuledFrom = 8;     // Medium styles from here on draw the header rule
constexpr int16_t kStripeTint = 800;
constexpr int16_t kDarkTint = -250;
constexpr int16_t kNeutralStripeTint = -33;
constexpr int16_t kRuleTint = 400;

// Builds a theme colour from index `i` with the given tint.
Color th(uint32_t i, int16_t tint = 0) { return Color::from_theme(uint8_t(i), tint); }

// Replaces the whole fill, pattern and background included, with a solid fill in `c`.
void solid(Style& s, Color c) { s.fill = Fill{PatternType::Solid, c, Color::automatic()}; }

}  // namespace

// "TableStyleMedium9" parses to Medium 9. "Medium" with no digits gets the default number 2,
// "Light0" becomes 1, and "Light+3" becomes 3. A name with no known family word returns StyleName
// with its defaults.
StyleName parse_name(std::string_view name) {
  if (name.size() >= kPrefix.size() && name.substr(0, kPrefix.size()) == kPrefix) name.remove_prefix(kPrefix.size());
  StyleName out;
  struct Word {
    std::string_view text;
    Family family;
  };
  static constexpr Word kWords[] = {{"Light", Family::Light}, {"Medium", Family::Medium}, {"Dark", Family::Dark}};
  const Word* found = nullptr;
  for (const Word& w : kWords) {
    if (name.substr(0, w.text.size()) == w.text) {
      found = &w;
      break;
    }
  }
  if (!found) return out;
  out.family = found->family;
  std::string_view rest = name.substr(found->text.size());
  if (!rest.empty() && rest[0] == '+') rest.remove_prefix(1);
  uint32_t n = 0;
  auto [p, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), n);
  // One leading '+' has already been removed, so "++3" and "-3" are rejected here. Empty or
  // trailing text also falls back to the default number.
  const bool ok = !rest.empty() && rest[0] != '-' && rest[0] != '+' && ec == std::errc() && p == rest.data() + rest.size();
  out.number = ok ? (n == 0 ? 1 : n) : kDefaultNumber;
  return out;
}

TableStylePalette palette(std::string_view name) {
  const StyleName n = parse_name(name);
  // The remainder picks the variant. Number 9 gives d 1 and theme colour 4, while numbers 1 and 8
  // give d 0, the variant without an accent, which uses theme colour 1.
  const uint32_t d = (n.number - 1) % kAccents;
  const bool accent = d >= 1;
  const uint32_t a = accent ? 3 + d : 1;  // the accent, or the theme's second colour
  TableStylePalette p;
  switch (n.family) {
    case Family::Medium:
      p.header_font = th(0);
      p.header_fill = th(a);
      p.stripe_fill = accent ? th(a, kStripeTint) : th(0, kNeutralStripeTint);
      // Only Medium styles numbered 8 or higher draw a rule under the header.
      if (n.number >= kRuledFrom) p.header_rule = th(a, kRuleTint);
      p.totals_rule = th(a);
      break;
    case Family::Dark:
      p.header_font = th(0);
      p.header_fill = th(1);
      p.stripe_fill = th(a, kDarkTint);
      p.body_fill = th(a);
      p.totals_rule = th(0);
      break;
    case Family::Light:
      // Light styles 1 to 7 tint the header text. Higher Light styles leave it automatic.
      if (n.number <= kAccents) {
        p.header_font = th(a, kDarkTint);
      } else {
        p.header_font = Color::automatic();
      }
      p.stripe_fill = accent ? th(a, kStripeTint) : th(0, kNeutralStripeTint);
      p.header_rule = th(a);
      p.totals_rule = th(a);
      break;
  }
  return p;
}

Style cell_display_style(const Workbook& book, size_t sheet, const Table& t, uint32_t row, uint32_t col) {
  const Sheet* s = book.sheet(sheet);
  // With no sheet at that index, the default style is used as the base.
  Style st = s ? book.styles.style(s->effective_style(row, col)) : Style::make_default();
  // A cell's own fill and its non-automatic font colour override the palette in every case.
  const bool has_fill = st.fill.pattern != PatternType::None;
  const bool auto_font = st.font.color.is_auto();
  const TableStylePalette p = palette(t.style);
  const RangeRef& r = t.range;
  const bool header = t.header_row && row == r.start.row;
  // In a one-row table whose only row is both header and totals, the header wins.
  const bool totals = !header && t.totals_row && row == r.end.row;
  if (header) {
    if (!has_fill && p.header_fill) solid(st, *p.header_fill);
    if (auto_font && p.header_font) st.font.color = *p.header_font;
    st.font.bold = true;
    if (p.header_rule) st.borders.bottom = {BorderStyle::Thin, *p.header_rule};
  } else if (totals) {
    st.font.bold = true;
    if (p.totals_rule) st.borders.top = {BorderStyle::Double, *p.totals_rule};
  } else {
    // body_row counts from 0 at the first data row. With the header at row 10, row 11 is body row
    // 0 and is striped when rows are banded.
    const uint32_t body_row = row - (t.header_row ? r.start.row + 1 : r.start.row);
    const uint32_t body_col = col - r.start.col;
    if (!has_fill) {
      std::optional<Color> fill;
      // Row banding takes precedence. Odd body rows fall through to column banding when that is
      // on, and otherwise to the body fill.
      if (t.banded_rows && body_row % 2 == 0) {
        fill = p.stripe_fill;
      } else if (t.banded_cols) {
        fill = body_col % 2 == 0 ? p.stripe_fill : p.body_fill;
      } else {
        fill = p.body_fill;
      }
      if (fill) solid(st, *fill);
    }
    // This tests for "Light" anywhere in the raw style text, not the parsed family, and draws the
    // rule under the last row of the range.
    if (p.header_rule && t.style.find("Light") != std::string::npos && row == r.end.row) {
      st.borders.bottom = {BorderStyle::Thin, *p.header_rule};
    }
  }
  if ((t.first_col && col == r.start.col) || (t.last_col && col == r.end.col)) st.font.bold = true;
  // Dark-prefixed styles turn the automatic font of non-header cells to theme colour 0. The test
  // uses the cell's own font state from before the palette was applied.
  if (!header && auto_font && t.style.size() >= kDarkPrefix.size() &&
      std::string_view(t.style).substr(0, kDarkPrefix.size()) == kDarkPrefix) {
    st.font.color = th(0);
  }
  return st;
}

std::vector<CellStyleAt> collect_range_styles(const Workbook& book, size_t sheet, const Table& table) {
  std::vector<CellStyleAt> out;
  const RangeRef& r = table.range;
  // The loops run in 64 bits so that a range ending at UINT32_MAX still stops. Results come out
  // row by row.
  for (uint64_t row = r.start.row; row <= r.end.row; ++row) {
    for (uint64_t col = r.start.col; col <= r.end.col; ++col) {
      out.push_back({uint32_t(row), uint32_t(col),
                     cell_display_style(book, sheet, table, uint32_t(row), uint32_t(col))});
    }
  }
  return out;
}

}  // namespace tabryn::table_style
