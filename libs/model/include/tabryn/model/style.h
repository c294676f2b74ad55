// Cell styles (font, fill, borders, alignment, number format, protection) and the workbook's table
// that keeps each distinct style once and hands out its index.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "tabryn/model/color.h"

namespace tabryn {

enum class Underline : uint8_t { None, Single, Double, SingleAccounting, DoubleAccounting };
enum class VertAlign : uint8_t { Baseline, Superscript, Subscript };
enum class PatternType : uint8_t {
  None, Solid, Gray50, Gray75, Gray25, Gray125, Gray0625, DarkHorizontal, DarkVertical, DarkDown,
  DarkUp, DarkGrid, DarkTrellis, LightHorizontal, LightVertical, LightDown, LightUp, LightGrid,
  LightTrellis
};
enum class BorderStyle : uint8_t {
  None, Thin, Medium, Thick, Dashed, Dotted, Double, Hair, MediumDashed, DashDot, MediumDashDot,
  DashDotDot, MediumDashDotDot, SlantDashDot
};
enum class HAlign : uint8_t { General, Left, Center, Right, Fill, Justify, CenterAcross, Distributed };
enum class VAlign : uint8_t { Top, Center, Bottom, Justify, Distributed };

// A shared, immutable number-format code.
using SharedText = std::shared_ptr<const std::string>;

struct Font {
  std::string name = "Calibri";
  float size = 11.0f;
  bool bold = false;
  bool italic = false;
  Underline underline = Underline::None;
  bool strike = false;
  Color color;
  VertAlign vert = VertAlign::Baseline;

  // The font of the default style: Calibri 11, plain, automatic colour.
  static Font make_default() { return Font{}; }
  // Compares the size as a float, so a NaN size equals nothing.
  bool operator==(const Font&) const = default;
};

struct Fill {
  PatternType pattern = PatternType::None;
  Color fg;  // the pattern colour; the solid colour for Solid
  Color bg;  // the colour behind the pattern
  bool operator==(const Fill&) const = default;
};

struct BorderLine {
  BorderStyle style = BorderStyle::None;
  Color color;
  bool operator==(const BorderLine&) const = default;
};

struct Borders {
  BorderLine left, right, top, bottom;
  BorderLine diag_down;  // top-left to bottom-right
  BorderLine diag_up;    // bottom-left to top-right
  bool operator==(const Borders&) const = default;
};

struct Alignment {
  HAlign h = HAlign::General;
  VAlign v = VAlign::Bottom;
  bool wrap = false;
  bool shrink = false;
  uint8_t indent = 0;
  // Degrees -90..90 counter-clockwise; 255 means vertical (stacked) text.
  int16_t rotation = 0;
  bool operator==(const Alignment&) const = default;
};

struct Protection {
  bool locked = true;
  bool hidden = false;
  bool operator==(const Protection&) const = default;
};

// A new shared "General".
SharedText default_number_format();

struct Style {
  Font font;
  Fill fill;
  Borders borders;
  Alignment align;
  SharedText num_fmt = default_number_format();
  Protection protection;

  static Style make_default() { return Style{}; }
  // The format code, "General" when the shared text is missing.
  const std::string& num_fmt_text() const;
  // Every field; texts by content; the font size as a float.
  bool operator==(const Style& o) const;
  bool eq(const Style& o) const { return *this == o; }
};

struct StyleHash {
  size_t operator()(const Style& s) const noexcept;
};

// Styles by index; index 0 is the workbook's default. Appending only: a style keeps its index.
class StyleTable {
 public:
  std::vector<Style> styles;

  // The default style at index 0, indexed.
  static StyleTable make_default();
  // `s` at index 0 with its index entry (how a file reader starts its table).
  static StyleTable make(Style s);

  // The index of an equal style, appending `s` when none exists. Builds the index first when it is
  // empty and the list is not.
  uint32_t intern(Style s);
  // The style at `index`; style 0 when out of range; the built-in default when the table is empty.
  const Style& style(uint32_t index) const noexcept;
  // Rebuilds the lookup from `styles`; with duplicates the highest index wins.
  void rebuild_index();

  // Tables compare by their style lists; the lookup is derived data.
  bool operator==(const StyleTable& o) const { return styles == o.styles; }

 private:
  std::unordered_map<Style, uint32_t, StyleHash> index_;
};

}  // namespace tabryn
