// Two drawing helpers of printed pages: breaking a cell's text into lines that fit a width in a
// standard PDF font, and stroking one edge of a cell border with its style's width and dashes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tabryn/model/color.h"
#include "tabryn/model/style.h"
#include "tabryn/pdf/fonts.h"

namespace tabryn {

class PdfPage;

namespace print {

// Lines past which wrapping stops (the last word's lines may pass it).
inline constexpr size_t kMaxWrapLines = 2'000;

// The lines of `text` at `width` points in `font` at `size`: paragraphs at line feeds (each gives at
// least one line, empty or not), words at single spaces, a word that does not fit the line starting
// the next one, and a line still too wide broken by characters (at least one character a line).
std::vector<std::string> wrap_lines(std::string_view text, PdfFont font, float size, float width);

// Strokes the edge (x1, y1)-(x2, y2) in the colour and style of a border line, from base width `w`:
// Thin, Dashed, Dotted, Hair, DashDot and DashDotDot w; Medium and its dashed kinds and SlantDashDot
// 2w; Thick 3w, all clamped to 0.25..6; Double two solid strokes max(0.75w, 0.2) wide, w either side
// of the edge. Auto is black; a theme colour takes the theme's slot and tint (black past slot 11).
void stroke_border(PdfPage& page, const Color& color, BorderStyle style, const Theme& theme, float x1, float y1,
                   float x2, float y2, float w);

}  // namespace print
}  // namespace tabryn
