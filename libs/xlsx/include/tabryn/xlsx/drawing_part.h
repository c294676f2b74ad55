// SpreadsheetML drawing parts (root `xdr:wsDr`): the pictures, charts, shapes and ink strokes of one
// sheet written as one part, and the shape elements of such a part read back into the model. Every
// text is written on one line, from fixed templates; names are matched by their local part.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tabryn/model/drawing.h"
#include "tabryn/xlsx/xml_tree.h"

namespace tabryn {
struct Sheet;
struct Theme;
}  // namespace tabryn

namespace tabryn::drawing {

// English Metric Units in one sheet unit (1/96 inch).
inline constexpr double kEmuPerUnit = 9525.0;
// Sheet-unit magnitudes the drawing readers and the stroke writer accept.
inline constexpr double kMaxUnits = 10000000.0;
// Points in one stroke; a longer stroke is left to the ordinary shape writer and reader.
inline constexpr size_t kMaxInkPoints = 20000;
// Widest pen an ink stroke can carry, in sheet units; pens above 8 are written at 45 % opacity.
inline constexpr uint32_t kMaxPenWidth = 40;
inline constexpr uint32_t kHighlighterAbove = 8;

// Sheet units as EMU: × 9,525, halves away from zero, saturated at the 64-bit ends, NaN as 0.
int64_t emu_from_units(double units);

// `<NAME><a:off x="0" y="0"/><a:ext cx="CX" cy="CY"/></NAME>` with the anchor's width and height
// (negative as 0) in EMU; the anchor carries the position.
std::string write_xfrm(const Anchor& anchor, std::string_view name);

// `<a:srgbClr val="RRGGBB"/>` of an Rgb colour, or of a Theme colour through `theme` and its tint;
// nothing for Auto.
void append_rgb_color(std::string& out, const Color& color, const Theme& theme);

// An ordinary shape or connector element (one with an `spPr` child) as a `Shape` without id: kind by
// text-box flag and preset, fill, outline, paragraphs and the first run's format. Never fails.
Shape read_shape(const XmlElement& element, const Anchor& anchor);

// The `xdr:sp` element of a shape, named "Shape {number}". An `Icon` and an `Ink` shape are written
// as plain rectangles (strokes that fit the path form go through write_ink_stroke first).
std::string write_shape(const Shape& shape, uint32_t id, uint32_t number, const Theme& theme);

// The path form of an ink stroke: a custom geometry of straight segments through the points, no fill
// and a flat-capped line of the pen's width and colour. Nothing when the shape is not an `Ink` stroke
// that fits the form (pen above 40, fewer than two or more than 20,000 points, an unreadable point,
// a size outside 0..10,000,000, `no_line`, an Auto pen colour).
std::optional<std::string> write_ink_stroke(const Shape& shape, uint32_t id, const Theme& theme);

// The shape element as an `Ink` stroke when it is exactly the form write_ink_stroke writes (an
// opacity child of 100 % on narrow pens allowed, a `rect` in the geometry allowed); nothing otherwise,
// so shapes of other programs are never taken for ink.
std::optional<Shape> read_ink_stroke(const XmlElement& element, const Anchor& anchor);

// One object of a drawing part with the relationship id of the part it refers to (pictures and
// charts; shapes have none). The variant index is the object's kind: picture, chart, shape.
struct DrawingObject {
  std::variant<const Image*, const Chart*, const Shape*> object;
  std::string rel_id;
};

// The opening of an object's `twoCellAnchor` (up to the `to` marker) and its closing tag. The `to`
// marker is found from the sheet's column and row geometry; the mode gives `editAs`.
struct AnchorText {
  std::string open;
  std::string_view close;
};
AnchorText write_anchor(const Sheet& sheet, const Anchor& anchor);

// True for the chart kinds that live in extended chart parts.
bool is_extended_chart(ChartKind kind);

// The text of the drawing part of `sheet` for the objects in order: object p gets the drawing id p + 2
// and the display number p + 1. Extended charts are wrapped in alternate content with a text-box
// fallback. Never fails.
std::string write(const Sheet& sheet, const Theme& theme, std::span<const DrawingObject> objects);

// The image-part extension of a picture: by its mime (ASCII case ignored), else by its first bytes
// (PNG, JPEG, GIF signatures), else "png".
std::string_view image_extension(std::string_view mime, std::span<const uint8_t> bytes);
// The content type registered for an image-part extension ("image/png" for unknown ones).
std::string_view image_content_type(std::string_view extension);

}  // namespace tabryn::drawing
