// Standard fonts: family choice from font names, widths from the core-font metrics, WinAnsi codes and
// the look-alike characters that measure text outside ASCII.
#include <string>

#include <gtest/gtest.h>

#include "tabryn/pdf/fonts.h"

namespace tabryn::pdf {
namespace {

// Checks variant choice from family and bold/italic flags, and the PostScript names the font
// objects carry.
TEST(PdfFonts, VariantNumbersAndNames) {
  EXPECT_EQ(font_variant(FontFamily::Helvetica, false, false), PdfFont::Helvetica);
  EXPECT_EQ(font_variant(FontFamily::Times, true, false), PdfFont::TimesBold);
  EXPECT_EQ(font_variant(FontFamily::Times, false, true), PdfFont::TimesItalic);
  EXPECT_EQ(font_variant(FontFamily::Courier, true, true), PdfFont::CourierBoldOblique);
  EXPECT_EQ(postscript_name(PdfFont::Helvetica), "Helvetica");
  EXPECT_EQ(postscript_name(PdfFont::HelveticaBoldOblique), "Helvetica-BoldOblique");
  EXPECT_EQ(postscript_name(PdfFont::TimesRoman), "Times-Roman");
  EXPECT_EQ(postscript_name(PdfFont::CourierBoldOblique), "Courier-BoldOblique");
  // 12 lies past the twelve named variants, and the expected result is the Helvetica fallback.
  EXPECT_EQ(font_from_number(12), PdfFont::Helvetica);
}

// Substring matching is loose: 'Monotype Corsiva' hits 'mono' and 'Source Code Pro' hits 'code'.
TEST(PdfFonts, FamilyOfFontNames) {
  struct Case {
    const char* name;
    FontFamily family;
  } cases[] = {
      {"Consolas", FontFamily::Courier},         {"Courier New", FontFamily::Courier},
      {"Lucida Console", FontFamily::Courier},   {"Source Code Pro", FontFamily::Courier},
      {"Monotype Corsiva", FontFamily::Courier}, {"DejaVu Sans Mono", FontFamily::Courier},
      {"Times New Roman", FontFamily::Times},    {"Cambria", FontFamily::Times},
      {"GEORGIA", FontFamily::Times},            {"Book Antiqua", FontFamily::Times},
      {"Noto Serif", FontFamily::Times},         {"Sans Serif Regular", FontFamily::Helvetica},
      {"Calibri", FontFamily::Helvetica},        {"Arial", FontFamily::Helvetica},
      {"Noto Sans", FontFamily::Helvetica},      {"", FontFamily::Helvetica},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(font_family(c.name), c.family);
  }
}

// Advance widths of single characters at size 1000, so the result is the table's thousandths.
TEST(PdfFonts, MetricTables) {
  // Each row gives a code and its expected width in Helvetica, Helvetica-Bold, Times and
  // Times-Bold. The 39 and 96 rows check the WinAnsi quote and grave.
  struct Case {
    char32_t code;
    int helvetica, helvetica_bold, times, times_bold;
  } cases[] = {
      {32, 278, 278, 250, 250},   {39, 191, 238, 180, 278},     {48, 556, 556, 500, 500},
      {64, 1015, 975, 921, 930},  {65, 667, 722, 722, 722},     {87, 944, 944, 944, 1000},
      {96, 333, 333, 333, 333},   {97, 556, 556, 444, 500},     {105, 222, 278, 278, 278},
      {109, 833, 889, 778, 833},  {124, 260, 280, 200, 220},    {126, 584, 584, 541, 520},
      {34, 355, 474, 408, 555},   {37, 889, 889, 833, 1000},    {63, 556, 611, 444, 500},
      {74, 500, 556, 389, 500},   {123, 334, 389, 480, 394},    {122, 500, 500, 444, 444},
  };
  for (const Case& c : cases) {
    std::string s(1, static_cast<char>(c.code));
    SCOPED_TRACE(s);
    EXPECT_EQ(text_width(PdfFont::Helvetica, 1000, s), c.helvetica);
    // The bold-oblique and italic variants share the upright tables, so their expectations equal
    // Helvetica-Bold's and Times-Roman's.
    EXPECT_EQ(text_width(PdfFont::HelveticaBoldOblique, 1000, s), c.helvetica_bold);
    EXPECT_EQ(text_width(PdfFont::TimesItalic, 1000, s), c.times);
    EXPECT_EQ(text_width(PdfFont::TimesBold, 1000, s), c.times_bold);
  }
}

TEST(PdfFonts, TextWidths) {
  // Expectations are size times units over 1000. Courier's 600 at size 12 gives 7.2 for ASCII and
  // CJK alike.
  struct Case {
    PdfFont font;
    float size;
    std::string text;
    float width;
  } cases[] = {
      {PdfFont::Helvetica, 10, "", 0},
      {PdfFont::Helvetica, 10, "A", 6.67f},
      {PdfFont::HelveticaOblique, 10, "A", 6.67f},
      {PdfFont::TimesItalic, 10, "A", 7.22f},
      {PdfFont::Courier, 12, "W", 7.2f},
      {PdfFont::CourierBold, 12, "\xE4\xB8\xAD", 7.2f},
      {PdfFont::Helvetica, 10, "\xC3\xA9", 5.56f},         // é as e
      {PdfFont::Helvetica, 10, "\xE2\x80\x94", 10},         // em dash
      {PdfFont::TimesRoman, 10, "\xE2\x84\xA2", 10},        // trade mark
      {PdfFont::Helvetica, 10, "\xE4\xB8\xAD", 5.56f},      // CJK
      {PdfFont::TimesRoman, 10, "\xE4\xB8\xAD", 5},         // CJK
      {PdfFont::Helvetica, 10, "\xE2\x80\x93", 5.56f},      // en dash as zero
      {PdfFont::TimesBold, 10, "\xE2\x80\x93", 5},
      {PdfFont::Helvetica, 10, "\t", 5.56f},                // control characters have no look-alike
      {PdfFont::Helvetica, 12, "Hello", 12 * 2.278f},       // 722 + 556 + 222 + 222 + 556
      {PdfFont::HelveticaBold, 9, "\xC3\x86on", 9 * 2.166f},  // Æ as W: 944 + 611 + 611
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // EXPECT_FLOAT_EQ allows a few ULPs, enough for products like 12 * 2.278.
    EXPECT_FLOAT_EQ(text_width(c.font, c.size, c.text), c.width);
  }
}

TEST(PdfFonts, WinAnsiCodes) {
  // Latin-1 and printable ASCII map to themselves, the Windows-1252 extras to 0x80-0x9F, and
  // everything else to '?'.
  struct Case {
    char32_t cp;
    int code;
  } cases[] = {
      {U'A', 0x41},  {0xE9, 0xE9},   {0xA0, 0xA0},   {0xFF, 0xFF},   {0x20AC, 0x80}, {0x201A, 0x82},
      {0x0192, 0x83}, {0x2122, 0x99}, {0x0178, 0x9F}, {0x017E, 0x9E}, {0x2014, 0x97}, {0x02DC, 0x98},
      {U'\t', 0x20}, {U'\n', 0x3F},  {0x7F, 0x3F},   {0x80, 0x3F},   {0x9F, 0x3F},   {0x4E2D, 0x3F},
      {0x1F600, 0x3F}, {0x0151, 0x3F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<uint32_t>(c.cp));
    EXPECT_EQ(to_winansi(c.cp), c.code);
  }
  // The five codes Windows-1252 leaves unassigned are never produced.
  for (char32_t cp = 0; cp < 0x30000; ++cp) {
    const uint8_t b = to_winansi(cp);
    ASSERT_TRUE(b != 0x81 && b != 0x8D && b != 0x8F && b != 0x90 && b != 0x9D) << uint32_t(cp);
  }
}

// The em dash gets nullopt because is_wide measures it. 'A' gets nullopt because only Latin-1 and
// the listed extras are mapped.
TEST(PdfFonts, WidthSubstitutes) {
  struct Case {
    char32_t cp;
    // -1 marks cases where width_substitute must return nullopt.
    int sub;  // -1: none
  } cases[] = {
      {0xD8, 'O'},   {0xF7, '+'},   {0xA7, -1},    {0xA0, ' '},   {0xA1, '!'},   {0xA5, '0'},
      {0xA6, '|'},   {0xB0, '*'},   {0xBB, '<'},   {0xB7, '.'},   {0xBF, '?'},   {0xC5, 'A'},
      {0xC6, 'W'},   {0x152, 'W'},  {0xDF, 'b'},   {0xE6, 'm'},   {0x153, 'm'},  {0xFE, 'p'},
      {0xFF, 'y'},   {0x178, 'Y'},  {0x160, 'S'},  {0x17E, 'z'},  {0x2013, '0'}, {0x20AC, '0'},
      {0x2019, '\''}, {0x201E, '"'}, {0x2022, '.'}, {0x203A, '<'}, {0x2014, -1},  {0x41, -1},
      {0x4E2D, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<uint32_t>(c.cp));
    const auto sub = width_substitute(c.cp);
    if (c.sub < 0) EXPECT_FALSE(sub.has_value());
    else EXPECT_EQ(sub, std::optional<uint8_t>(static_cast<uint8_t>(c.sub)));
  }
}

}  // namespace
}  // namespace tabryn::pdf
