// The styles part reader. Every referenced font, fill, border and number format of a cell format
// applies (the apply flags are not read), and a cell format does not inherit from its named style.
#include "tabryn/xlsx/styles_read.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "tabryn/core/text.h"
#include "tabryn/xlsx/feature_bags_read.h"
#include "tabryn/xlsx/shared_lookups.h"

namespace tabryn::xlsx {

namespace {

// The 64 colours looked up by an "indexed" colour when the styles part gives no indexedColors
// list. An index past the end reads as automatic.
constexpr std::array<uint32_t, 64> kDefaultPalette = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,
};

// Caps on indent, font size and theme colour index applied while reading.
constexpr uint8_t kMaxIndent = 250;
constexpr double kMinFontSize = 1.0;
constexpr double kMaxFontSize = 409.0;
constexpr uint32_t kMaxThemeIndex = 11;

// Maps patternType names to fill patterns. The file's gray names differ from the enum names, and
// "none" is later turned into an empty fill.
struct PatternName {
  std::string_view name;
  PatternType type;
};
constexpr std::array<PatternName, 19> kPatterns = {{
    {"none", PatternType::None},
    {"solid", PatternType::Solid},
    {"mediumGray", PatternType::Gray50},
    {"darkGray", PatternType::Gray75},
    {"lightGray", PatternType::Gray25},
    {"gray125", PatternType::Gray125},
    {"gray0625", PatternType::Gray0625},
    {"darkHorizontal", PatternType::DarkHorizontal},
    {"darkVertical", PatternType::DarkVertical},
    {"darkDown", PatternType::DarkDown},
    {"darkUp", PatternType::DarkUp},
    {"darkGrid", PatternType::DarkGrid},
    {"darkTrellis", PatternType::DarkTrellis},
    {"lightHorizontal", PatternType::LightHorizontal},
    {"lightVertical", PatternType::LightVertical},
    {"lightDown", PatternType::LightDown},
    {"lightUp", PatternType::LightUp},
    {"lightGrid", PatternType::LightGrid},
    {"lightTrellis", PatternType::LightTrellis},
}};

// Maps border style names to styles. "none" is not listed, so it reads as no line.
struct BorderName {
  std::string_view name;
  BorderStyle style;
};
constexpr std::array<BorderName, 13> kBorderStyles = {{
    {"thin", BorderStyle::Thin},
    {"medium", BorderStyle::Medium},
    {"thick", BorderStyle::Thick},
    {"dashed", BorderStyle::Dashed},
    {"dotted", BorderStyle::Dotted},
    {"double", BorderStyle::Double},
    {"hair", BorderStyle::Hair},
    {"mediumDashed", BorderStyle::MediumDashed},
    {"dashDot", BorderStyle::DashDot},
    {"mediumDashDot", BorderStyle::MediumDashDot},
    {"dashDotDot", BorderStyle::DashDotDot},
    {"mediumDashDotDot", BorderStyle::MediumDashDotDot},
    {"slantDashDot", BorderStyle::SlantDashDot},
}};

// Returns the value of one hex digit in either case, or -1 for any other character.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A present flag element (`<b/>`) is on unless its `val` reads as false.
bool flag_element(const XmlElement& font, std::string_view name) {
  const XmlElement* e = font.child(name);
  // An absent element means off.
  return e != nullptr && e->attr_bool("val").value_or(true);
}

// Applies `read` to each child named `name` of the first `section` child of `parent`.
template <class F>
void for_each_in(const XmlElement& parent, std::string_view section, std::string_view name, F&& read) {
  // Only the first section child is visited. A missing section means read is never called.
  const XmlElement* s = parent.child(section);
  if (s == nullptr) return;
  for (const XmlElement& c : s->children) {
    if (c.name == name) read(c);
  }
}

}  // namespace

std::vector<uint32_t> default_indexed_palette() { return {kDefaultPalette.begin(), kDefaultPalette.end()}; }

