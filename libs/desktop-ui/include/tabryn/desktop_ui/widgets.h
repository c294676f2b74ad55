// The shared buttons and fields of the window: ribbon buttons, icon buttons, the split button of
// the colour groups, the colour palette of the colour menus and the text field that commits only
// when its edit ends. Each is called once a frame, allocates its own rectangle and paints itself.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "tabryn/desktop_ui/tk_ui.h"

namespace tabryn::ui::widgets {

inline constexpr float kLargeButtonHeight = 72;
inline constexpr float kLargeButtonMinWidth = 44;
inline constexpr float kSmallButtonHeight = 23;

tk::Response ribbon_large_button(tk::Ui& ui, uint8_t icon, std::string_view label, std::string_view tooltip,
                                 bool has_menu);
tk::Response ribbon_small_button(tk::Ui& ui, uint8_t icon, std::string_view label, std::string_view tooltip,
                                 bool has_menu);
tk::Response icon_label_button(tk::Ui& ui, uint8_t icon, tk::Color icon_color, std::string_view tooltip, float width,
                               float height);
tk::Response ribbon_icon_button(tk::Ui& ui, uint8_t icon, bool selected, std::string_view tooltip);
// Whether the main part was clicked, and the arrow part's response (the caller anchors its menu there).
std::pair<bool, tk::Response> split_button(tk::Ui& ui, uint8_t icon, std::optional<tk::Color> colour_bar,
                                           std::string_view tooltip);

// The palette cursor kept between frames: row 0..6 (6 the standard colours), column 0..9.
struct PaletteCursor {
  uint8_t row = 0, column = 0;
  bool operator==(const PaletteCursor&) const = default;
};
// "none", a "#RRGGBB" text, or nothing this frame. `theme_colours` are 0xRRGGBB.
std::optional<std::string> color_palette_menu(tk::Ui& ui, const std::array<uint32_t, 12>& theme_colours,
                                              std::string_view none_label);

// A link: `text` in the hyperlink colour, underlined while hovered; a click asks the toolkit to open
// `url` (the host takes the request out of Context::opened_urls and checks the address).
tk::Response hyperlink(tk::Ui& ui, std::string_view text, std::string_view url, float size = 13);

// The committed text, once, in the frame in which an edit ends; Escape abandons the edit.
std::optional<std::string> draft_text_field(tk::Ui& ui, tk::Id id, const std::string& current,
                                            std::optional<float> width = std::nullopt);

}  // namespace tabryn::ui::widgets
