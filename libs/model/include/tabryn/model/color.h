// Colours (automatic, explicit RGB or a theme slot with a tint), the document theme and the tint
// arithmetic that turns a theme colour into RGB.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tabryn {

struct Theme;

// Three 8-bit channels.
struct Rgb8 {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  bool operator==(const Rgb8&) const = default;
};

// A colour: Auto, Rgb (0xRRGGBB, top byte zero) or Theme (slot 0-11 and a tint in thousandths).
struct Color {
  enum class Kind : uint8_t { Auto, Rgb, Theme };

  Kind kind = Kind::Auto;
  uint8_t theme_index = 0;  // Theme only
  int16_t tint = 0;         // Theme only, -1000..1000
  uint32_t rgb = 0;         // Rgb only

  static constexpr Color automatic() noexcept { return {}; }
  static constexpr Color from_rgb(uint32_t v) noexcept { return {Kind::Rgb, 0, 0, v & 0xFFFFFFu}; }
  static constexpr Color from_theme(uint8_t index, int16_t tint) noexcept {
    return {Kind::Theme, index, tint, 0};
  }

  bool is_auto() const noexcept { return kind == Kind::Auto; }

  // Auto gives nothing; Rgb splits its value into channels; Theme takes the theme's slot (black for
  // a slot above 11) and applies tint / 1000 with theme::apply_tint.
  std::optional<Rgb8> resolve(const Theme& theme) const;

  // Equal variants with equal payloads; the unused payload fields do not take part.
  bool operator==(const Color& o) const noexcept {
    if (kind != o.kind) return false;
    switch (kind) {
      case Kind::Auto: return true;
      case Kind::Rgb: return rgb == o.rgb;
      case Kind::Theme: return theme_index == o.theme_index && tint == o.tint;
    }
    return false;
  }
};

// The document theme. Slots: 0 lt1, 1 dk1, 2 lt2, 3 dk2, 4-9 accent1-6, 10 hlink, 11 folHlink.
struct Theme {
  std::string name;
  std::array<uint32_t, 12> colors{};
  std::string major_font;
  std::string minor_font;

  // "Weft" with the default palette and Calibri for both fonts.
  static Theme make_default();
  bool operator==(const Theme&) const = default;
};

namespace theme {
// Lightens (tint > 0) or darkens (tint < 0) a colour in HSL space; tint 0 returns it unchanged.
// Callers pass tints from -1.0 to 1.0; the result is clamped to valid channels whatever the tint.
Rgb8 apply_tint(Rgb8 rgb, double tint);
}  // namespace theme

// Reads "#RRGGBB", "RRGGBB" or "AARRGGBB" (alpha dropped), trimmed, any number of leading '#'.
// A leading '+' is accepted as a sign. Anything else gives nothing.
std::optional<Color> parse_hex_color(std::string_view text);

}  // namespace tabryn