// Sources are tried in a fixed order: auto, rgb, theme, indexed. An rgb that is present but
// malformed returns automatic without trying theme or indexed.
Color read_color(const XmlElement& element, std::span<const uint32_t> palette) {
  if (element.attr_bool("auto").value_or(false)) return Color::automatic();
  if (const auto rgb = element.attr("rgb")) {
    std::string_view s = core::trim_white_space(*rgb);
    while (!s.empty() && s.front() == '#') s.remove_prefix(1);
    if (s.size() == 8) s.remove_prefix(2);
    if (s.size() != 6) return Color::automatic();
    uint32_t v = 0;
    for (char c : s) {
      const int d = hex_digit(c);
      if (d < 0) return Color::automatic();
      v = (v << 4) | uint32_t(d);
    }
    return Color::from_rgb(v);
  }
  if (const auto theme = element.attr_u32("theme")) {
    if (*theme > kMaxThemeIndex) return Color::automatic();
    int16_t tint = 0;
    if (const auto t = element.attr_f64("tint")) {
      // The tint is stored in thousandths and clamped. For example, -0.25 gives -250 and 1.7 gives
      // 1000.
      tint = static_cast<int16_t>(std::clamp(std::round(*t * 1000.0), -1000.0, 1000.0));
    }
    return Color::from_theme(static_cast<uint8_t>(*theme), tint);
  }
  if (const auto indexed = element.attr_u32("indexed")) {
    // The index is checked against the palette passed in, which may be the file's own list or the
    // defaults.
    if (*indexed < palette.size()) return Color::from_rgb(palette[*indexed]);
    return Color::automatic();
  }
  return Color::automatic();
}

// A custom format with the same id as a built-in wins. An id that is neither custom nor built in
// gives "General".
std::string resolve_num_fmt(uint32_t id, const NumFmtMap& num_fmts) {
  if (const auto it = num_fmts.find(id); it != num_fmts.end()) return it->second;
  if (const auto code = builtin_number_format(id)) return std::string(*code);
  return "General";
}

Font read_font(const XmlElement& element, std::span<const uint32_t> palette) {
  // Fields missing from the element keep the default font's values.
  Font f = Font::make_default();
  const XmlElement* name = element.child("name");
  // rFont is the name element used in rich-text runs.
  if (name == nullptr) name = element.child("rFont");
  if (name != nullptr) {
    if (const auto v = name->attr("val")) f.name = std::string(*v);
  }
  if (const XmlElement* sz = element.child("sz")) {
    if (const auto v = sz->attr_f64("val")) {
      // The size is clamped to [1, 409] points. For example, 0.5 gives 1.
      f.size = static_cast<float>(std::clamp(*v, kMinFontSize, kMaxFontSize));
    }
  }
  f.bold = flag_element(element, "b");
  f.italic = flag_element(element, "i");
  f.strike = flag_element(element, "strike");
  // A u element with no val, or with any unlisted val, means single underline.
  if (const XmlElement* u = element.child("u")) {
    const auto v = u->attr("val");
    if (v && *v == "none") {
      f.underline = Underline::None;
    } else if (v && *v == "double") {
      f.underline = Underline::Double;
    } else if (v && *v == "singleAccounting") {
      f.underline = Underline::SingleAccounting;
    } else if (v && *v == "doubleAccounting") {
      f.underline = Underline::DoubleAccounting;
    } else {
      f.underline = Underline::Single;
    }
  }
  if (const XmlElement* va = element.child("vertAlign")) {
    const auto v = va->attr("val");
    // Any other vertAlign value keeps the default.
    if (v && *v == "superscript") f.vert = VertAlign::Superscript;
    if (v && *v == "subscript") f.vert = VertAlign::Subscript;
  }
  if (const XmlElement* c = element.child("color")) {
    f.color = read_color(*c, palette);
    // Theme text colour 1 without a tint is how files spell the automatic font colour.
    if (f.color == Color::from_theme(1, 0)) f.color = Color::automatic();
  }
  return f;
}

// Non-differential fills need an explicit patternType, and an unknown or "none" pattern gives an
// empty fill. For a differential fill, "solid" or a missing type with any colour becomes a solid
// fill that prefers bgColor and falls back to fgColor. For example, a dxf with only bgColor set
// gives a solid fill of that colour.
Fill read_fill(const XmlElement& element, std::span<const uint32_t> palette, bool differential) {
  if (const XmlElement* p = element.child("patternFill")) {
    Color fg, bg;
    if (const XmlElement* c = p->child("fgColor")) fg = read_color(*c, palette);
    if (const XmlElement* c = p->child("bgColor")) bg = read_color(*c, palette);
    const auto type = p->attr("patternType");
    if (differential) {
      if ((type && *type == "solid") || (!type && (!fg.is_auto() || !bg.is_auto()))) {
        return Fill{PatternType::Solid, bg.is_auto() ? fg : bg, Color::automatic()};
      }
      if (!type) return Fill{};
    }
    if (!type) return Fill{};
    for (const auto& [name, pattern] : kPatterns) {
      if (name == *type) return pattern == PatternType::None ? Fill{} : Fill{pattern, fg, bg};
    }
    return Fill{};
  }
  if (const XmlElement* g = element.child("gradientFill")) {
    // Only the first stop's colour is kept, as a solid fill.
    if (const XmlElement* stop = g->child("stop")) {
      if (const XmlElement* c = stop->child("color")) {
        return Fill{PatternType::Solid, read_color(*c, palette), Color::automatic()};
      }
    }
  }
  return Fill{};
}

