/*
 * Holds the light and dark colour palettes, builds the toolkit visuals for either mode, and
 * decides which mode a theme state uses. Palette::of hands out one of two static palettes by
 * reference. install_visuals fills a ThemeState with both visual sets, fixed text styles and
 * spacing, and sets its preference from a dark flag. ThemeState::using_dark then resolves the
 * mode: an explicit preference wins, then the reported system setting, then the fallback.
 */
#include "tabryn/desktop_ui/palette.h"

namespace tabryn::ui {
namespace {

using tk::Color;
// Shorthand for opaque colours; the translucent slots use the four-value brace form instead.
constexpr Color c(uint8_t r, uint8_t g, uint8_t b) { return Color::rgb(r, g, b); }

// The translucent slots are premultiplied: the sheet's green at alpha 28 (light) or 36 (dark),
// black at alpha 40 or 90.
const Palette kLight{
    .chrome = c(243, 243, 243), .pane = c(255, 255, 255), .border = c(227, 227, 227), .text = c(36, 36, 36),
    .text_muted = c(97, 97, 97), .text_faint = c(176, 176, 176), .accent = c(16, 124, 65),
    .accent_strong = c(11, 94, 49), .accent_soft = c(223, 241, 230), .hover = c(235, 235, 235),
    .pressed = c(221, 221, 221), .divider = c(224, 224, 224), .sheet = c(255, 255, 255), .desk = c(222, 222, 222),
    .gridline = c(225, 225, 225), .header = c(248, 248, 248), .header_text = c(66, 66, 66),
    .header_line = c(214, 214, 214), .header_hit = c(225, 225, 225), .header_hit_text = c(16, 124, 65),
    .header_full = c(200, 230, 211), .selection_fill = {2, 14, 7, 28}, .selection_border = c(16, 124, 65),
    .badge = c(255, 255, 255), .card_border = c(209, 209, 209), .tab_strip = c(243, 243, 243),
    .tab_active = c(255, 255, 255), .status_bar = c(243, 243, 243), .shadow = {0, 0, 0, 40},
    .danger = c(196, 43, 28), .warning_bg = c(255, 244, 206), .warning_edge = c(240, 195, 110),
    .info_bg = c(234, 242, 251), .info_edge = c(185, 210, 236), .dark = false};

// The sheet, gridline and selection_border values are the same as in kLight; the dark palette
// changes only the colours around the grid.
const Palette kDark{
    .chrome = c(41, 41, 41), .pane = c(51, 51, 51), .border = c(64, 64, 64), .text = c(238, 238, 238),
    .text_muted = c(176, 176, 176), .text_faint = c(112, 112, 112), .accent = c(92, 197, 135),
    .accent_strong = c(63, 168, 108), .accent_soft = c(35, 69, 49), .hover = c(66, 66, 66),
    .pressed = c(77, 77, 77), .divider = c(72, 72, 72), .sheet = c(255, 255, 255), .desk = c(58, 58, 58),
    .gridline = c(225, 225, 225), .header = c(48, 48, 48), .header_text = c(204, 204, 204),
    .header_line = c(69, 69, 69), .header_hit = c(69, 69, 69), .header_hit_text = c(92, 197, 135),
    .header_full = c(46, 85, 62), .selection_fill = {2, 18, 9, 36}, .selection_border = c(16, 124, 65),
    .badge = c(31, 31, 31), .card_border = c(80, 80, 80), .tab_strip = c(41, 41, 41), .tab_active = c(58, 58, 58),
    .status_bar = c(41, 41, 41), .shadow = {0, 0, 0, 90}, .danger = c(241, 112, 95),
    .warning_bg = c(74, 63, 30), .warning_edge = c(122, 103, 48), .info_bg = c(36, 51, 68),
    .info_edge = c(59, 85, 114), .dark = true};

// Builds a new Visuals on each call. Several values repeat palette slots: selection_bg equals the
// mode's accent_soft, selection_stroke equals its accent, and hyperlinks reuse the selection
// stroke. Buttons have a fully transparent background.
Visuals make_visuals(bool dark) {
  Visuals v;
  v.dark = dark;
  v.selection_bg = dark ? c(35, 69, 49) : c(223, 241, 230);
  v.selection_stroke = dark ? c(92, 197, 135) : c(16, 124, 65);
  v.hyperlink = v.selection_stroke;
  v.extreme_bg = dark ? c(31, 31, 31) : c(255, 255, 255);
  v.text = v.button_text = dark ? c(238, 238, 238) : c(36, 36, 36);
  v.button_bg = {0, 0, 0, 0};
  v.button_outline = dark ? c(80, 80, 80) : c(209, 209, 209);
  v.hovered_bg = dark ? c(66, 66, 66) : c(235, 235, 235);
  v.pressed_bg = dark ? c(77, 77, 77) : c(221, 221, 221);
  v.window_fill = dark ? c(48, 48, 48) : c(255, 255, 255);
  v.panel_fill = dark ? c(41, 41, 41) : c(243, 243, 243);
  // Uses the same alphas as the palettes' shadow slot: 90 in dark mode, 40 in light mode.
  v.popup_shadow = {0, 0, 0, static_cast<uint8_t>(dark ? 90 : 40)};
  v.window_rounding = 10;
  v.menu_rounding = 8;
  v.outline_width = 1;
  v.shadow_offset_y = 4;
  v.shadow_blur = 16;
  return v;
}

}  // namespace

// Returns a reference to a static palette, so it stays valid for the whole program.
const Palette& Palette::of(bool dark) { return dark ? kDark : kLight; }

// Dark and Light answer directly. System falls through to the reported system_dark when that is
// known; otherwise the fallback decides.
bool ThemeState::using_dark() const {
  switch (preference) {
    case ThemePreference::Dark: return true;
    case ThemePreference::Light: return false;
    case ThemePreference::System: break;
  }
  if (system_dark) return *system_dark;
  return fallback == ThemePreference::Dark;
}

namespace theme {

// Both visual sets are always rebuilt, whatever dark says. The flag only picks Dark or Light as
// the preference, so System is never set here. The Light fallback matters only after the
// preference is later switched to System.
void install_visuals(ThemeState& theme, bool dark) {
  theme.light = make_visuals(false);
  theme.dark = make_visuals(true);
  theme.fallback = ThemePreference::Light;
  theme.preference = dark ? ThemePreference::Dark : ThemePreference::Light;
  theme.text_styles = {{"Body", 13, "ui"}, {"Button", 13, "ui"}, {"Small", 11, "ui"}, {"Heading", 18, "ui-bold"},
                       {"Monospace", 12, "mono"}};
  theme.item_spacing = {6, 4};
  theme.button_padding = {6, 3};
  theme.interact_height = 22;
}

}  // namespace theme
}  // namespace tabryn::ui
