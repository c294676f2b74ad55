/*
 * Tests StyleTable interning: equal styles reuse an index and new ones are appended. Lookup by an
 * out-of-range index falls back to a default instead of failing. It also checks theme tinting,
 * colour resolution against the default theme, and hex colour parsing. Each intern call may grow
 * t.styles, so later expected indices depend on the calls before them.
 */
#include "tabryn/model/style.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tabryn {
namespace {

Style bold() {
  Style s;
  s.font.bold = true;
  return s;
}

TEST(StyleTable, InternReusesEqualStylesAndAppendsNewOnes) {
  StyleTable t = StyleTable::make_default();
  // make_default holds one style equal to Style{} at index 0, so bold is appended at 1.
  EXPECT_EQ(t.intern(Style{}), 0u);
  EXPECT_EQ(t.intern(bold()), 1u);
  // Equal content, separate format text: still the same style.
  Style again = bold();
  // The format text lives in a separately allocated shared string, so matching cannot be comparing
  // num_fmt pointers.
  again.num_fmt = std::make_shared<const std::string>("General");
  EXPECT_EQ(t.intern(again), 1u);
  EXPECT_EQ(t.styles.size(), 2u);
  Style fmt;
  fmt.num_fmt = std::make_shared<const std::string>("0.00");
  EXPECT_EQ(t.intern(fmt), 2u);
}

// With bold stored at 2 and 5, intern returns the later index, 5, and appends nothing.
TEST(StyleTable, StoredTableWithDuplicatesInternsToTheHighestIndex) {
  StyleTable t;
  t.styles = {Style{}, Style{}, bold(), Style{}, Style{}, bold()};
  EXPECT_EQ(t.intern(bold()), 5u);
  EXPECT_EQ(t.styles.size(), 6u);
}

TEST(StyleTable, LookupNeverFails) {
  StyleTable t = StyleTable::make_default();
  t.intern(bold());
  Style arial;
  arial.font.name = "Arial";
  t.intern(arial);
  // Index 7 is past the three stored styles and returns style 0. An empty table returns a default
  // Style with Calibri font and locked protection.
  EXPECT_EQ(t.style(7), t.styles[0]);
  StyleTable empty;
  EXPECT_EQ(empty.style(0), Style{});
  EXPECT_EQ(empty.style(0).font.name, "Calibri");
  EXPECT_TRUE(empty.style(3).protection.locked);
}

// NaN never equals itself, so no stored style ever matches and each call appends: first 1, then 2.
TEST(StyleTable, NanFontSizeNeverMatches) {
  StyleTable t = StyleTable::make_default();
  Style s;
  s.font.size = std::nanf("");
  EXPECT_EQ(t.intern(s), 1u);
  EXPECT_EQ(t.intern(s), 2u);
}

TEST(Theme, ApplyTint) {
  struct Case {
    Rgb8 in;
    double tint;
    Rgb8 out;
  };
  // A tint of 1 goes to white and -1 to black. The last case darkens the default theme's colour 4
  // (see Color.Resolve) by a quarter.
  const Case cases[] = {
      {{12, 200, 99}, 0.0, {12, 200, 99}},
      {{12, 200, 99}, 1.0, {255, 255, 255}},
      {{12, 200, 99}, -1.0, {0, 0, 0}},
      {{128, 128, 128}, 0.5, {192, 192, 192}},  // 0.75098 x 255 = 191.5 rounds up
      {{255, 0, 0}, 0.5, {255, 128, 128}},
      {{0x15, 0x60, 0x82}, -0.25, {0x10, 0x48, 0x62}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tint);
    EXPECT_EQ(theme::apply_tint(c.in, c.tint), c.out);
  }
}

TEST(Color, Resolve) {
  Theme th = Theme::make_default();
  // The automatic colour resolves to an empty result.
  EXPECT_FALSE(Color::automatic().resolve(th));
  EXPECT_EQ(Color::from_rgb(0x1A2B3C).resolve(th), (Rgb8{0x1A, 0x2B, 0x3C}));
  EXPECT_EQ(Color::from_theme(12, 0).resolve(th), (Rgb8{0, 0, 0}));
  EXPECT_EQ(Color::from_theme(0, -500).resolve(th), (Rgb8{128, 128, 128}));
  EXPECT_EQ(Color::from_theme(4, 0).resolve(th), (Rgb8{0x15, 0x60, 0x82}));
  // Unused payload fields do not take part in equality.
  Color a = Color::automatic(), b = Color::automatic();
  b.rgb = 5;
  EXPECT_EQ(a, b);
  EXPECT_NE(Color::from_theme(1, 0), Color::from_theme(1, 1));
}

TEST(Color, ParseHex) {
  struct Case {
    const char* text;
    std::optional<uint32_t> rgb;
  };
  // Accepted: surrounding whitespace, repeated '#', eight digits with the leading pair dropped,
  // and one leading '+'. Rejected: five or seven digits, non-hex letters, empty text, and a '+'
  // anywhere but one at the start.
  const Case cases[] = {
      {"#1A2B3C", 0x1A2B3C}, {"  1a2b3c\t", 0x1A2B3C}, {"##1A2B3C", 0x1A2B3C},
      {"FF1A2B3C", 0x1A2B3C}, {"+12345", 0x012345},    {"#1A2B3", std::nullopt},
      {"#1A2B3C4", std::nullopt}, {"#GG0000", std::nullopt}, {"", std::nullopt},
      {"12+345", std::nullopt}, {"++1234", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto got = parse_hex_color(c.text);
    ASSERT_EQ(got.has_value(), c.rgb.has_value());
    if (got) {
      // Any successful parse gives an Rgb-kind colour.
      EXPECT_EQ(got->kind, Color::Kind::Rgb);
      EXPECT_EQ(got->rgb, *c.rgb);
    }
  }
}

}  // namespace
}  // namespace tabryn
