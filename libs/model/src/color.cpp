// Colour resolution, theme tints and hexadecimal colour text.
#include "tabryn/model/color.h"

#include <algorithm>
#include <cmath>

#include "tabryn/core/text.h"

namespace tabryn {

namespace {

// Unpacks 0xRRGGBB: bits 16-23 are red, 8-15 green, 0-7 blue, and any higher byte is ignored, so
// 0x123456 gives 0x12, 0x34, 0x56.
Rgb8 split(uint32_t v) {
  return {uint8_t((v >> 16) & 0xFF), uint8_t((v >> 8) & 0xFF), uint8_t(v & 0xFF)};
}

// Rounds halves away from zero and clamps to a channel.
uint8_t to_channel(double unit) {
  // For example, 0.5 * 255 = 127.5 rounds to 128.
  double v = std::round(unit * 255.0);
  if (!(v >= 0.0)) return 0;  // also NaN
  if (v > 255.0) return 255;
  return uint8_t(v);
}

// HSL-to-RGB helper: x is the hue shifted by a third, wrapped once into [0, 1], and then mapped
// piecewise linearly between p and q.
double hue_to_channel(double p, double q, double x) {
  if (x < 0.0) x += 1.0;
  if (x > 1.0) x -= 1.0;
  if (x < 1.0 / 6.0) return p + (q - p) * 6.0 * x;
  if (x < 1.0 / 2.0) return q;
  if (x < 2.0 / 3.0) return p + (q - p) * (2.0 / 3.0 - x) * 6.0;
  return p;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<Rgb8> Color::resolve(const Theme& t) const {
  switch (kind) {
    case Kind::Auto: return std::nullopt;
    case Kind::Rgb: return split(rgb);
    case Kind::Theme: {
      // An index past the theme's colours gives a value-initialised Rgb8; tint is stored in
      // thousandths, so 500 applies 0.5.
      Rgb8 base = theme_index < t.colors.size() ? split(t.colors[theme_index]) : Rgb8{};
      return theme::apply_tint(base, double(tint) / 1000.0);
    }
  }
  // Reached only when kind holds a value outside the listed enumerators.
  return std::nullopt;
}

Theme Theme::make_default() {
  Theme t;
  t.name = "Weft";
  t.colors = {0xFFFFFF, 0x000000, 0xE8E8E8, 0x0E2841, 0x156082, 0xE97132,
              0x196B24, 0x0F9ED5, 0xA02B93, 0x4EA72E, 0x467886, 0x96607D};
  t.major_font = "Calibri";
  t.minor_font = "Calibri";
  return t;
}

Rgb8 theme::apply_tint(Rgb8 rgb, double tint) {
  if (tint == 0.0) return rgb;
  double r = rgb.r / 255.0, g = rgb.g / 255.0, b = rgb.b / 255.0;
  double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  double l = (mx + mn) / 2.0;
  double s = 0.0, h = 0.0;
  if (mx != mn) {
    double d = mx - mn;
    s = l > 0.5 ? d / (2.0 - mx - mn) : d / (mx + mn);
    if (mx == r) {
      // Adding 6 keeps the hue non-negative when red is largest and blue exceeds green.
      h = (g - b) / d + (g < b ? 6.0 : 0.0);
    } else if (mx == g) {
      h = (b - r) / d + 2.0;
    } else {
      h = (r - g) / d + 4.0;
    }
    h /= 6.0;
  }
  // A negative tint scales lightness towards 0 and a positive one moves it towards 1: with l =
  // 0.4, a tint of 0.5 gives 0.7 and a tint of -0.5 gives 0.2.
  double l2 = tint < 0.0 ? l * (1.0 + tint) : l * (1.0 - tint) + tint;
  l2 = std::clamp(l2, 0.0, 1.0);
  // A grey has no hue, so only its shade changes.
  if (s == 0.0) {
    uint8_t v = to_channel(l2);
    return {v, v, v};
  }
  double q = l2 < 0.5 ? l2 * (1.0 + s) : l2 + s - l2 * s;
  double p = 2.0 * l2 - q;
  return {to_channel(hue_to_channel(p, q, h + 1.0 / 3.0)), to_channel(hue_to_channel(p, q, h)),
          to_channel(hue_to_channel(p, q, h - 1.0 / 3.0))};
}

std::optional<Color> parse_hex_color(std::string_view text) {
  std::string_view s = core::trim_white_space(text);
  while (!s.empty() && s.front() == '#') s.remove_prefix(1);
  if (s.size() == 8) {
    // With eight digits, the first two are dropped and the last six are read as RGB.
    s.remove_prefix(2);
  } else if (s.size() != 6) {
    return std::nullopt;
  }
  if (s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  uint32_t v = 0;
  for (char c : s) {
    int d = hex_digit(c);
    if (d < 0) return std::nullopt;
    // Digits accumulate most significant first, so "FF8000" gives 0xFF8000.
    v = v * 16 + uint32_t(d);
  }
  return Color::from_rgb(v);
}

}  // namespace tabryn
