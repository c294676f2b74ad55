// The twelve standard Type 1 fonts every PDF reader carries, the choice of a family from a
// spreadsheet font name, text widths from the fonts' published metrics and the WinAnsi encoding in
// which page text is written. All pure functions without state.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tabryn {

// A standard font; the number is 4 × family + 2 × italic + bold (family 0 Helvetica, 1 Times,
// 2 Courier). Page resources name variant i "/F{i+1}".
enum class PdfFont : uint8_t {
  Helvetica,
  HelveticaBold,
  HelveticaOblique,
  HelveticaBoldOblique,
  TimesRoman,
  TimesBold,
  TimesItalic,
  TimesBoldItalic,
  Courier,
  CourierBold,
  CourierOblique,
  CourierBoldOblique,
};

namespace pdf {

inline constexpr size_t kFontCount = 12;

enum class FontFamily : uint8_t { Helvetica = 0, Times = 1, Courier = 2 };

// The variant of a family with the given weight and slant.
constexpr PdfFont font_variant(FontFamily family, bool bold, bool italic) noexcept {
  return static_cast<PdfFont>(4 * static_cast<unsigned>(family) + 2 * unsigned(italic) + unsigned(bold));
}

// The variant with number `n`, or Helvetica for a number above 11.
constexpr PdfFont font_from_number(unsigned n) noexcept {
  return n < kFontCount ? static_cast<PdfFont>(n) : PdfFont::Helvetica;
}

// "Helvetica", "Helvetica-Bold", ... "Courier-BoldOblique": the name written into the file.
std::string_view postscript_name(PdfFont font) noexcept;

// The family that prints a spreadsheet font name: Courier when the ASCII-lowered name contains a
// monospace word (courier, consolas, mono, menlo, lucida console, cousine, code, typewriter), else
// Times when it contains a serif word (times, cambria, georgia, garamond, serif, book, palatino,
// baskerville, tinos, caladea) and not "sans", else Helvetica (also for the empty name).
FontFamily font_family(std::string_view font_name);

// The advance width in points of UTF-8 `text` at `size` points: the sum of the characters' widths in
// thousandths (Courier 600 each; ASCII from the font's table; em dash, ellipsis, per mille and trade
// mark 1000; other characters through width_substitute, else 500 in Times and 556 in Helvetica)
// times size / 1000, in single precision. No kerning.
float text_width(PdfFont font, float size, std::string_view text);

// The sum of the characters' widths in thousandths of the font size, as text_width adds them; the
// width of a concatenation is the sum of its parts' units, so callers can measure growing lines
// without measuring them again.
uint64_t text_units(PdfFont font, std::string_view text);
// The width in points of `units` thousandths at `size` (size × units / 1000 in single precision).
inline float units_width(float size, uint64_t units) { return size * static_cast<float>(units) / 1000.0f; }

// The WinAnsi byte page text writes for a code point: ASCII 32-126 and Latin-1 160-255 as they are,
// tab as a blank, the 27 Windows-1252 characters of 0x80-0x9F at their codes, anything else '?'.
uint8_t to_winansi(char32_t cp) noexcept;

// The ASCII look-alike (32-126) whose width measures a character outside 32-126, or nothing.
std::optional<uint8_t> width_substitute(char32_t cp) noexcept;

}  // namespace pdf
}  // namespace tabryn