BorderLine read_border_line(const XmlElement* element, std::span<const uint32_t> palette) {
  // A missing element, missing style or unknown style name gives an empty line. A known style with
  // no colour gets automatic.
  if (element == nullptr) return {};
  const auto style = element->attr("style");
  if (!style) return {};
  for (const auto& [name, s] : kBorderStyles) {
    if (name != *style) continue;
    BorderLine line{s, Color::automatic()};
    if (const XmlElement* c = element->child("color")) line.color = read_color(*c, palette);
    return line;
  }
  return {};
}

Borders read_border(const XmlElement& element, std::span<const uint32_t> palette) {
  // The start/end names are accepted as fallbacks for left/right.
  auto either = [&](std::string_view a, std::string_view b) {
    const XmlElement* e = element.child(a);
    return e != nullptr ? e : element.child(b);
  };
  Borders b;
  b.left = read_border_line(either("left", "start"), palette);
  b.right = read_border_line(either("right", "end"), palette);
  b.top = read_border_line(element.child("top"), palette);
  b.bottom = read_border_line(element.child("bottom"), palette);
  // The single diagonal line is copied to each direction whose flag is set. With neither flag set,
  // the diagonal is read but not used.
  const BorderLine diagonal = read_border_line(element.child("diagonal"), palette);
  if (element.attr_bool("diagonalDown").value_or(false)) b.diag_down = diagonal;
  if (element.attr_bool("diagonalUp").value_or(false)) b.diag_up = diagonal;
  return b;
}

Alignment read_alignment(const XmlElement& element) {
  // Unknown alignment names keep the default.
  Alignment a;
  if (const auto h = element.attr("horizontal")) {
    if (*h == "left") a.h = HAlign::Left;
    else if (*h == "center") a.h = HAlign::Center;
    else if (*h == "right") a.h = HAlign::Right;
    else if (*h == "fill") a.h = HAlign::Fill;
    else if (*h == "justify") a.h = HAlign::Justify;
    else if (*h == "centerContinuous") a.h = HAlign::CenterAcross;
    else if (*h == "distributed") a.h = HAlign::Distributed;
  }
  if (const auto v = element.attr("vertical")) {
    if (*v == "top") a.v = VAlign::Top;
    else if (*v == "center") a.v = VAlign::Center;
    else if (*v == "justify") a.v = VAlign::Justify;
    else if (*v == "distributed") a.v = VAlign::Distributed;
  }
  a.wrap = element.attr_bool("wrapText").value_or(false);
  a.shrink = element.attr_bool("shrinkToFit").value_or(false);
  if (const auto i = element.attr_u32("indent")) a.indent = static_cast<uint8_t>(std::min<uint32_t>(*i, kMaxIndent));
  // 0 to 90 are kept, and 91 to 180 map to 90 - r (for example, 135 gives -45). 255 is kept. Any
  // other value leaves the default rotation.
  if (const auto r = element.attr_i64("textRotation")) {
    if (*r >= 0 && *r <= 90) a.rotation = static_cast<int16_t>(*r);
    else if (*r >= 91 && *r <= 180) a.rotation = static_cast<int16_t>(90 - *r);
    else if (*r == 255) a.rotation = 255;
  }
  return a;
}

Style read_xf(const XmlElement& element, std::span<const Font> fonts, std::span<const Fill> fills,
              std::span<const Borders> borders, const NumFmtMap& num_fmts, const std::vector<bool>& checkbox_flags) {
  Style s = Style::make_default();
  const auto font_id = element.attr_u32("fontId");
  if (font_id && *font_id < fonts.size()) {
    s.font = fonts[*font_id];
  } else if (!fonts.empty()) {
    s.font = fonts[0];
  }
  if (const auto id = element.attr_u32("fillId"); id && *id < fills.size()) s.fill = fills[*id];
  if (const auto id = element.attr_u32("borderId"); id && *id < borders.size()) s.borders = borders[*id];
  // A missing numFmtId means 0. A code resolving to "General" leaves num_fmt at its default.
  const uint32_t fmt_id = element.attr_u32("numFmtId").value_or(0);
  if (std::string code = resolve_num_fmt(fmt_id, num_fmts); code != "General") {
    s.num_fmt = std::make_shared<const std::string>(std::move(code));
  }
  // The checkbox marker replaces any number format read above.
  if (xf_has_checkbox(element, checkbox_flags)) s.num_fmt = std::make_shared<const std::string>("checkbox");
  if (const XmlElement* a = element.child("alignment")) s.align = read_alignment(*a);
  if (const XmlElement* p = element.child("protection")) {
    // Once a protection element exists, locked defaults to true and hidden to false.
    s.protection.locked = p->attr_bool("locked").value_or(true);
    s.protection.hidden = p->attr_bool("hidden").value_or(false);
  }
  return s;
}

