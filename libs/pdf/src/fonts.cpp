// Standard-font metrics and encodings. The width tables are the advance widths of the core fonts'
// published metrics for the glyphs WinAnsiEncoding puts at codes 32-126 (39 is quotesingle and 96 is
// grave there, not the curly quotes of the fonts' built-in encoding).
#include "tabryn/pdf/fonts.h"

#include <cstdint>

#include "tabryn/core/text.h"

namespace tabryn::pdf {

namespace {

using WidthTable = std::array<uint16_t, 95>;

// Codes 32-126, ten to a line from 32.
constexpr WidthTable kHelvetica = {
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333,   // 32-41
    389, 584, 278, 333, 278, 278, 556, 556, 556, 556,   // 42-51
    556, 556, 556, 556, 556, 556, 278, 278, 584, 584,   // 52-61
    584, 556, 1015, 667, 667, 722, 722, 667, 611, 778,  // 62-71
    722, 278, 500, 667, 556, 833, 722, 778, 667, 778,   // 72-81
    722, 667, 611, 722, 667, 944, 667, 667, 611, 278,   // 82-91
    278, 278, 469, 556, 333, 556, 556, 500, 556, 556,   // 92-101
    278, 556, 556, 222, 222, 500, 222, 833, 556, 556,   // 102-111
    556, 556, 333, 500, 278, 556, 500, 722, 500, 500,   // 112-121
    500, 334, 260, 334, 584,                            // 122-126
};

// Same layout as kHelvetica: entry i is the width of code 32 + i, so code 65 ('A') is entry 33,
// here 722 against 667 in the regular weight.
constexpr WidthTable kHelveticaBold = {
    278, 333, 474, 556, 556, 889, 722, 238, 333, 333,  // 32-41
    389, 584, 278, 333, 278, 278, 556, 556, 556, 556,  // 42-51
    556, 556, 556, 556, 556, 556, 333, 333, 584, 584,  // 52-61
    584, 611, 975, 722, 722, 722, 722, 667, 611, 778,  // 62-71
    722, 278, 556, 722, 611, 833, 722, 778, 667, 778,  // 72-81
    722, 667, 611, 722, 667, 944, 667, 667, 611, 333,  // 82-91
    278, 333, 584, 556, 333, 556, 611, 556, 611, 556,  // 92-101
    333, 611, 611, 278, 278, 556, 278, 889, 611, 611,  // 102-111
    611, 611, 389, 556, 333, 611, 556, 778, 556, 556,  // 112-121
    500, 389, 280, 389, 584,                           // 122-126
};

// Code 87 ('W') is entry 55, 944 here. The tests measure single characters at size 1000, so each
// entry comes back unchanged.
constexpr WidthTable kTimesRoman = {
    250, 333, 408, 500, 500, 833, 778, 180, 333, 333,  // 32-41
    500, 564, 250, 333, 250, 278, 500, 500, 500, 500,  // 42-51
    500, 500, 500, 500, 500, 500, 278, 278, 564, 564,  // 52-61
    564, 444, 921, 722, 667, 667, 722, 611, 556, 722,  // 62-71
    722, 333, 389, 722, 611, 889, 722, 722, 556, 722,  // 72-81
    667, 556, 611, 722, 722, 944, 722, 722, 611, 333,  // 82-91
    278, 333, 469, 500, 333, 444, 500, 444, 500, 444,  // 92-101
    333, 500, 500, 278, 278, 500, 278, 778, 500, 500,  // 102-111
    500, 500, 333, 389, 278, 500, 500, 722, 500, 500,  // 112-121
    444, 480, 200, 480, 541,                           // 122-126
};

// Bold Times widths, indexed by code minus 32 like the rest. Entry 5 (code 37, '%') and entry 55
// (code 87, 'W') are its two full 1000-unit advances.
constexpr WidthTable kTimesBold = {
    250, 333, 555, 500, 500, 1000, 833, 278, 333, 333,  // 32-41
    500, 570, 250, 333, 250, 278, 500, 500, 500, 500,   // 42-51
    500, 500, 500, 500, 500, 500, 333, 333, 570, 570,   // 52-61
    570, 500, 930, 722, 667, 722, 722, 667, 611, 778,   // 62-71
    778, 389, 500, 778, 667, 944, 722, 778, 611, 778,   // 72-81
    722, 556, 667, 722, 722, 1000, 722, 722, 667, 333,  // 82-91
    278, 333, 581, 500, 333, 500, 556, 444, 556, 444,   // 92-101
    333, 500, 556, 278, 333, 556, 278, 833, 556, 500,   // 102-111
    556, 556, 444, 389, 333, 556, 500, 722, 500, 500,   // 112-121
    444, 394, 220, 394, 520,                            // 122-126
};

// Indexed by the numeric value of PdfFont, so this order must match the enum's. The writer names
// each font resource by this index plus one.
constexpr std::string_view kPostscriptNames[kFontCount] = {
    "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
    "Times-Roman", "Times-Bold",     "Times-Italic",      "Times-BoldItalic",
    "Courier",     "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
};

// The upright tables serve the slanted variants: the reader prints the italic glyphs, but the
// metrics used for layout are the upright ones.
const WidthTable* table_of(PdfFont font) noexcept {
  // Courier variants get no table: char_width treats a null table as the fixed 600-unit advance of
  // every Courier glyph.
  switch (font) {
    case PdfFont::Helvetica:
    case PdfFont::HelveticaOblique: return &kHelvetica;
    case PdfFont::HelveticaBold:
    case PdfFont::HelveticaBoldOblique: return &kHelveticaBold;
    case PdfFont::TimesRoman:
    case PdfFont::TimesItalic: return &kTimesRoman;
    case PdfFont::TimesBold:
    case PdfFont::TimesBoldItalic: return &kTimesBold;
    case PdfFont::Courier:
    case PdfFont::CourierBold:
    case PdfFont::CourierOblique:
    case PdfFont::CourierBoldOblique: return nullptr;
  }
  // Reached only for a value outside the named enumerators, which is then measured like Courier.
  return nullptr;
}

// Relies on the four Times variants being numbered consecutively, as their slots in
// kPostscriptNames are. Only char_width's fallback width depends on it.
bool is_times(PdfFont font) noexcept { return font >= PdfFont::TimesRoman && font <= PdfFont::TimesBoldItalic; }

// One row of the bisection table: a Unicode scalar and the single Windows-1252 byte that encodes
// it.
struct WinAnsiHigh {
  char32_t cp;
  uint8_t code;
};
// The characters Windows-1252 places in 0x80-0x9F, sorted by code point for bisection.
constexpr WinAnsiHigh kWinAnsiHigh[] = {
    {0x0152, 0x8C}, {0x0153, 0x9C}, {0x0160, 0x8A}, {0x0161, 0x9A}, {0x0178, 0x9F}, {0x017D, 0x8E},
    {0x017E, 0x9E}, {0x0192, 0x83}, {0x02C6, 0x88}, {0x02DC, 0x98}, {0x2013, 0x96}, {0x2014, 0x97},
    {0x2018, 0x91}, {0x2019, 0x92}, {0x201A, 0x82}, {0x201C, 0x93}, {0x201D, 0x94}, {0x201E, 0x84},
    {0x2020, 0x86}, {0x2021, 0x87}, {0x2022, 0x95}, {0x2026, 0x85}, {0x2030, 0x89}, {0x2039, 0x8B},
    {0x203A, 0x9B}, {0x20AC, 0x80}, {0x2122, 0x99},
};

// Look-alikes of Latin-1 160-255; 0 marks a character without one.
constexpr char kLatin1Substitute[96] = {
    ' ', '!', '0', '0', '0', '0', '|', 0,   0,   0,   '*', '<', 0,   0,   0,   0,    // A0-AF
    '*', 0,   '*', '*', 0,   0,   0,   '.', 0,   '*', '*', '<', 0,   0,   0,   '?',  // B0-BF
    'A', 'A', 'A', 'A', 'A', 'A', 'W', 'C', 'E', 'E', 'E', 'E', 'I', 'I', 'I', 'I',  // C0-CF
    'D', 'N', 'O', 'O', 'O', 'O', 'O', '+', 'O', 'U', 'U', 'U', 'U', 'Y', 'P', 'b',  // D0-DF
    'a', 'a', 'a', 'a', 'a', 'a', 'm', 'c', 'e', 'e', 'e', 'e', 'i', 'i', 'i', 'i',  // E0-EF
    'o', 'n', 'o', 'o', 'o', 'o', 'o', '+', 'o', 'u', 'u', 'u', 'u', 'y', 'p', 'y',  // F0-FF
};

// These four get 1000 units in every proportional font instead of an ASCII look-alike's width.
// width_substitute has no entry for any of them.
bool is_wide(char32_t cp) noexcept { return cp == 0x2014 || cp == 0x2026 || cp == 0x2030 || cp == 0x2122; }

// Width in thousandths of one character.
uint32_t char_width(PdfFont font, const WidthTable* table, char32_t cp) noexcept {
  // Courier: every character, ASCII or not, is 600 units, so 'W' at size 12 measures 7.2.
  if (!table) return 600;
  // Printable ASCII indexes the table directly. Control codes below 32 and DEL fall through to the
  // fallback at the end.
  if (cp >= 32 && cp <= 126) return (*table)[cp - 32];
  if (is_wide(cp)) return 1000;
  // A look-alike is always printable ASCII, so *sub - 32 stays within the 95 entries. For example,
  // é (0xE9) becomes 'e', which is 556 in Helvetica.
  if (auto sub = width_substitute(cp)) return (*table)[*sub - 32];
  // Anything else, CJK and control characters included, gets an average width: 500 in Times, 556
  // in Helvetica.
  return is_times(font) ? 500 : 556;
}

// Substrings matched against the lowercased name. They are checked before the serif list, so
// 'DejaVu Sans Mono' and even 'Monotype Corsiva' land on Courier.
constexpr std::string_view kMonospaceNeedles[] = {"courier", "consolas", "mono", "menlo",
                                                  "lucida console", "cousine", "code", "typewriter"};
// A name holding one of these is Times unless it also contains 'sans', as in 'Sans Serif Regular'.
constexpr std::string_view kSerifNeedles[] = {"times",    "cambria", "georgia",     "garamond", "serif",
                                              "book",     "palatino", "baskerville", "tinos",    "caladea"};

}  // namespace

// An index past the table falls back to the first name, Helvetica.
std::string_view postscript_name(PdfFont font) noexcept {
  const auto i = static_cast<size_t>(font);
  return i < kFontCount ? kPostscriptNames[i] : kPostscriptNames[0];
}

// Lowercases once so matching ignores case ('GEORGIA' is Times). The order of the two scans
// decides ties, and a name matching neither list, the empty one included, is Helvetica.
FontFamily font_family(std::string_view font_name) {
  const std::string name = core::ascii_lower(font_name);
  const auto has = [&](std::string_view needle) { return name.find(needle) != std::string::npos; };
  for (auto n : kMonospaceNeedles)
    if (has(n)) return FontFamily::Courier;
  for (auto n : kSerifNeedles)
    if (has(n)) return has("sans") ? FontFamily::Helvetica : FontFamily::Times;
  return FontFamily::Helvetica;
}

// Returns thousandths of the font size summed over the text. For example, 'AB' in Helvetica is 667
// + 667 = 1334.
uint64_t text_units(PdfFont font, std::string_view text) {
  const WidthTable* table = table_of(font);
  uint64_t total = 0;
  for (size_t i = 0; i < text.size();) {
    // Plain ASCII is the common case and needs no decoding.
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      total += char_width(font, table, byte);
      ++i;
    } else {
      // Multi-byte sequences go through utf8_next, which must move i past what it decodes for the
      // loop to end.
      total += char_width(font, table, core::utf8_next(text, i));
    }
  }
  return total;
}

