// The palette slot by slot in both appearances, the choice of appearance and the visuals.
#include <gtest/gtest.h>

#include "tabryn/desktop_ui/palette.h"

namespace tabryn::ui {
namespace {

using tk::Color;

// Each case holds a pointer to a Palette member. One table can then check the same slot in the
// light and the dark palette.
TEST(Palette, EverySlotInBothAppearances) {
  struct Case {
    const char* slot;
    Color Palette::* member;
    Color light, dark;
  } cases[] = {
      {"chrome", &Palette::chrome, {243, 243, 243, 255}, {41, 41, 41, 255}},
      {"pane", &Palette::pane, {255, 255, 255, 255}, {51, 51, 51, 255}},
      {"border", &Palette::border, {227, 227, 227, 255}, {64, 64, 64, 255}},
      {"text", &Palette::text, {36, 36, 36, 255}, {238, 238, 238, 255}},
      {"text_muted", &Palette::text_muted, {97, 97, 97, 255}, {176, 176, 176, 255}},
      {"text_faint", &Palette::text_faint, {176, 176, 176, 255}, {112, 112, 112, 255}},
      {"accent", &Palette::accent, {16, 124, 65, 255}, {92, 197, 135, 255}},
      {"accent_strong", &Palette::accent_strong, {11, 94, 49, 255}, {63, 168, 108, 255}},
      {"accent_soft", &Palette::accent_soft, {223, 241, 230, 255}, {35, 69, 49, 255}},
      {"hover", &Palette::hover, {235, 235, 235, 255}, {66, 66, 66, 255}},
      {"pressed", &Palette::pressed, {221, 221, 221, 255}, {77, 77, 77, 255}},
      {"divider", &Palette::divider, {224, 224, 224, 255}, {72, 72, 72, 255}},
      {"sheet", &Palette::sheet, {255, 255, 255, 255}, {255, 255, 255, 255}},
      {"desk", &Palette::desk, {222, 222, 222, 255}, {58, 58, 58, 255}},
      {"gridline", &Palette::gridline, {225, 225, 225, 255}, {225, 225, 225, 255}},
      {"header", &Palette::header, {248, 248, 248, 255}, {48, 48, 48, 255}},
      {"header_text", &Palette::header_text, {66, 66, 66, 255}, {204, 204, 204, 255}},
      {"header_line", &Palette::header_line, {214, 214, 214, 255}, {69, 69, 69, 255}},
      {"header_hit", &Palette::header_hit, {225, 225, 225, 255}, {69, 69, 69, 255}},
      {"header_hit_text", &Palette::header_hit_text, {16, 124, 65, 255}, {92, 197, 135, 255}},
      {"header_full", &Palette::header_full, {200, 230, 211, 255}, {46, 85, 62, 255}},
      {"selection_fill", &Palette::selection_fill, {2, 14, 7, 28}, {2, 18, 9, 36}},
      {"selection_border", &Palette::selection_border, {16, 124, 65, 255}, {16, 124, 65, 255}},
      {"badge", &Palette::badge, {255, 255, 255, 255}, {31, 31, 31, 255}},
      {"card_border", &Palette::card_border, {209, 209, 209, 255}, {80, 80, 80, 255}},
      {"tab_strip", &Palette::tab_strip, {243, 243, 243, 255}, {41, 41, 41, 255}},
      {"tab_active", &Palette::tab_active, {255, 255, 255, 255}, {58, 58, 58, 255}},
      {"status_bar", &Palette::status_bar, {243, 243, 243, 255}, {41, 41, 41, 255}},
      {"shadow", &Palette::shadow, {0, 0, 0, 40}, {0, 0, 0, 90}},
      {"danger", &Palette::danger, {196, 43, 28, 255}, {241, 112, 95, 255}},
      {"warning_bg", &Palette::warning_bg, {255, 244, 206, 255}, {74, 63, 30, 255}},
      {"warning_edge", &Palette::warning_edge, {240, 195, 110, 255}, {122, 103, 48, 255}},
      {"info_bg", &Palette::info_bg, {234, 242, 251, 255}, {36, 51, 68, 255}},
      {"info_edge", &Palette::info_edge, {185, 210, 236, 255}, {59, 85, 114, 255}},  };
  // The count is checked at compile time, so adding a Color slot to the table without updating
  // this number fails the build.
  static_assert(sizeof(cases) / sizeof(cases[0]) == 34);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    // The expected values are raw premultiplied components. The translucent slots, such as the
    // selection fill and the shadow, hold components already scaled by alpha.
    EXPECT_EQ(Palette::of(false).*c.member, c.light);
    EXPECT_EQ(Palette::of(true).*c.member, c.dark);
  }
  EXPECT_FALSE(Palette::of(false).dark);
  EXPECT_TRUE(Palette::of(true).dark);
}

TEST(Palette, TranslucentSlotsArePremultipliedGreenAndBlack) {
  // The light selection fill equals green 16,124,65 at alpha 28 after premultiplying: 16 × 28 /
  // 255 ≈ 2, 124 × 28 / 255 ≈ 14, and 65 × 28 / 255 ≈ 7.
  EXPECT_EQ(Palette::of(false).selection_fill, Color::unmultiplied(16, 124, 65, 28));
  EXPECT_EQ(Palette::of(true).selection_fill, Color::unmultiplied(16, 124, 65, 36));
  EXPECT_EQ(Palette::of(true).shadow, Color::unmultiplied(0, 0, 0, 90));
}

// With the System preference, the appearance follows `system_dark`. Installing visuals with an
// explicit appearance then overrides it in both directions.
TEST(Palette, AppearanceFollowsThePreference) {
  ThemeState t;
  t.preference = ThemePreference::System;
  EXPECT_FALSE(Palette::current(t).dark) << "no system theme known: the light fallback";
  t.system_dark = true;
  EXPECT_TRUE(Palette::current(t).dark);
  theme::install_visuals(t, false);
  EXPECT_FALSE(Palette::current(t).dark) << "installing light leaves the system's setting behind";
  theme::install_visuals(t, true);
  EXPECT_TRUE(Palette::current(t).dark);
  // The gridline and sheet colours are the same in both palettes, so the dark appearance keeps a
  // white sheet.
  EXPECT_EQ(Palette::current(t).gridline, Color::rgb(225, 225, 225));
  EXPECT_EQ(Palette::current(t).sheet, Color::rgb(255, 255, 255));
}

TEST(Palette, VisualsMatchTheSlots) {
  ThemeState t;
  theme::install_visuals(t, false);
  // Installing one appearance still fills both the light and the dark visuals, and each must
  // mirror its own palette's slots.
  for (const Visuals* v : {&t.light, &t.dark}) {
    const Palette& p = Palette::of(v->dark);
    SCOPED_TRACE(v->dark);
    EXPECT_EQ(v->hovered_bg, p.hover);
    EXPECT_EQ(v->pressed_bg, p.pressed);
    EXPECT_EQ(v->text, p.text);
    EXPECT_EQ(v->selection_bg, p.accent_soft);
    EXPECT_EQ(v->panel_fill, p.chrome);
    // Buttons have a fully transparent background, so only their hover and press states are drawn.
    EXPECT_EQ(v->button_bg.a, 0);
  }
  // Five text styles are installed. The fourth one is the 18-point bold face.
  ASSERT_EQ(t.text_styles.size(), 5u);
  EXPECT_EQ(t.text_styles[3].family, "ui-bold");
  EXPECT_EQ(t.text_styles[3].size, 18);
  EXPECT_EQ(t.interact_height, 22);
}

}  // namespace
}  // namespace tabryn::ui