// A differential format takes only colour, bold, italic, underline, strike and vertical alignment
// from its font. Font name and size stay at the defaults.
Style read_dxf(const XmlElement& element, std::span<const uint32_t> palette, const NumFmtMap& num_fmts) {
  Style s = Style::make_default();
  if (const XmlElement* f = element.child("font")) {
    const Font read = read_font(*f, palette);
    s.font.color = read.color;
    s.font.bold = read.bold;
    s.font.italic = read.italic;
    s.font.underline = read.underline;
    s.font.strike = read.strike;
    s.font.vert = read.vert;
  }
  if (const XmlElement* n = element.child("numFmt")) {
    // An inline formatCode is preferred over an id. An id is resolved against the custom and
    // built-in formats.
    if (const auto code = n->attr("formatCode")) {
      s.num_fmt = std::make_shared<const std::string>(*code);
    } else if (const auto id = n->attr_u32("numFmtId")) {
      s.num_fmt = std::make_shared<const std::string>(resolve_num_fmt(*id, num_fmts));
    }
  }
  // The differential fill rules apply here, so a dxf fill without patternType can still be solid.
  if (const XmlElement* f = element.child("fill")) s.fill = read_fill(*f, palette, true);
  if (const XmlElement* b = element.child("border")) s.borders = read_border(*b, palette);
  if (const XmlElement* a = element.child("alignment")) s.align = read_alignment(*a);
  if (const XmlElement* p = element.child("protection")) {
    s.protection.locked = p->attr_bool("locked").value_or(true);
    s.protection.hidden = p->attr_bool("hidden").value_or(false);
  }
  return s;
}

// Order matters. The palette is settled first because fonts, fills, borders and dxfs are read
// against out.palette. Number formats, fonts, fills and borders must all be read before any xf
// refers to them by index.
ReadStyles read_styles(const XmlElement& style_sheet, const std::vector<bool>& checkbox_flags) {
  ReadStyles out;
  const std::vector<uint32_t> defaults = default_indexed_palette();
  out.palette = defaults;
  if (const XmlElement* colors = style_sheet.child("colors")) {
    std::vector<uint32_t> palette;
    // Each indexedColors entry is read against the defaults, and a non-rgb entry becomes 0. An
    // empty list keeps the default palette.
    for_each_in(*colors, "indexedColors", "rgbColor", [&](const XmlElement& c) {
      const Color color = read_color(c, defaults);
      palette.push_back(color.kind == Color::Kind::Rgb ? color.rgb : 0);
    });
    if (!palette.empty()) out.palette = std::move(palette);
  }
  for_each_in(style_sheet, "numFmts", "numFmt", [&](const XmlElement& n) {
    const auto id = n.attr_u32("numFmtId");
    const auto code = n.attr("formatCode");
    // An entry missing its id or code is skipped, and a repeated id keeps the last code.
    if (id && code) out.num_fmts[*id] = std::string(*code);
  });
  std::vector<Font> fonts;
  std::vector<Fill> fills;
  std::vector<Borders> borders;
  for_each_in(style_sheet, "fonts", "font", [&](const XmlElement& e) { fonts.push_back(read_font(e, out.palette)); });
  for_each_in(style_sheet, "fills", "fill", [&](const XmlElement& e) { fills.push_back(read_fill(e, out.palette, false)); });
  for_each_in(style_sheet, "borders", "border",
              [&](const XmlElement& e) { borders.push_back(read_border(e, out.palette)); });
  for_each_in(style_sheet, "cellXfs", "xf", [&](const XmlElement& e) {
    out.cell_xfs.push_back(read_xf(e, fonts, fills, borders, out.num_fmts, checkbox_flags));
  });
  std::vector<Style> style_xfs;
  for_each_in(style_sheet, "cellStyleXfs", "xf",
              [&](const XmlElement& e) { style_xfs.push_back(read_xf(e, fonts, fills, borders, out.num_fmts, std::vector<bool>{})); });
  for_each_in(style_sheet, "cellStyles", "cellStyle", [&](const XmlElement& e) {
    const auto name = e.attr("name");
    const auto xf = e.attr_u32("xfId");
    // The "Normal" style and styles with a missing or out-of-range xfId are skipped.
    if (!name || !xf || *xf >= style_xfs.size() || *name == "Normal") return;
    out.cell_styles.emplace_back(std::string(*name), style_xfs[*xf]);
  });
  for_each_in(style_sheet, "dxfs", "dxf", [&](const XmlElement& e) { out.dxfs.push_back(read_dxf(e, out.palette, out.num_fmts)); });
  return out;
}

}  // namespace tabryn::xlsx