// At size 10, 'A' in Helvetica is 667 units and 6.67 wide.
float text_width(PdfFont font, float size, std::string_view text) { return units_width(size, text_units(font, text)); }

// Gives the byte that the fonts' WinAnsiEncoding expects for a code point.
uint8_t to_winansi(char32_t cp) noexcept {
  // Printable ASCII and Latin-1 160-255 coincide with Windows-1252, so the code point is the byte.
  if ((cp >= 32 && cp <= 126) || (cp >= 160 && cp <= 255)) return static_cast<uint8_t>(cp);
  // Tab becomes a space. Other control characters, including the C1 range 0x80-0x9F, end as '?'.
  if (cp == 9) return 32;
  // Lower-bound bisection over kWinAnsiHigh, which must stay sorted by code point. For 0x20AC, lo
  // settles on the 26th row and yields 0x80.
  size_t lo = 0, hi = std::size(kWinAnsiHigh);
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (kWinAnsiHigh[mid].cp < cp) lo = mid + 1;
    else hi = mid;
  }
  // lo equals the size when cp exceeds every entry, hence the bound check before the comparison.
  if (lo < std::size(kWinAnsiHigh) && kWinAnsiHigh[lo].cp == cp) return kWinAnsiHigh[lo].code;
  // Unmappable characters such as CJK or emoji print as a question mark.
  return '?';
}

