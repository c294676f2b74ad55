// The text step of the cell painter: what a cell shows (formatted value, fitted General number,
// "#" filler, formula), in which font and colour, and where: alignment, indent, wrapping, shrinking,
// rotation, spanning of centre-across cells and overflow into empty neighbours.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "tabryn/core/text.h"
#include "tabryn/desktop_ui/fonts.h"
#include "tabryn/desktop_ui/galley.h"
#include "tabryn/desktop_ui/grid.h"
#include "tabryn/engine/display.h"
#include "tabryn/model/formula_cell.h"
#include "tabryn/model/sheet.h"
#include "tabryn/model/workbook.h"
#include "tabryn/numfmt/digits.h"
#include "tabryn/numfmt/format_value.h"

namespace tabryn::ui::grid {

namespace {

// Space kept clear at the right edge of a filter header cell for its button; paint_cell_text
// scales it by the layout scale and, when zoom is at or below 100 %, also divides it by the zoom
// factor.
constexpr float kFilterReach = 16.666666f;
// Columns beyond the painted range that overflow and spanning may take.
constexpr uint32_t kOverflowReach = 20;
// Upper bound on the characters asked of the General formatter, whatever width the cell offers.
constexpr uint32_t kMaxGeneralChars = 11;
// Turns a font's point size into a painter size: an 11 pt font at scale 1 becomes 11 × 96 / 72 ≈
// 14.67.
constexpr float kPointsPerFontPoint = 96.0f / 72.0f;

// Maps a format section's named colour to RGB; Indexed, like any value the switch does not name,
// comes out black.
tk::Color section_color(const numfmt::SectionColor& c) {
  using numfmt::ColorName;
  switch (c.color) {
    case ColorName::Black: return tk::Color::rgb(0, 0, 0);
    case ColorName::Blue: return tk::Color::rgb(0, 0, 255);
    case ColorName::Cyan: return tk::Color::rgb(0, 255, 255);
    case ColorName::Green: return tk::Color::rgb(0, 128, 0);
    case ColorName::Magenta: return tk::Color::rgb(255, 0, 255);
    case ColorName::Red: return tk::Color::rgb(255, 0, 0);
    case ColorName::White: return tk::Color::rgb(255, 255, 255);
    case ColorName::Yellow: return tk::Color::rgb(255, 255, 0);
    case ColorName::Indexed: return tk::Color::rgb(0, 0, 0);
  }
  return tk::Color::rgb(0, 0, 0);
}

// n copies of one character; fills cells with '#' when a number does not fit.
std::string repeated(char ch, size_t n) { return std::string(n, ch); }

// A neighbour may take overflowing or spanned text only when it holds no non-empty stored value,
// has no non-empty spilled value and lies in no merge range. A spilled value is consulted only for
// cells without a formula.
bool neighbour_empty(const Sheet& sh, const std::vector<RangeRef>& merges, uint32_t row, uint32_t col) {
  const Cell* c = sh.cells.get(row, col);
  if (c != nullptr && !c->value.is_empty()) return false;
  if (c == nullptr || !c->formula) {
    auto it = sh.spill_values.find(CellRef{row, col});
    if (it != sh.spill_values.end() && !it->second.is_empty()) return false;
  }
  for (const RangeRef& m : merges)
    if (m.contains({row, col})) return false;
  return true;
}

// True for cells on the first row of the sheet's autofilter range, or on the header row of a table
// that shows filter buttons, within that range's columns.
bool in_filter_header(const Sheet& sh, uint32_t row, uint32_t col) {
  if (sh.autofilter) {
    const RangeRef& r = sh.autofilter->range;
    if (row == r.start.row && col >= r.start.col && col <= r.end.col) return true;
  }
  for (const Table& t : sh.tables)
    if (t.header_row && t.filter_button && row == t.range.start.row && col >= t.range.start.col && col <= t.range.end.col)
      return true;
  return false;
}

// The display text of the value, without the width-dependent General fitting.
FormattedText format_text(const CellsPass& pass, const Value& v, const Style& style, uint32_t row, uint32_t col,
                          float W, float s, float d) {
  // For General numbers the text depends on the width W, the scale s and the digit width d, so the
  // result fits one cell's current geometry.
  const Sheet& sh = pass.sheet;
  FormattedText out;
  // With formulas shown, a cell with a formula shows "=" plus its text unless
  // display::formula_hidden says otherwise; other cells fall through to their value.
  if (sh.show_formulas) {
    const Cell* c = sh.cells.get(row, col);
    if (c && c->formula && !display::formula_hidden(pass.book, sh, row, col)) {
      out.text = "=" + c->formula->text;
      return out;
    }
  }
  // Hidden zeros give empty text, which paint_cell_text treats as nothing to paint.
  if (!sh.show_zeros && v.is_number() && v.as_number() == 0) return out;
  const std::string& code = style.num_fmt_text();
  if (code == "General" && v.is_number()) {
    // Digits that fit: with W = 64, s = 1 and d = 7 the fit is (64 − 4) / 7 ≈ 8.57, so n = 8. A
    // non-finite fit counts as 1, huge fits stop at 1e6 and n is at least 1.
    const float fit = (W / std::max(s, 0.1f) * s - 4) / d;
    const uint32_t n = static_cast<uint32_t>(std::max(std::floor(std::isfinite(fit) ? std::min(fit, 1e6f) : 1.0f), 1.0f));
    out.numeric = true;
    // The formatter gets at most kMaxGeneralChars characters; when it finds no text that fits, the
    // cell shows n '#' characters.
    if (auto t = numfmt::general_to_width(v.as_number(), std::min(n, kMaxGeneralChars))) out.text = std::move(*t);
    else out.text = repeated('#', n);
    return out;
  }
  // A checkbox format over an empty or boolean value shows no text.
  if (code == "checkbox" && (v.is_empty() || v.is_bool())) return out;
  // The format code is parsed once through display::format_cache_get and reused; dates follow the
  // workbook's date system.
  numfmt::Rendered r = numfmt::format_value(v, *display::format_cache_get(code), pass.book.date_system);
  out.text = std::move(r.text);
  out.numeric = r.numeric;
  if (r.color) out.section_color = section_color(*r.color);
  if (r.fill) {
    std::string ch;
    const char32_t cp = r.fill->ch;
    // UTF-8 of the repeated character.
    if (cp < 0x80) ch.push_back(static_cast<char>(cp));
    else if (cp < 0x800) ch = {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
    else if (cp < 0x10000)
      ch = {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
    else
      ch = {static_cast<char>(0xF0 | (cp >> 18)), static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
            static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
    // The repeat holds the fill character's UTF-8 and the byte position where paint_cell_text
    // inserts copies of it.
    out.repeat = std::make_pair(std::move(ch), r.fill->pos);
  }
  return out;
}

struct Box {
  float w, h, min_x, min_y;
};
// The bounding box of a w × h text turned by `angle` around its top-left corner.
Box turned(float w, float h, float angle) {
  // Example: w = 10, h = 4, angle −90° maps the corners to (0,0), (0,−10), (4,0) and (4,−10),
  // giving a box 4 wide and 10 high with min_y = −10.
  const float cs = std::cos(angle), sn = std::sin(angle);
  float xs[4], ys[4];
  const float px[4] = {0, w, 0, w}, py[4] = {0, 0, h, h};
  for (int i = 0; i < 4; ++i) {
    xs[i] = px[i] * cs - py[i] * sn;
    ys[i] = px[i] * sn + py[i] * cs;
  }
  const float x0 = *std::min_element(xs, xs + 4), x1 = *std::max_element(xs, xs + 4);
  const float y0 = *std::min_element(ys, ys + 4), y1 = *std::max_element(ys, ys + 4);
  // min_x and min_y let a caller shift the origin so the turned box starts exactly at the point it
  // wants.
  return {x1 - x0, y1 - y0, x0, y0};
}

// One line of cell text at its top-left corner, through the galley when it needs ordering.
void paint_line(tk::Painter& painter, const CellsPass& pass, tk::Vec2 at, std::string line,
                const std::string& family, float size, tk::Color color, float angle) {
  // Text with no right-to-left letters or direction marks goes to the painter as it stands; only
  // other text pays for a galley layout.
  if (!tk::needs_bidi(line)) {
    painter.add(tk::Text{at, std::move(line), family, size, color, false, angle});
    return;
  }
  tk::LayoutJob job;
  job.sections.push_back({line, family, size, color});
  const tk::Galley g = tk::layout(job, pass.measure);
  // Each run's offset inside the galley is turned by the same angle as the glyphs, so the runs
  // stay in line along the rotated baseline.
  const float cs = std::cos(angle), sn = std::sin(angle);
  for (const tk::GalleyRow& row : g.rows)
    for (const tk::GlyphRun& run : row.runs)
      painter.add(tk::Text{{at.x + run.pos.x * cs - run.pos.y * sn, at.y + run.pos.x * sn + run.pos.y * cs}, run.text,
                           family, size, color, false, angle});
}

}  // namespace

// Painting passes so far on this thread: a font remembered in one pass is not trusted in the next,
// whose measure may differ.
thread_local uint64_t g_font_pass = 1;

namespace {

// The family, size and digit width of the last font seen: neighbouring cells mostly share a font.
struct FontMemo {
  // name, bold, italic, points, scale and pass form the key; family, size and digit are the values
  // derived from it.
  std::string name;
  bool bold = false, italic = false;
  float points = -1, scale = -1;
  uint64_t pass = 0;
  std::string family;
  float size = 0, digit = 1;
};
// Reuses a slot whose key matches in the current font pass; otherwise it overwrites the oldest of
// the four slots in turn and measures the font again.
const FontMemo& font_memo(const CellsPass& pass, const Font& f, float s) {
  // A few fonts at a time: a sheet alternating regular and bold cells keeps both.
  thread_local FontMemo memo[4];
  thread_local size_t next = 0;
  for (const FontMemo& m : memo)
    if (m.pass == g_font_pass && m.points == f.size && m.scale == s && m.bold == f.bold && m.italic == f.italic &&
        m.name == f.name)
      return m;
  FontMemo& m = memo[next];
  next = (next + 1) % std::size(memo);
  m.pass = g_font_pass;
  m.name = f.name;
  m.bold = f.bold;
  m.italic = f.italic;
  m.points = f.size;
  m.scale = s;
  m.family = theme::font_family_for(f.name, f.bold, f.italic);
  m.size = f.size * kPointsPerFontPoint * s;
  // The width of "0" is at least 1, so the digit counts that divide by it never divide by zero.
  m.digit = std::max(pass.measure("0", m.family, m.size), 1.0f);
  return m;
}

}  // namespace

// The cached texts stay only while the same workbook object, sheet and scale are painted and the
// cache is below kMaxCachedTexts; any change, or reaching the limit, empties it.
void TextCache::begin(std::shared_ptr<const Workbook> book, size_t sheet, float scale) {
  if (book == book_ && sheet == sheet_ && scale == scale_ && texts_.size() < kMaxCachedTexts) return;
  texts_.clear();
  book_ = std::move(book);
  sheet_ = sheet;
  scale_ = scale;
}

FormattedText* TextCache::find(uint32_t row, uint32_t col) {
  // Key: the row shifted 14 bits left, OR'd with the column; row 2, column 3 gives 32771.
  auto it = texts_.find((uint64_t{row} << 14) | col);
  return it == texts_.end() ? nullptr : &it->second;
}

FormattedText& TextCache::put(uint32_t row, uint32_t col, FormattedText t) {
  // insert_or_assign replaces an entry already stored for the same cell.
  return texts_.insert_or_assign((uint64_t{row} << 14) | col, std::move(t)).first->second;
}

void paint_cell_text(tk::Painter& painter, CellsPass& pass, const CellPaint& cell, const std::vector<RangeRef>& merges,
                     uint32_t /*r0*/, uint32_t /*r1*/, uint32_t c0, uint32_t c1) {
  const Sheet& sh = pass.sheet;
  const DisplayStyle& ds = cell.display;
  if (ds.cf && ds.cf->hide_value) return;
  // The stored value is read in place; only a spilled value is copied.
  Value spilled;
  const Value* vp = nullptr;
  // A stored cell counts when it has a value or a formula, so a formula that evaluated to empty
  // hides any spilled value at the same address.
  if (const Cell* stored = sh.cells.get(cell.row, cell.col); stored && (!stored->value.is_empty() || stored->formula)) {
    vp = &stored->value;
  } else if (auto it = sh.spill_values.find(CellRef{cell.row, cell.col}); it != sh.spill_values.end()) {
    vp = &it->second;
  }
  if (vp == nullptr || vp->is_empty()) return;
  const Value& v = *vp;

  const Style& st = ds.style;
  const Alignment& al = st.align;
  const float s = pass.layout.scale;
  // p is the inner padding; 5 * s, used below, is the total horizontal margin a line must fit
  // within.
  const float p = 2.5f * s;
  const float L = cell.rect.min.x, T = cell.rect.min.y, B = cell.rect.max.y;
  float reserve = 0;
  if (in_filter_header(sh, cell.row, cell.col)) {
    const float z = std::max(static_cast<float>(sh.zoom) / 100.0f, 0.1f);
    // Example: at 50 % zoom, z = 0.5 and the reserve becomes kFilterReach * s / 0.5, twice the
    // width reserved at 100 %.
    reserve = z > 1 ? kFilterReach * s : kFilterReach * s / z;
  }
  const float R = std::max(L, cell.rect.max.x - reserve);
  // A conditional-format icon takes 15 * s at the left before the text starts.
  const float Lp = L + (ds.cf && ds.cf->icon ? 15 * s : 0);
  const float W = R - Lp;
  const FontMemo& fm = font_memo(pass, st.font, s);
  const std::string& family = fm.family;
  float size = fm.size;
  const float d = fm.digit;
  // Each indent level is 9 * s wide: indent 2 at scale 1 moves the text 18 to the side of its
  // alignment.
  const float indent = static_cast<float>(al.indent) * 9 * s;
  // A rotation of 255 takes the same path as unrotated text here.
  const bool rotated = al.rotation != 0 && al.rotation != 255;

  FormattedText local;
  // The text is formatted once per cell while the cache lasts; later paints reuse it, including
  // the width measured below.
  FormattedText* ft = pass.texts ? pass.texts->find(cell.row, cell.col) : nullptr;
  if (ft == nullptr) {
    local = format_text(pass, v, st, cell.row, cell.col, W, s, d);
    ft = pass.texts ? &pass.texts->put(cell.row, cell.col, std::move(local)) : &local;
  }
  if (ft->text.empty()) return;
  const tk::Color color = ft->section_color.value_or(ds.text_color);

  // Alignment of General by the value's kind.
  HAlign h = al.h;
  // General puts booleans and errors in the centre, numbers and text from a numeric format to the
  // right, and other text to the left.
  if (h == HAlign::General) {
    if (v.is_bool() || v.is_error()) h = HAlign::Center;
    else if (v.is_number() || ft->numeric) h = HAlign::Right;
    else h = HAlign::Left;
  }

  // Wrapped text: laid out as a job, never shrunk, spanned or overflowed.
  if (!rotated && (al.wrap || al.h == HAlign::Justify)) {
    tk::LayoutJob job;
    job.sections.push_back({ft->text, family, size, color});
    // The wrap width leaves the margin and the indent, but never goes below 4.
    job.wrap_width = std::max(R - L - 5 * s - indent, 4.0f);
    job.align = (h == HAlign::Center || h == HAlign::CenterAcross) ? tk::Align::Center
                : h == HAlign::Right                                 ? tk::Align::Right
                                                                     : tk::Align::Left;
    const tk::Galley g = tk::layout(job, pass.measure);
    // The anchor is the cell's centre, its right edge less padding, or its left edge after the
    // icon, padding and indent.
    float x = (h == HAlign::Center || h == HAlign::CenterAcross) ? (L + R) / 2 : h == HAlign::Right ? R - p : Lp + p + indent;
    // The galley aligns its rows inside its own width; place that width by the anchor.
    if (job.align == tk::Align::Center) x -= g.size.x / 2;
    else if (job.align == tk::Align::Right) x -= g.size.x;
    // When the block is taller than the cell, y1 equals y0, so every vertical alignment starts at
    // the top and the clip cuts the bottom.
    const float y0 = T + 1.5f * s, y1 = std::max(B - g.size.y - 1.5f * s, y0);
    const float y = al.v == VAlign::Top ? y0 : al.v == VAlign::Bottom ? y1 : (y0 + y1) / 2;
    const tk::Rect old = painter.push_clip({{L, T}, {R, B}});
    tk::paint_galley(painter, {x, y}, g, job);
    painter.pop_clip(old);
    return;
  }

  // Single line.
  std::string line = ft->text;
  // Only the first line of text without wrapping is painted; a trailing carriage return from a
  // CRLF break is dropped.
  if (size_t nl = line.find('\n'); nl != std::string::npos) {
    line.resize(nl);
    if (!line.empty() && line.back() == '\r') line.pop_back();
  }
  const bool first_line_only = line.size() == ft->text.size();
  bool shrunk = false;
  if (!rotated && al.shrink && !ft->repeat && al.h != HAlign::Fill) {
    const float w0 = pass.measure(line, family, size);
    const float a = std::max(W - 5 * s - indent, 1.0f);
    if (w0 > a) {
      size = std::max(size * a / w0 * 0.97f, 1.0f);
      shrunk = true;
    }
  }
  float w;
  // The measured width is cached only for unshrunk single-line text, the only case where it equals
  // the whole text's width at the font's own size.
  if (!shrunk && first_line_only && ft->width >= 0) {
    w = ft->width;
  } else {
    w = pass.measure(line, family, size);
    if (!shrunk && first_line_only) ft->width = w;
  }
  float th = size;
  // A number that does not fit its cell turns into '#': W = 40, s = 1, d = 7 gives floor(35 / 7) =
  // 5 characters.
  if (!shrunk && (ft->numeric || v.is_number()) && w > W - 5 * s && al.h != HAlign::Fill) {
    const float n = std::floor((W - 5 * s) / d);
    line = repeated('#', static_cast<size_t>(std::max(std::isfinite(n) ? std::min(n, 1e5f) : 1.0f, 1.0f)));
    w = pass.measure(line, family, size);
  }
  // The fill runs only while the line is still the full formatted text, not cut at a line break or
  // replaced by '#'.
  if (ft->repeat && line.size() >= ft->repeat->second && line == ft->text) {
    const float c = std::max(pass.measure(ft->repeat->first, family, size), 1.0f);
    // Example: W = 100, s = 1, text width 40 and a fill character 6 wide give floor(55 / 6) = 9
    // copies inserted at the fill position.
    const float k = std::floor((W - 5 * s - w) / c);
    const size_t count = k > 0 && std::isfinite(k) ? static_cast<size_t>(std::min(k, 1e4f)) : 0;
    std::string fill;
    for (size_t i = 0; i < count; ++i) fill += ft->repeat->first;
    line.insert(ft->repeat->second, fill);
    w = pass.measure(line, family, size);
  }

  // Spanning and overflow.
  float xl = L, xr = R;
  const bool merged = cell.merged || std::any_of(merges.begin(), merges.end(), [&](const RangeRef& m) {
                        return m.contains({cell.row, cell.col});
                      });
  const GridLayout& lay = pass.layout;
  bool spanned = false;
  // Centre-across text spans following cells to the right while they are empty and also styled
  // CenterAcross, up to kOverflowReach columns past the painted range.
  if (h == HAlign::CenterAcross && !rotated && !merged) {
    const uint32_t limit = std::max<uint32_t>(cell.col, std::min<uint32_t>(c1 + kOverflowReach, kLastCol));
    for (uint32_t c = cell.col + 1; c <= limit && c <= kLastCol; ++c) {
      if (!neighbour_empty(sh, merges, cell.row, c)) break;
      if (pass.book.styles.style(sh.effective_style(cell.row, c)).align.h != HAlign::CenterAcross) break;
      xr = lay.cell_rect(cell.row, c).max.x;
      spanned = true;
    }
  }
  // Only unmerged cells without a filter reserve overflow: either text that is neither numeric nor
  // turned ±90° and is wider than the cell, or text that has spanned.
  const bool overflows = reserve == 0 && !merged &&
                         ((!ft->numeric && !v.is_number() && std::abs(al.rotation) != 90 && w > R - L - 5 * s) || spanned);
  if (overflows) {
    // Left, centre and justified text borrows cells to the right until it fits or a neighbour
    // holds something.
    if (h == HAlign::Left || h == HAlign::Center || h == HAlign::Justify) {
      for (uint32_t c = cell.col + 1; w + 5 * s > xr - L && c < kColCount && c <= c1 + kOverflowReach; ++c) {
        if (!neighbour_empty(sh, merges, cell.row, c)) break;
        xr = lay.cell_rect(cell.row, c).max.x;
      }
    }
    // Centre and right text borrows cells to the left, stopping kOverflowReach columns before the
    // first painted column.
    if (h == HAlign::Center || h == HAlign::Right) {
      for (uint32_t c = cell.col; w + 5 * s > R - xl && c > 0; --c) {
        if (c0 >= kOverflowReach && c <= c0 - kOverflowReach) break;
        if (!neighbour_empty(sh, merges, cell.row, c - 1)) break;
        xl = lay.cell_rect(cell.row, c - 1).min.x;
      }
    }
  }
  // Without a cell fill, the borrowed parts of neighbouring cells are painted in the sheet colour
  // before the text.
  if (!ds.has_fill) {
    const tk::Color bg = pass.palette.sheet;
    if (xl < L) painter.rect({{xl + 1, T + 0.5f}, {L + 1, B - 1}}, 0, bg);
    if (R < xr) painter.rect({{R - 1, T + 0.5f}, {xr - 1, B - 1}}, 0, bg);
  }

  // The clip covers the cell plus any borrowed or spanned columns.
  const tk::Rect old = painter.push_clip({{xl, T}, {xr, B}});
  float x, y;
  if (!rotated) {
    switch (h) {
      case HAlign::Center:
      case HAlign::Distributed: x = (L + R) / 2 - w / 2; break;
      case HAlign::Right: x = R - p - w - indent; break;
      // Centre-across text is centred in the whole spanned stretch, not in its own cell.
      case HAlign::CenterAcross: x = (xl + xr) / 2 - w / 2; break;
      default: x = Lp + p + indent; break;
    }
    // Vertical placement uses the font size as the line height; y1 never rises above y0.
    const float y0 = T - s, y1 = std::max(B - th - 0.5f * s, y0);
    y = al.v == VAlign::Top ? y0 : al.v == VAlign::Bottom ? y1 : (y0 + y1) / 2;
    paint_line(painter, pass, {x, y}, std::move(line), family, size, color, 0);
  } else {
    // Rotation counts degrees counterclockwise, hence the minus: 45 becomes about −0.785 radians.
    const float angle = -static_cast<float>(al.rotation) * std::numbers::pi_v<float> / 180.0f;
    std::optional<tk::Galley> wrapped;
    tk::LayoutJob job;
    float tw = w, tht = th;
    // Wrapped text turned a quarter turn is laid out with the cell's height as its wrap width, and
    // the whole block is turned.
    if (std::abs(al.rotation) == 90 && al.wrap) {
      job.sections.push_back({ft->text, family, size, color});
      job.wrap_width = std::max(B - T - 5 * s, 4.0f);
      job.align = tk::Align::Left;
      wrapped = tk::layout(job, pass.measure);
      tw = wrapped->size.x;
      tht = wrapped->size.y;
    }
    const Box b = turned(tw, tht, angle);
    const HAlign raw = al.h;
    float bx;
    if (raw == HAlign::Center || raw == HAlign::CenterAcross || raw == HAlign::Distributed) bx = (L + R) / 2 - b.w / 2;
    else if (raw == HAlign::Right) bx = R - p - indent - b.w;
    else bx = L + p + indent;
    float by;
    if (al.v == VAlign::Top) by = T + p;
    else if (al.v == VAlign::Bottom) by = angle < 0 ? B - p - b.h : T + p;
    else by = (T + B) / 2 - b.h / 2;
    // Subtracting the box's minimum corner makes the turned text's box begin at (bx, by).
    const tk::Vec2 at{bx - b.min_x, by - b.min_y};
    if (wrapped) {
      // Each row keeps its place inside the turned block.
      const float cs = std::cos(angle), sn = std::sin(angle);
      for (const tk::GalleyRow& row : wrapped->rows)
        for (const tk::GlyphRun& run : row.runs)
          painter.add(tk::Text{{at.x + run.pos.x * cs - run.pos.y * sn, at.y + run.pos.x * sn + run.pos.y * cs}, run.text,
                               family, size, color, false, angle});
    } else {
      paint_line(painter, pass, at, std::move(line), family, size, color, angle);
    }
    // For turned text the decorations start from the box corner.
    x = bx;
    y = by;
  }
  if (st.font.underline != Underline::None) {
    const float yu = y + 0.82f * th;
    if (st.font.underline == Underline::Double || st.font.underline == Underline::DoubleAccounting) {
      painter.line({x, yu + 1}, {x + w, yu + 1}, 1, color);
      painter.line({x, yu + 3}, {x + w, yu + 3}, 1, color);
    } else {
      painter.line({x, yu + 1}, {x + w, yu + 1}, 1, color);
    }
  }
  // The strike line crosses at 0.55 of the text height.
  if (st.font.strike) painter.line({x, y + 0.55f * th}, {x + w, y + 0.55f * th}, 1, color);
  painter.pop_clip(old);
}

}  // namespace tabryn::ui::grid
