// The named colours of the program's own chrome in the light and the dark appearance, and the
// toolkit visuals installed beside them. Painters take every chrome colour from the palette;
// none hard-codes a light or a dark value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tabryn/desktop_ui/tk.h"

namespace tabryn::ui {

enum class ThemePreference : uint8_t { Light, Dark, System };

// The toolkit's widget styling of one appearance: only the items the program sets.
struct Visuals {
  bool dark = false;
  tk::Color selection_bg, selection_stroke, hyperlink, extreme_bg, text, button_text, button_bg;
  tk::Color button_outline, hovered_bg, pressed_bg, window_fill, panel_fill, popup_shadow;
  float window_rounding = 0, menu_rounding = 0, outline_width = 1;
  float shadow_offset_y = 0, shadow_blur = 0;
};

struct TextStyle {
  std::string name;
  float size = 13;
  std::string family;
};

// The appearance state of the toolkit: both visuals, which one applies, text styles and spacing.
struct ThemeState {
  Visuals light, dark;
  ThemePreference preference = ThemePreference::System;
  ThemePreference fallback = ThemePreference::Light;
  std::optional<bool> system_dark;  // the desktop's setting when known
  std::vector<TextStyle> text_styles;
  tk::Vec2 item_spacing{8, 4}, button_padding{4, 1};
  float interact_height = 18;

  // True when the dark visuals are the ones in use.
  bool using_dark() const;
};

struct Palette {
  tk::Color chrome, pane, border, text, text_muted, text_faint, accent, accent_strong, accent_soft, hover,
      pressed, divider, sheet, desk, gridline, header, header_text, header_line, header_hit, header_hit_text,
      header_full, selection_fill, selection_border, badge, card_border, tab_strip, tab_active, status_bar,
      shadow, danger, warning_bg, warning_edge, info_bg, info_edge;
  bool dark = false;

  static const Palette& of(bool dark);
  // The palette of the appearance the toolkit uses now; copies constants only.
  static const Palette& current(const ThemeState& theme) { return of(theme.using_dark()); }
};

namespace theme {

// Installs the light and the dark visuals with the text styles and spacing, and selects the
// appearance given by `dark`.
void install_visuals(ThemeState& theme, bool dark);

}  // namespace theme
}  // namespace tabryn::ui
