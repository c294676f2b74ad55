// Wrapping print text into lines and stroking border edges onto a PDF page.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tabryn/engine/print/text_wrap.h"
#include "tabryn/pdf/writer.h"

namespace tabryn::print {
namespace {

using Lines = std::vector<std::string>;

// Each case wraps at font size 10. In "words", "aaa bbb" is 16.68 + 2.78 + 16.68 = 36.14, which
// fits in 40, and adding " ccc" does not. "exact fit" shows that a width equal to the text's width
// still fits. In Courier at width 20, three characters take 18 and a fourth would take 24, so long
// words split every three characters.
TEST(PrintWrap, Lines) {
  // Helvetica 10: "a" 5.56, "aaa" 16.68, a space 2.78; Courier 10: 6 a character.
  struct Case {
    const char* name;
    std::string text;
    PdfFont font;
    // Available line width in points, compared with the summed character widths of the font.
    float width;
    Lines lines;
  } cases[] = {
      {"paragraphs", "a\nb", PdfFont::Helvetica, 100, {"a", "b"}},
      {"final line feed", "a\n", PdfFont::Helvetica, 100, {"a", ""}},
      {"empty", "", PdfFont::Helvetica, 100, {""}},
      {"empty paragraphs", "\n\n", PdfFont::Helvetica, 100, {"", "", ""}},
      {"carriage return is text", "a\r\nb", PdfFont::Courier, 100, {"a\r", "b"}},
      {"words", "aaa bbb ccc", PdfFont::Helvetica, 40, {"aaa bbb", "ccc"}},
      {"exact fit", "aaa aaa", PdfFont::Helvetica, 36.14f, {"aaa aaa"}},
      {"two spaces kept", "a  b", PdfFont::Helvetica, 100, {"a  b"}},
      {"leading spaces dropped", "  a", PdfFont::Helvetica, 100, {"a"}},
      {"space before a break stays", "aaa  bbb", PdfFont::Helvetica, 20, {"aaa ", "bbb"}},
      {"long word by characters", "abcdefghij", PdfFont::Courier, 20, {"abc", "def", "ghi", "j"}},
      {"rest joins the next word", "abcdefghij k", PdfFont::Courier, 20, {"abc", "def", "ghi", "j k"}},
      {"narrower than a character", "abc", PdfFont::Courier, 1, {"a", "b", "c"}},
      {"characters not bytes", "\xC3\xA9\xC3\xA9\xC3\xA9", PdfFont::Courier, 13, {"\xC3\xA9\xC3\xA9", "\xC3\xA9"}},
  };
  // SCOPED_TRACE tags each failure with the case name, so a failing row in the table can be found.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(wrap_lines(c.text, c.font, 10, c.width), c.lines);
  }
}

// With 5000 words of "a " and a width of 1, each word is its own line, yet the result stops at
// kMaxWrapLines + 1 lines, one past the limit.
TEST(PrintWrap, StopsSoonAfterTheLineLimit) {
  std::string words;
  for (int i = 0; i < 5000; ++i) words += "a ";
  const Lines lines = wrap_lines(words, PdfFont::Courier, 10, 1);
  EXPECT_EQ(lines.size(), kMaxWrapLines + 1);
  // The limit is tested after each word: all pieces of the last word are emitted but its final one,
  // which was still the current line.
  const Lines pieces = wrap_lines(std::string(3000, 'x'), PdfFont::Courier, 10, 1);
  // The 3000 characters are one word, so the limit is not checked inside it. At width 1 each
  // Courier character (6 wide) is one piece, giving 3000 pieces minus the held last one.
  EXPECT_EQ(pieces.size(), 2999u);
}

// Builds a fresh writer and a 612 by 792 page on each call, with the default theme, and returns
// only that page's content stream. The outputs show y flipped against the page height: y 10 is
// written as 782.
std::string stroked(BorderStyle style, const Color& color, float x1, float y1, float x2, float y2, float w) {
  PdfWriter writer;
  PdfPage& page = writer.add_page(612, 792);
  stroke_border(page, color, style, Theme::make_default(), x1, y1, x2, y2, w);
  return page.content();
}

// All cases stroke the same horizontal edge from (10, 10) to (110, 10). The width follows style
// and w: Thin with w 0.1 gives 0.25, Medium with w 0.5 gives 1, and Thick with w 3 gives 6. Double
// draws two strokes w above and below the edge.
TEST(PrintBorders, Strokes) {
  // A default-constructed Color is what this test uses as automatic; every case below strokes in
  // black "0 0 0 RG".
  const Color automatic;
  struct Case {
    const char* name;
    BorderStyle style;
    float w;
    std::string content;
  } cases[] = {
      {"none", BorderStyle::None, 1, ""},
      {"thin", BorderStyle::Thin, 0.5f, "0 0 0 RG\n0.5 w [] 0 d\n10 782 m 110 782 l S\n"},
      {"thin clamped up", BorderStyle::Thin, 0.1f, "0 0 0 RG\n0.25 w [] 0 d\n10 782 m 110 782 l S\n"},
      {"medium", BorderStyle::Medium, 0.5f, "0 0 0 RG\n1 w [] 0 d\n10 782 m 110 782 l S\n"},
      {"thick clamped down", BorderStyle::Thick, 3, "0 0 0 RG\n6 w [] 0 d\n10 782 m 110 782 l S\n"},
      {"dashed", BorderStyle::Dashed, 1, "0 0 0 RG\n1 w [4 2] 0 d\n10 782 m 110 782 l S\n"},
      {"dotted thin base", BorderStyle::Dotted, 0.1f, "0 0 0 RG\n0.25 w [0.2 0.2] 0 d\n10 782 m 110 782 l S\n"},
      {"hair", BorderStyle::Hair, 1, "0 0 0 RG\n1 w [0.75 0.75] 0 d\n10 782 m 110 782 l S\n"},
      {"medium dashed", BorderStyle::MediumDashed, 0.5f, "0 0 0 RG\n1 w [2 1] 0 d\n10 782 m 110 782 l S\n"},
      {"dash dot", BorderStyle::DashDot, 1, "0 0 0 RG\n1 w [4 1.5 1 1.5] 0 d\n10 782 m 110 782 l S\n"},
      {"medium dash dot", BorderStyle::MediumDashDot, 1, "0 0 0 RG\n2 w [4 1.5 1 1.5] 0 d\n10 782 m 110 782 l S\n"},
      {"dash dot dot", BorderStyle::DashDotDot, 1,
       "0 0 0 RG\n1 w [4 1.5 1 1.5 1 1.5] 0 d\n10 782 m 110 782 l S\n"},
      {"medium dash dot dot", BorderStyle::MediumDashDotDot, 1,
       "0 0 0 RG\n2 w [4 1.5 1 1.5 1 1.5] 0 d\n10 782 m 110 782 l S\n"},
      {"slant dash dot", BorderStyle::SlantDashDot, 1, "0 0 0 RG\n2 w [4 1.5 1 1.5] 0 d\n10 782 m 110 782 l S\n"},
      {"double horizontal", BorderStyle::Double, 1,
       "0 0 0 RG\n0.75 w [] 0 d\n10 783 m 110 783 l S\n0 0 0 RG\n0.75 w [] 0 d\n10 781 m 110 781 l S\n"},
      {"double thin base", BorderStyle::Double, 0.2f,
       "0 0 0 RG\n0.2 w [] 0 d\n10 782.2 m 110 782.2 l S\n0 0 0 RG\n0.2 w [] 0 d\n10 781.8 m 110 781.8 l S\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(stroked(c.style, automatic, 10, 10, 110, 10, c.w), c.content);
  }
  // A vertical double edge at x = 100 with w = 0.5: strokes at 99.5 and 100.5, each 0.375 wide.
  EXPECT_EQ(stroked(BorderStyle::Double, automatic, 100, 0, 100, 50, 0.5f),
            "0 0 0 RG\n0.375 w [] 0 d\n99.5 792 m 99.5 742 l S\n0 0 0 RG\n0.375 w [] 0 d\n100.5 792 m 100.5 742 l S\n");
}

TEST(PrintBorders, Colours) {
  const Theme theme = Theme::make_default();
  // The theme case's expectation is built from the default theme's slot 4 through pdf::color_op
  // with true for stroking, so it tracks the theme rather than a fixed value.
  const uint32_t accent = theme.colors[4];
  // Unpacks 0xRRGGBB into an opaque PdfColor by shifting out each byte.
  const auto rg = [](uint32_t v) {
    return PdfColor{uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v), 255};
  };
  struct Case {
    const char* name;
    Color color;
    std::string op;
  } cases[] = {
      {"rgb", Color::from_rgb(0xFF0000), "1 0 0 RG"},
      {"theme", Color::from_theme(4, 0), pdf::color_op(rg(accent), true)},
      {"theme past slot 11", Color::from_theme(12, 0), "0 0 0 RG"},
      {"auto", Color::automatic(), "0 0 0 RG"},
  };
  // Only the first operator is checked; appending "\n" makes the match exact rather than a prefix,
  // so "1 0 0 RG" cannot match a longer number.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(stroked(BorderStyle::Thin, c.color, 0, 0, 1, 0, 1).starts_with(c.op + "\n"));
  }
}

}  // namespace
}  // namespace tabryn::print
