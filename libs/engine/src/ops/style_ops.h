// Style derivations: each takes the style at a source index (the table's first style past the end,
// the default style for an empty table), changes one property or one group of them, and interns the
// result, so an unchanged style adds no entry. No command edits a style of the table in place.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include "tabryn/model/style.h"

namespace tabryn::style_ops {

// The general form: `change` edits a copy of the source style.
template <class F>
uint32_t derive(StyleTable& table, uint32_t index, F&& change) {
  Style s = table.style(index);
  std::forward<F>(change)(s);
  return table.intern(std::move(s));
}

uint32_t derive_font_name(StyleTable& table, uint32_t index, std::string_view name);
uint32_t derive_font_size(StyleTable& table, uint32_t index, float size);
uint32_t derive_font_color(StyleTable& table, uint32_t index, Color color);
uint32_t derive_underline(StyleTable& table, uint32_t index, Underline underline);
uint32_t derive_horizontal_alignment(StyleTable& table, uint32_t index, HAlign h);
uint32_t derive_merge_center(StyleTable& table, uint32_t index);
uint32_t derive_vertical_alignment(StyleTable& table, uint32_t index, VAlign v);
// Indent plus `step`, kept within 0..250; a positive result turns General, Center, Fill, Justify
// and CenterAcross into Left.
uint32_t derive_indent_step(StyleTable& table, uint32_t index, int step);
uint32_t derive_rotation(StyleTable& table, uint32_t index, int16_t rotation);
uint32_t derive_fill_color(StyleTable& table, uint32_t index, Color color);

// Where a cell lies in the range a border preset is drawn over.
struct EdgeFlags {
  bool top = false;
  bool bottom = false;
  bool left = false;
  bool right = false;
};
// The preset's lines (exact, case-sensitive names) in `line` style and `color`; an unknown preset
// changes nothing.
void apply_border_preset(Borders& b, std::string_view preset, BorderStyle line, Color color, EdgeFlags at);
uint32_t derive_border_preset(StyleTable& table, uint32_t index, std::string_view preset, BorderStyle line,
                              Color color, EdgeFlags at);
// Clears the line facing the range of a cell just outside it: above (row offset -1) its bottom,
// below (+1) its top, left of it (column offset -1) its right, else its left.
uint32_t derive_clear_facing_border(StyleTable& table, uint32_t index, int row_offset, int col_offset);

}  // namespace tabryn::style_ops
