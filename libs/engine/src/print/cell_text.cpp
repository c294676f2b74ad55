// The text pass of a printed block: what a cell shows on paper and where, in which font and colour,
// wrapped, shrunk, centred across, overflowing into empty neighbours, rotated or stacked.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "print/paint_cells.h"
#include "tabryn/engine/print/text_wrap.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/display.h"
#include "tabryn/model/formula_cell.h"
#include "tabryn/model/sheet.h"
#include "tabryn/model/workbook.h"
#include "tabryn/numfmt/digits.h"
#include "tabryn/numfmt/format_value.h"

namespace tabryn::print {

namespace {

// General numbers take at most this many characters before they turn into "#" copies.
constexpr uint32_t kMaxGeneralChars = 11;
// Caps the number of '#' characters that hashes() and the General-number fallback produce, however
// wide the room is.
constexpr size_t kMaxHashes = 255;
// Neighbour walks stop here: sheet units for centring across, points for overflow.
constexpr float kMaxExtension = 20000;
// Stacked text draws at most this many characters, one per line, even if the cell's bottom has not
// been reached yet.
constexpr size_t kMaxStackedChars = 500;
// The rotation value that selects the stacked branch: characters are drawn one below another and
// centred, instead of as an angled or horizontal run.
constexpr int16_t kStacked = 255;

// Maps the named colour of a number format section to opaque RGBA; Indexed, and any value the
// switch does not list, give black.
PdfColor section_color(const numfmt::SectionColor& c) {
  switch (c.color) {
    case numfmt::ColorName::Black: return {0, 0, 0, 255};
    case numfmt::ColorName::Blue: return {0, 0, 255, 255};
    case numfmt::ColorName::Cyan: return {0, 255, 255, 255};
    case numfmt::ColorName::Green: return {0, 128, 0, 255};
    case numfmt::ColorName::Magenta: return {255, 0, 255, 255};
    case numfmt::ColorName::Red: return {255, 0, 0, 255};
    case numfmt::ColorName::White: return {255, 255, 255, 255};
    case numfmt::ColorName::Yellow: return {255, 255, 0, 255};
    case numfmt::ColorName::Indexed: return {0, 0, 0, 255};
  }
  return {0, 0, 0, 255};
}

// Fills `room` points with as many '#' as fit at `hash_width` each, but at least one and at most
// kMaxHashes; widths below 0.1 count as 0.1, so a zero width cannot divide by zero. Example: room
// 30 and hash width 6 give floor(5) = 5 hashes.
std::string hashes(float room, float hash_width) {
  const double m = std::floor(double(room) / std::max(double(hash_width), 0.1));
  return std::string(size_t(std::clamp(m, 1.0, double(kMaxHashes))), '#');
}

// A neighbour that text may run into: no value there (stored or spilled) and no merge of the block.
bool empty_neighbour(const PageBlock& b, uint32_t row, uint32_t col) {
  if (!b.sheet->cell_value(row, col).is_empty()) return false;
  const CellRef at{row, col};
  // Any merge of the block that contains the cell stops the run, even when the merge holds no
  // value.
  return std::none_of(b.merges.begin(), b.merges.end(), [&](const RangeRef& m) { return m.contains(at); });
}

enum class Side { Left, Center, Right };

// Turns the cell's alignment into the side used to place text. General depends on the value:
// numbers go right, booleans and errors are centred, and anything else, text included, goes left.
Side horizontal(HAlign h, const Value& v) {
  switch (h) {
    case HAlign::Left:
    case HAlign::Fill:
    case HAlign::Justify: return Side::Left;
    case HAlign::Center:
    case HAlign::CenterAcross:
    case HAlign::Distributed: return Side::Center;
    case HAlign::Right: return Side::Right;
    case HAlign::General:
      if (v.is_number()) return Side::Right;
      if (v.is_bool() || v.is_error()) return Side::Center;
      return Side::Left;
  }
  return Side::Left;
}

// How far text may extend past the cell in points, walking empty neighbours from `col` one way.
float extension(const PageBlock& b, uint32_t row, uint32_t col, bool leftwards, float wanted) {
  float ext = 0;
  // When the text already fits, the walk never starts.
  if (wanted <= 0) return 0;
  // Starts at the adjacent column. The index is int64, so stepping left of column 0 gives -1 and
  // ends the loop instead of wrapping around.
  int64_t c = leftwards ? int64_t(col) - 1 : int64_t(col) + 1;
  while (c >= 0 && c <= int64_t(kLastCol)) {
    if (!empty_neighbour(b, row, uint32_t(c))) break;
    ext += b.k * b.sheet->col_width(uint32_t(c));
    // Stops once the added widths cover `wanted` or pass kMaxExtension, so the result can
    // overshoot by one column. Example: wanted 30 with neighbours 20 and 25 points wide gives 20,
    // then 45, and 45 is returned.
    if (ext >= wanted || ext > kMaxExtension) break;
    c += leftwards ? -1 : 1;
  }
  return ext;
}

}  // namespace

// Draws one cell into `page`. The steps run in order: choose the text, the size and the colour,
// split it into lines, place the first baseline, work out how far the text may extend sideways,
// then clip and draw.
void draw_cell_text(PdfPage& page, const PageBlock& b, const CellRecord& r) {
  const Workbook& wb = *b.wb;
  const Sheet& sheet = *b.sheet;
  // A merged record is laid out over its whole merge range, so x, y, w and h below describe the
  // merge's box and not the single cell.
  const CellBox box = cell_box(b, r.merge.value_or(RangeRef::cell({r.row, r.col})));
  const float x = box.x, y = box.y, w = box.w, h = box.h;

  // A cell picture replaces any value; an entry whose pointer is null still suppresses the text.
  if (auto pic = sheet.cell_pictures.find(CellRef{r.row, r.col}); pic != sheet.cell_pictures.end()) {
    if (pic->second) {
      const auto bytes = pic->second->data.bytes();
      draw_cell_picture(page, box, b.k, bytes);
    }
    return;
  }

  const Value value = sheet.cell_value(r.row, r.col);
  if (value.is_empty()) return;
  // A value hidden by conditional formatting draws nothing, and neither does a zero on a sheet
  // that hides zeros.
  if (r.conditional && r.conditional->hide_value) return;
  if (!sheet.show_zeros && value.is_number() && value.as_number() == 0) return;

  const Style& st = r.style;
  const Alignment& al = st.align;
  const bool wrap = al.wrap;
  const float inset = 2 * b.k;
  // A non-finite font size falls back to 11; the size is clamped to 1..409 and then multiplied by
  // the block scale. Example: size 12 at b.s 0.5 becomes 6 points.
  float size = std::clamp(std::isfinite(st.font.size) ? st.font.size : 11.0f, 1.0f, 409.0f) * b.s;
  const PdfFont font = pdf::font_variant(pdf::font_family(st.font.name), st.font.bold, st.font.italic);
  // Each indent level is 9 sheet units, converted with b.k. `a` is the room left for text after
  // both insets and the indent, and it is never negative.
  const float indent = float(al.indent) * 9 * b.k;
  const float a = std::max(0.0f, w - 2 * inset - indent);

  std::string text;
  const Cell* stored = sheet.cells.get(r.row, r.col);
  // With formulas shown, the formula text prefixed by '=' replaces the value, unless the formula
  // is hidden.
  if (sheet.show_formulas && stored && stored->formula && !display::formula_hidden(wb, sheet, r.row, r.col)) {
    text = "=" + stored->formula->text;
  } else if (value.is_number() && st.num_fmt_text() == "General") {
    const float d = pdf::text_width(font, size, "0");
    const double n = std::max(1.0, std::floor(double(a) / std::max(double(d), 0.1)));
    const uint32_t chars = uint32_t(std::min(n, double(kMaxGeneralChars)));
    if (auto g = numfmt::general_to_width(value.as_number(), chars)) {
      text = std::move(*g);
    } else {
      text = std::string(size_t(std::min(n, double(kMaxHashes))), '#');
    }
  } else {
    text = display::cell_display_text(wb, sheet, r.row, r.col);
  }
  // Without wrapping, line breaks become spaces, so the text draws as one line.
  if (!wrap) std::replace_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');

  float tw = pdf::text_width(font, size, text);
  // Shrink to fit scales the size by a/tw so the width matches the room, never below 1 point, and
  // then measures again. Example: text 120 points wide in 80 points at size 12 becomes size 8.
  if (tw > 0 && tw > a && al.shrink && !wrap) {
    size = std::max(1.0f, a * size / tw);
    tw = pdf::text_width(font, size, text);
  }
  // A number that still does not fit, and is neither wrapped nor shown as a formula, is replaced
  // by '#' filling the room. The '#' is measured at the size chosen above, which may have been
  // shrunk.
  if (value.is_number() && !wrap && !sheet.show_formulas && tw > a + 0.01f) {
    text = hashes(a, pdf::text_width(font, size, "#"));
    tw = pdf::text_width(font, size, text);
  }

  // Colours are applied lowest first: the font colour (black if it does not resolve), then the
  // colour of the number format's chosen section, then the conditional font colour if it resolves.
  PdfColor color = resolve_color(st.font.color, wb).value_or(PdfColor{0, 0, 0, 255});
  if (auto fmt = display::format_cache_get(st.num_fmt_text())) {
    const numfmt::Rendered shown = numfmt::format_value(value, *fmt, wb.date_system);
    if (shown.color) color = section_color(*shown.color);
  }
  if (r.cf_font_color) {
    if (auto c = resolve_color(*r.cf_font_color, wb)) color = *c;
  }

  const Side side = horizontal(al.h, value);
  const int16_t rot = al.rotation;
  std::vector<std::string> lines;
  // Horizontal and stacked text wraps at the text room; text at ±90 degrees wraps at the cell
  // height less the insets. In both cases the width is at least one font size, so a very narrow
  // cell still gets lines.
  if (wrap && (rot == 0 || rot == kStacked)) {
    lines = wrap_lines(text, font, size, std::max(a, size));
  } else if (wrap && (rot == 90 || rot == -90)) {
    lines = wrap_lines(text, font, size, std::max(h - 2 * inset, size));
  } else if (wrap) {
    // At any other angle, wrapped text keeps only its first line, with a trailing carriage return
    // removed.
    std::string first = text.substr(0, text.find('\n'));
    if (first.size() < text.size() && first.ends_with('\r')) first.pop_back();
    lines.push_back(std::move(first));
  } else {
    lines.push_back(text);
  }
  // n is at least 1, so the baseline formulas below still work if wrapping returns no lines. Lines
  // advance by 1.2 times the size.
  const size_t n = std::max<size_t>(1, lines.size());
  const float lh = 1.2f * size;

  // b0 is the baseline of the first line. Centred variants put the block of n lines in the middle
  // of the cell. Bottom sets the last line above the inset and moves the first line up by n-1
  // advances. Example: y 0, h 30, size 10, n 2 gives b0 = 30 - 2 - 2.2 - 12 = 13.8.
  float b0 = 0;
  switch (al.v) {
    case VAlign::Top: b0 = y + inset + 0.8f * size; break;
    case VAlign::Center:
    case VAlign::Justify:
    case VAlign::Distributed: b0 = y + (h - float(n) * lh) / 2 + lh / 2 + 0.33f * size; break;
    case VAlign::Bottom: b0 = y + h - inset - 0.22f * size - lh * float(n - 1); break;
  }

  // Centring across the following columns that are empty and centred across as well.
  float across = 0;
  // Only unrotated, unmerged and unwrapped cells extend. Widths are added in sheet units until
  // kMaxExtension is passed and are converted to points after the loop.
  if (rot == 0 && al.h == HAlign::CenterAcross && !r.merge && !wrap) {
    float e = 0;
    for (uint64_t c = uint64_t(r.col) + 1; c <= kLastCol && e < kMaxExtension; ++c) {
      if (!empty_neighbour(b, r.row, uint32_t(c))) break;
      if (display::effective_style(wb, sheet, r.row, uint32_t(c)).align.h != HAlign::CenterAcross) break;
      e += sheet.col_width(uint32_t(c));
    }
    across = e * b.k;
  }
  float left_ext = 0, right_ext = 0;
  // Overflow applies only to unmerged, unwrapped, non-vertical text that is not a number and is
  // not centred across. Centred text asks for half the excess on each side. Example: needed 130
  // with w 100 gives o = 30, so 15 is asked each way.
  if (!value.is_number() && !r.merge && !wrap && rot != 90 && rot != -90 && across == 0) {
    const float needed = tw + 2 * inset + indent;
    if (needed > w) {
      const float o = needed - w;
      switch (side) {
        case Side::Center:
          left_ext = extension(b, r.row, r.col, true, o / 2);
          right_ext = extension(b, r.row, r.col, false, o / 2);
          break;
        case Side::Left: right_ext = extension(b, r.row, r.col, false, o); break;
        case Side::Right: left_ext = extension(b, r.row, r.col, true, o); break;
      }
    }
  }
  const float ext_left = x - left_ext;
  const float ext_right = x + w + right_ext + across;
  // The clip covers the cell plus its extensions, cut to the block's outer column edges.
  const float clip_left = std::max(ext_left, b.x.front());
  const float clip_right = std::min(ext_right, b.x.back());

  // The graphics state is saved so that the clip affects only this cell.
  page.save_state();
  page.clip_rect(clip_left, y, std::max(0.0f, clip_right - clip_left), h);
  if (rot == 0) {
    const float deco = std::max(0.06f * size, 0.2f);
    for (size_t i = 0; i < lines.size(); ++i) {
      const float wi = pdf::text_width(font, size, lines[i]);
      // Left alignment adds the indent and right alignment subtracts it. Centred text ignores the
      // indent and centres in the cell widened by `across`.
      float u = x + inset + indent;
      if (side == Side::Right) u = x + w - inset - wi - indent;
      if (side == Side::Center) u = x + (w + across - wi) / 2;
      const float yi = b0 + float(i) * lh;
      // Lines whose baseline lies more than one advance above the cell, or whose top lies below
      // it, are not emitted.
      if (yi < y - lh || yi - size > y + h) continue;
      page.text(u, yi, size, font, color, lines[i], 0);
      // The underline is drawn 0.12 size below the baseline, with a second line at 0.24 for the
      // double styles; the strike is drawn 0.3 size above it. Every line has width `deco`, which
      // is at least 0.2.
      if (st.font.underline != Underline::None) {
        page.line(u, yi + 0.12f * size, u + wi, yi + 0.12f * size, deco, color);
        if (st.font.underline == Underline::Double || st.font.underline == Underline::DoubleAccounting) {
          page.line(u, yi + 0.24f * size, u + wi, yi + 0.24f * size, deco, color);
        }
      }
      if (st.font.strike) page.line(u, yi - 0.3f * size, u + wi, yi - 0.3f * size, deco, color);
    }
  } else if (rot == kStacked) {
    // Stacked text joins the lines and draws one UTF-8 character per line from the top, each
    // centred. It stops after kMaxStackedChars or once a baseline lies more than one line below
    // the cell, although the first character is always drawn.
    std::string joined;
    for (const std::string& l : lines) joined += l;
    size_t at = 0;
    float base = y + inset + 0.8f * size;
    for (size_t count = 0; at < joined.size() && count < kMaxStackedChars; ++count) {
      const size_t start = at;
      core::utf8_next(joined, at);
      const std::string_view ch(joined.data() + start, at - start);
      if (count > 0 && base > y + h + lh) break;
      page.text(x + (w - pdf::text_width(font, size, ch)) / 2, base, size, font, color, ch, 0);
      base += lh;
    }
  } else {
    // Other angles are clamped to -90..90 and converted to radians, and the text call receives the
    // negated angle. Positive angles start at the bottom and negative ones at the top. Lines step
    // right one advance each; with negative angles they go in reverse, so the first line is
    // rightmost.
    const float angle = float(std::clamp<int>(rot, -90, 90));
    const float t = angle * std::numbers::pi_v<float> / 180.0f;
    float x0 = x + inset;
    if (angle > 0) x0 += 0.8f * size * std::sin(t);
    const float ty = angle > 0 ? y + h - inset : y + inset + 0.8f * size;
    for (size_t i = 0; i < lines.size(); ++i) {
      const float tx = angle > 0 ? x0 + lh * float(i) : x0 + lh * float(n - 1 - i);
      page.text(tx, ty, size, font, color, lines[i], -t);
    }
  }
  page.restore_state();
}

}  // namespace tabryn::print