// Picks a printable ASCII character whose width stands in for cp when measuring. nullopt leaves
// char_width to its defaults.
std::optional<uint8_t> width_substitute(char32_t cp) noexcept {
  if (cp >= 0xA0 && cp <= 0xFF) {
    // A 0 entry, such as the one for the section sign 0xA7, means no look-alike.
    const char c = kLatin1Substitute[cp - 0xA0];
    if (c == 0) return std::nullopt;
    return static_cast<uint8_t>(c);
  }
  // Beyond Latin-1, only Windows-1252 extras have look-alikes: Œ as W, the en dash and euro as a
  // digit, curly quotes as straight ones.
  switch (cp) {
    case 0x0152: return 'W';
    case 0x0153: return 'm';
    case 0x0160: return 'S';
    case 0x0161: return 's';
    case 0x0178: return 'Y';
    case 0x017D: return 'Z';
    case 0x017E: return 'z';
    case 0x2013:
    case 0x20AC: return '0';
    case 0x2018:
    case 0x2019:
    case 0x201A: return '\'';
    case 0x201C:
    case 0x201D:
    case 0x201E: return '"';
    case 0x2022: return '.';
    case 0x2039:
    case 0x203A: return '<';
    default: return std::nullopt;
  }
}

}  // namespace tabryn::pdf
