// The style derivations of the formatting commands.
#include "ops/style_ops.h"

#include <algorithm>
#include <memory>
#include <string>

namespace tabryn::style_ops {

namespace {
// The indent is stored as uint8_t, and this cap keeps it within that range.
constexpr int kMaxIndent = 250;
}  // namespace

uint32_t derive_font_name(StyleTable& table, uint32_t index, std::string_view name) {
  // The view is copied into an owned string because the style outlives the caller's buffer.
  return derive(table, index, [&](Style& s) { s.font.name = std::string(name); });
}

uint32_t derive_font_size(StyleTable& table, uint32_t index, float size) {
  return derive(table, index, [&](Style& s) { s.font.size = size; });
}

uint32_t derive_font_color(StyleTable& table, uint32_t index, Color color) {
  return derive(table, index, [&](Style& s) { s.font.color = color; });
}

uint32_t derive_underline(StyleTable& table, uint32_t index, Underline underline) {
  return derive(table, index, [&](Style& s) { s.font.underline = underline; });
}

uint32_t derive_horizontal_alignment(StyleTable& table, uint32_t index, HAlign h) {
  return derive(table, index, [&](Style& s) { s.align.h = h; });
}

uint32_t derive_merge_center(StyleTable& table, uint32_t index) {
  // Only the horizontal alignment is set to Center; the cells themselves are not merged here.
  return derive_horizontal_alignment(table, index, HAlign::Center);
}

uint32_t derive_vertical_alignment(StyleTable& table, uint32_t index, VAlign v) {
  return derive(table, index, [&](Style& s) { s.align.v = v; });
}

uint32_t derive_indent_step(StyleTable& table, uint32_t index, int step) {
  return derive(table, index, [&](Style& s) {
    // The sum is done in int before clamping so that a negative step cannot wrap the byte. With
    // indent 2 and step -5, next is -3, so the indent is stored as 0 and the alignment is left
    // alone.
    const int next = int(s.align.indent) + step;
    s.align.indent = static_cast<uint8_t>(std::clamp(next, 0, kMaxIndent));
    // The test uses the unclamped sum. At indent 250 with step +1 the indent stays at 250, but the
    // alignment still becomes Left.
    if (next > 0) {
      switch (s.align.h) {
        case HAlign::General:
        case HAlign::Center:
        case HAlign::Fill:
        case HAlign::Justify:
        case HAlign::CenterAcross: s.align.h = HAlign::Left; break;
        case HAlign::Left:
        case HAlign::Right:
        // These alignments already place an indent, so they are kept as they are.
        case HAlign::Distributed: break;
      }
    }
  });
}

uint32_t derive_rotation(StyleTable& table, uint32_t index, int16_t rotation) {
  return derive(table, index, [&](Style& s) { s.align.rotation = rotation; });
}

uint32_t derive_fill_color(StyleTable& table, uint32_t index, Color color) {
  return derive(table, index, [&](Style& s) {
    // The automatic colour means no fill at all, not a fill painted in the automatic colour.
    s.fill.pattern = color.is_auto() ? PatternType::None : PatternType::Solid;
    s.fill.fg = color;
    // The background is reset on every call, so only the foreground carries the chosen colour.
    s.fill.bg = Color::automatic();
  });
}

void apply_border_preset(Borders& b, std::string_view preset, BorderStyle line, Color color, EdgeFlags at) {
  // Every line this lambda draws takes the one `color` passed in, whatever its style.
  auto set = [&](BorderLine& l, BorderStyle st) { l = BorderLine{st, color}; };
  // The four outer edges are drawn on every cell whatever `at` says; the diagonals are left
  // unchanged.
  if (preset == "all") {
    set(b.left, line), set(b.right, line), set(b.top, line), set(b.bottom, line);
  } else if (preset == "none") {
    // Clears all six lines, diagonals included, and ignores `at`.
    for (BorderLine* l : {&b.left, &b.right, &b.top, &b.bottom, &b.diag_down, &b.diag_up}) *l = BorderLine{};
  } else if (preset == "outside" || preset == "thickOutside") {
    // thickOutside always draws Thick and ignores `line`.
    const BorderStyle st = preset == "outside" ? line : BorderStyle::Thick;
    if (at.top) set(b.top, st);
    if (at.bottom) set(b.bottom, st);
    if (at.left) set(b.left, st);
    if (at.right) set(b.right, st);
  } else if (preset == "inside" || preset == "insideHorizontal" || preset == "insideVertical") {
    // Draws only edges that are not on the range boundary. A cell in the top row of a taller range
    // gets a bottom line but no top line.
    if (preset != "insideVertical") {
      if (!at.top) set(b.top, line);
      if (!at.bottom) set(b.bottom, line);
    }
    if (preset != "insideHorizontal") {
      if (!at.left) set(b.left, line);
      if (!at.right) set(b.right, line);
    }
  } else if (preset == "top") {
    if (at.top) set(b.top, line);
  } else if (preset == "bottom") {
    if (at.bottom) set(b.bottom, line);
  } else if (preset == "left") {
    if (at.left) set(b.left, line);
  } else if (preset == "right") {
    if (at.right) set(b.right, line);
  } else if (preset == "topBottom") {
    if (at.top) set(b.top, line);
    if (at.bottom) set(b.bottom, line);
  } else if (preset == "thickBottom") {
    if (at.bottom) set(b.bottom, BorderStyle::Thick);
  } else if (preset == "doubleBottom") {
    if (at.bottom) set(b.bottom, BorderStyle::Double);
  } else if (preset == "topThickBottom" || preset == "topDoubleBottom") {
    if (at.top) set(b.top, line);
    // The top line uses `line`; only the bottom line's style depends on which of the two preset
    // names was given.
    if (at.bottom) set(b.bottom, preset == "topThickBottom" ? BorderStyle::Thick : BorderStyle::Double);
  } else if (preset == "diagonalDown") {
    set(b.diag_down, line);
  } else if (preset == "diagonalUp") {
    set(b.diag_up, line);
  }
}

uint32_t derive_border_preset(StyleTable& table, uint32_t index, std::string_view preset, BorderStyle line,
                              Color color, EdgeFlags at) {
  return derive(table, index, [&](Style& s) { apply_border_preset(s.borders, preset, line, color, at); });
}

uint32_t derive_clear_facing_border(StyleTable& table, uint32_t index, int row_offset, int col_offset) {
  return derive(table, index, [&](Style& s) {
    // The row offset is tested first, so a diagonal neighbour at (-1, -1) loses its bottom line.
    // Any column offset other than -1, including 0, clears the left line.
    BorderLine& l = row_offset == -1  ? s.borders.bottom
                    : row_offset == 1 ? s.borders.top
                    : col_offset == -1 ? s.borders.right
                                       : s.borders.left;
    l = BorderLine{};
  });
}

}  // namespace tabryn::style_ops
