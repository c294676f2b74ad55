// The number, colour, dash, string and run-length texts the writer builds every page from.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tabryn/pdf/writer.h"

namespace tabryn::pdf {
namespace {

// Non-finite inputs; each formatter below writes them as "0" or drops them.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// fmt_number keeps at most three decimals and drops trailing zeros (1.23456 gives 1.235, 2.5 stays
// 2.5). Anything that rounds to zero, -0 included, prints as "0". Magnitudes are capped at
// 10000000, so 1e9 gives 10000000.
TEST(PdfNumber, Texts) {
  struct Case {
    float value;
    const char* text;
  } cases[] = {
      {612, "612"},         {0, "0"},           {-0.0f, "0"},           {-5, "-5"},
      {2.5f, "2.5"},        {0.1f, "0.1"},      {-0.25f, "-0.25"},      {128.0f / 255.0f, "0.502"},
      {1.23456f, "1.235"},  {0.0004f, "0"},     {0.0005f, "0.001"},     {-0.0005f, "-0.001"},
      {1e9f, "10000000"},   {-1e9f, "-10000000"}, {kNaN, "0"},          {kInf, "0"},
      {-kInf, "0"},         {791.9999f, "792"}, {1e-30f, "0"},          {12345.678f, "12345.678"},
      {8388607.5f, "8388607.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(fmt_number(c.value), c.text);
  }
}

// Each component is divided by 255 and written through fmt_number, so 128 becomes 0.502 and 1
// becomes 0.004. The flag picks the stroking RG over the filling rg. The packed case puts its
// lowest byte in red, the next in green and the next in blue.
TEST(PdfColorOp, Components) {
  EXPECT_EQ(color_op({255, 0, 0, 255}, false), "1 0 0 rg");
  EXPECT_EQ(color_op({128, 255, 0, 0}, true), "0.502 1 0 RG");  // alpha is ignored
  EXPECT_EQ(color_op(PdfColor::from_packed(0x00FF8001u), true), "0.004 0.502 1 RG");
}

// dash_array writes negatives as 0 and keeps at most eight lengths. It gives an empty array, a
// solid line, when every kept length formats to 0 or a length is not finite; the last case shows
// the cap applies before the all-zero check.
TEST(PdfDash, Arrays) {
  struct Case {
    std::vector<float> lengths;
    const char* text;
  } cases[] = {
      {{}, ""},
      {{3, 2}, "3 2"},
      {{0.5f, -1, 1}, "0.5 0 1"},
      {{0, 0}, ""},
      {{0.0004f, 0.0001f}, ""},
      {{1, kInf}, ""},
      {{kNaN}, ""},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, "1 2 3 4 5 6 7 8"},
      {{0, 0, 0, 0, 0, 0, 0, 0, 5}, ""},  // the ninth length is not kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(dash_array(c.lengths), c.text);
  }
}

// literal_string escapes parentheses and backslashes, turns a tab into a space, writes a letter
// with a WinAnsi code as an octal escape (the euro sign as \200), and anything else, DEL included,
// as '?'. text_string keeps the literal form only for printable ASCII. Otherwise it writes
// UTF-16BE hex after FEFF, with a character above U+FFFF as a surrogate pair.
TEST(PdfStrings, LiteralAndInformation) {
  struct Case {
    std::string text;
    const char* literal;
    const char* info;
  } cases[] = {
      {"Plain", "(Plain)", "(Plain)"},
      {"a(b)\\", "(a\\(b\\)\\\\)", "(a\\(b\\)\\\\)"},
      {"a\tb", "(a b)", "<FEFF006100090062>"},  // a tab is not printable ASCII
      {"caf\xC3\xA9", "(caf\\351)", "<FEFF00630061006600E9>"},
      {"\xE2\x82\xAC 5", "(\\200 5)", "<FEFF20AC00200035>"},
      {"\xE4\xB8\xAD", "(?)", "<FEFF4E2D>"},
      {"\xF0\x9F\x98\x80", "(?)", "<FEFFD83DDE00>"},
      {"\x7F", "(?)", "<FEFF007F>"},
      {"", "()", "()"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(literal_string(c.text), c.literal);
    EXPECT_EQ(text_string(c.text), c.info);
  }
}

// The limit counts characters, so 1030 two-byte letters give 1024 UTF-16 units, not 512 letters.
TEST(PdfStrings, InformationKeepsTheFirst1024Characters) {
  EXPECT_EQ(text_string(std::string(1030, 'x')), "(" + std::string(1024, 'x') + ")");
  // Characters, not bytes: 1024 two-byte letters stay whole.
  std::string accented;
  for (int i = 0; i < 1030; ++i) accented += "\xC3\xA9";
  std::string expected = "<FEFF";
  for (int i = 0; i < 1024; ++i) expected += "00E9";
  EXPECT_EQ(text_string(accented), expected + ">");
}

// A length byte n of 0..127 copies the next n+1 bytes, 129..255 repeats the next byte 257-n times,
// and 128 ends the data, even for empty input. 200 equal bytes split as 129 (128 copies) and 185
// (72). A lone pair is a run, but inside a literal it stays literal; three equal bytes end a
// literal.
TEST(PdfRunLength, Encodings) {
  const auto bytes = [](std::initializer_list<int> v) {
    std::vector<uint8_t> out;
    for (int b : v) out.push_back(static_cast<uint8_t>(b));
    return out;
  };
  const auto repeat = [](size_t n, uint8_t b) { return std::vector<uint8_t>(n, b); };
  std::vector<uint8_t> literal_130;
  for (int i = 0; i < 130; ++i) literal_130.push_back(static_cast<uint8_t>(i));
  std::vector<uint8_t> literal_130_encoded{127};
  literal_130_encoded.insert(literal_130_encoded.end(), literal_130.begin(), literal_130.begin() + 128);
  literal_130_encoded.insert(literal_130_encoded.end(), {1, 128, 129, 128});
  struct Case {
    const char* name;
    std::vector<uint8_t> in;
    std::vector<uint8_t> out;
  } cases[] = {
      {"empty", {}, {128}},
      {"one byte", {7}, bytes({0, 7, 128})},
      {"a pair is a run", {5, 5}, bytes({255, 5, 128})},
      {"200 equal bytes", repeat(200, 9), bytes({129, 9, 185, 9, 128})},
      {"pair inside a literal", bytes({1, 2, 2, 3}), bytes({3, 1, 2, 2, 3, 128})},
      {"literal stops before a run of three", bytes({1, 2, 3, 3, 3}), bytes({1, 1, 2, 254, 3, 128})},
      {"run then literal", bytes({4, 4, 4, 1, 2}), bytes({254, 4, 1, 1, 2, 128})},
      {"literal of 130", literal_130, literal_130_encoded},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run_length_encode(c.in), c.out);
  }
}

// Points come out in falling index order, one per index from lo to hi, so lo 0 and hi 2 give three
// points, the first for index 2.
TEST(PdfArc, PointsRunFromHighToLow) {
  std::vector<PdfPoint> pts;
  arc_points(pts, 100, 100, 10, 0, float(M_PI), 2, 0, 2);
  ASSERT_EQ(pts.size(), 3u);
  // i = 2: angle pi, straight down the page; i = 1: pi/2, right; i = 0: up.
  EXPECT_NEAR(pts[0].x, 100, 1e-4);
  EXPECT_NEAR(pts[0].y, 110, 1e-4);
  EXPECT_NEAR(pts[1].x, 110, 1e-4);
  EXPECT_NEAR(pts[1].y, 100, 1e-4);
  EXPECT_NEAR(pts[2].x, 100, 1e-4);
  EXPECT_NEAR(pts[2].y, 90, 1e-4);
  pts.clear();
  // Neither call appends anything.
  arc_points(pts, 0, 0, 1, 0, 1, 4, 3, 2);  // lo above hi
  arc_points(pts, 0, 0, 1, 0, 1, 0, 0, 2);  // no steps
  EXPECT_TRUE(pts.empty());
}

}  // namespace
}  // namespace tabryn::pdf
