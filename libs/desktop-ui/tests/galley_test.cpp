// Text layout: wrapping, alignment, sections, and Arabic and Hebrew in their visual order.
#include <gtest/gtest.h>

#include "tabryn/core/text.h"
#include "tabryn/desktop_ui/galley.h"

namespace tabryn::ui::tk {
namespace {

// Every character is half its size wide.
float fixed(std::string_view text, std::string_view, float size) {
  return static_cast<float>(core::utf8_scalar_count(text)) * size / 2;
}

LayoutJob job(std::string text, float wrap = std::numeric_limits<float>::infinity(), Align align = Align::Start) {
  LayoutJob j;
  j.sections.push_back({std::move(text), "ui", 2, Color::rgb(0, 0, 0)});
  j.wrap_width = wrap;
  j.align = align;
  return j;
}

std::vector<std::string> run_texts(const GalleyRow& row) {
  std::vector<std::string> out;
  for (const auto& r : row.runs) out.push_back(r.text);
  return out;
}

TEST(Galley, RowsBreakAtSpacesOrBetweenIdeographs) {
  struct Case {
    const char* text;
    float wrap;
    std::vector<std::vector<std::string>> rows;
  } cases[] = {
      {"aaa bbb ccc", 8, {{"aaa bbb "}, {"ccc"}}},
      {"aaa bbb ccc", 100, {{"aaa bbb ccc"}}},
      {"abcdefghij", 4, {{"abcd"}, {"efgh"}, {"ij"}}},
      {"\xE6\xBC\xA2\xE5\xAD\x97\xE6\xBC\xA2\xE5\xAD\x97", 2, {{"\xE6\xBC\xA2\xE5\xAD\x97"}, {"\xE6\xBC\xA2\xE5\xAD\x97"}}},
      {"one\ntwo", 100, {{"one"}, {"two"}}},
      {"", 100, {{}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Galley g = layout(job(c.text, c.wrap), fixed);
    ASSERT_EQ(g.rows.size(), c.rows.size());
    for (size_t i = 0; i < c.rows.size(); ++i) EXPECT_EQ(run_texts(g.rows[i]), c.rows[i]);
    EXPECT_FLOAT_EQ(g.size.y, static_cast<float>(c.rows.size()) * 2 * 1.3f);
  }
}

TEST(Galley, ArabicJoinsAndRunsRightToLeft) {
  // سلام: seen, lam, alef, meem; shown right to left in their joined forms, lam and alef as one
  // ligature in its final form.
  Galley g = layout(job("\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85", 100), fixed);
  ASSERT_EQ(g.rows.size(), 1u);
  ASSERT_EQ(g.rows[0].runs.size(), 1u);
  const GlyphRun& r = g.rows[0].runs[0];
  EXPECT_TRUE(r.rtl);
  EXPECT_TRUE(g.rows[0].rtl);
  EXPECT_EQ(r.script, (uint32_t{'A'} << 24 | uint32_t{'r'} << 16 | uint32_t{'a'} << 8 | uint32_t{'b'}));
  std::string want;
  for (char32_t c : {U'\uFEE1', U'\uFEFC', U'\uFEB3'}) core::utf8_append(want, c);
  EXPECT_EQ(r.text, want);
  // Start alignment of a right-to-left paragraph is the right edge.
  EXPECT_FLOAT_EQ(r.pos.x, 100 - r.width);
  // Alone, lam and alef make the isolated ligature.
  Galley la = layout(job("\xD9\x84\xD8\xA7"), fixed);
  std::string lig;
  core::utf8_append(lig, U'\uFEFB');
  EXPECT_EQ(la.rows[0].runs[0].text, lig);
}

TEST(Galley, MixedDirectionsSplitIntoRuns) {
  // "abc אבג def": a left-to-right paragraph with a Hebrew word reversed in its place.
  Galley g = layout(job("abc \xD7\x90\xD7\x91\xD7\x92 def"), fixed);
  ASSERT_EQ(g.rows.size(), 1u);
  EXPECT_FALSE(g.rows[0].rtl);
  EXPECT_EQ(run_texts(g.rows[0]), (std::vector<std::string>{"abc ", "\xD7\x92\xD7\x91\xD7\x90", " def"}));
  EXPECT_TRUE(g.rows[0].runs[1].rtl);
  EXPECT_FLOAT_EQ(g.rows[0].runs[1].pos.x, 4);
  // Brackets in right-to-left text are mirrored: "(א)" reads ")א(" in logical terms, shown as "(א)".
  Galley m = layout(job("\xD7\x90(\xD7\x91)"), fixed);
  EXPECT_TRUE(m.rows[0].rtl);
  EXPECT_EQ(m.rows[0].runs[0].text, "(\xD7\x91)\xD7\x90");
}

TEST(Galley, SectionsKeepTheirStylesAndAlignmentShiftsRows) {
  LayoutJob j;
  j.sections.push_back({"Bold ", "ui-bold", 4, Color::rgb(1, 2, 3)});
  j.sections.push_back({"plain", "ui", 2, Color::rgb(4, 5, 6)});
  j.wrap_width = 40;
  j.align = Align::Center;
  Galley g = layout(j, fixed);
  ASSERT_EQ(g.rows.size(), 1u);
  ASSERT_EQ(g.rows[0].runs.size(), 2u);
  EXPECT_EQ(g.rows[0].runs[0].section, 0u);
  EXPECT_EQ(g.rows[0].runs[1].section, 1u);
  EXPECT_FLOAT_EQ(g.rows[0].width, 10 + 5);
  EXPECT_FLOAT_EQ(g.rows[0].runs[0].pos.x, (40 - 15) / 2.0f);
  EXPECT_FLOAT_EQ(g.rows[0].height, 4 * 1.3f);
  Painter p;
  paint_galley(p, {100, 50}, g, j);
  ASSERT_EQ(p.shapes.size(), 2u);
  const auto& t = std::get<Text>(p.shapes[1].second);
  EXPECT_EQ(t.family, "ui");
  EXPECT_EQ(t.color, Color::rgb(4, 5, 6));
  EXPECT_FLOAT_EQ(t.pos.y, 50 + 2) << "the smaller section shares the row's baseline";
}

TEST(Galley, HostileTextIsBounded) {
  std::string big(kMaxGalleyChars + 100, 'x');
  big += "\xFF\xFE";
  Galley g = layout(job(big, 1e9f), fixed);
  size_t chars = 0;
  for (const auto& row : g.rows)
    for (const auto& r : row.runs) chars += core::utf8_scalar_count(r.text);
  EXPECT_EQ(chars, kMaxGalleyChars);
}

}  // namespace
}  // namespace tabryn::ui::tk
