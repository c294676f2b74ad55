// The theme part. Theme colours are referred to by index elsewhere in the model, so the mapping of
// the scheme's slot names to those indexes is the heart of it.
#include "tabryn/xlsx/theme_part.h"

#include <array>
#include <charconv>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "tabryn/core/text.h"
#include "tabryn/xlsx/xml_tree.h"
#include "tabryn/xlsx/xml_write.h"

namespace tabryn::theme {

namespace {

// Writes a theme part from a Theme and reads one back into a Theme. Both directions walk kSlots,
// which ties each colour scheme slot name to an index in theme.colors, so a colour read from a
// slot is written back to that slot. write emits a fixed format scheme and empty ea and cs
// typefaces. read starts from the default theme and overwrites only what it finds.
struct Slot {
  std::string_view name;
  // Position in theme.colors; each light and dark pair is swapped relative to the slot order, so
  // dk1 is stored at 1 and lt1 at 0.
  size_t index;
};

// The order slots are written and read in.
constexpr std::array<Slot, 12> kSlots = {{{"dk1", 1},
                                          {"lt1", 0},
                                          {"dk2", 3},
                                          {"lt2", 2},
                                          {"accent1", 4},
                                          {"accent2", 5},
                                          {"accent3", 6},
                                          {"accent4", 7},
                                          {"accent5", 8},
                                          {"accent6", 9},
                                          {"hlink", 10},
                                          {"folHlink", 11}}};

// Written verbatim into every theme; read does not look at the format scheme.
constexpr std::string_view kFormatScheme =
    "<a:fmtScheme name=\"Weft\"><a:fillStyleLst>"
    "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
    "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
    "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
    "</a:fillStyleLst><a:lnStyleLst>"
    "<a:ln w=\"6350\" cap=\"flat\" cmpd=\"sng\" algn=\"ctr\"><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
    "<a:prstDash val=\"solid\"/></a:ln>"
    "<a:ln w=\"12700\" cap=\"flat\" cmpd=\"sng\" algn=\"ctr\"><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
    "<a:prstDash val=\"solid\"/></a:ln>"
    "<a:ln w=\"19050\" cap=\"flat\" cmpd=\"sng\" algn=\"ctr\"><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
    "<a:prstDash val=\"solid\"/></a:ln>"
    "</a:lnStyleLst><a:effectStyleLst>"
    "<a:effectStyle><a:effectLst/></a:effectStyle>"
    "<a:effectStyle><a:effectLst/></a:effectStyle>"
    "<a:effectStyle><a:effectLst/></a:effectStyle>"
    "</a:effectStyleLst><a:bgFillStyleLst>"
    "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
    "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
    "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
    "</a:bgFillStyleLst></a:fmtScheme>";

// A hexadecimal colour value: trimmed, an optional "+", digits in either case, 32 bits at most;
// the low 24 bits are the colour.
std::optional<uint32_t> parse_hex(std::string_view text) {
  // Trimming and stripping the plus sign are needed because from_chars neither skips whitespace
  // nor accepts a sign. A partly parsed string, or a value over 32 bits, yields nothing. For
  // example, " FF336699 " gives 0x336699.
  text = core::trim_white_space(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint32_t v = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 16);
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return v & 0xFFFFFFu;
}

// srgbClr wins whenever it has a val, even one that fails to parse. Otherwise a sysClr's lastClr
// is used if it parses, then the window and windowText names; failing all of these, nothing is
// returned and the slot keeps its default.
std::optional<uint32_t> slot_color(const XmlElement& slot) {
  if (const XmlElement* srgb = slot.child("srgbClr"); srgb && srgb->attr("val")) return parse_hex(*srgb->attr("val"));
  const XmlElement* sys = slot.child("sysClr");
  if (!sys) return std::nullopt;
  if (auto last = sys->attr("lastClr")) {
    if (auto v = parse_hex(*last)) return v;
  }
  auto val = sys->attr("val");
  if (val == "window") return 0xFFFFFFu;
  if (val == "windowText") return 0x000000u;
  return std::nullopt;
}

// A missing or empty typeface counts as absent, so read keeps the default font.
std::optional<std::string> latin_typeface(const XmlElement* font) {
  if (!font) return std::nullopt;
  const XmlElement* latin = font->child("latin");
  if (!latin) return std::nullopt;
  auto face = latin->attr("typeface");
  if (!face || face->empty()) return std::nullopt;
  return std::string(*face);
}

}  // namespace

std::string write(const Theme& theme) {
  // An empty theme name is written as Weft; the same name labels the theme, the colour scheme and
  // the font scheme.
  const std::string name = xml::escape_attr(theme.name.empty() ? std::string_view("Weft") : theme.name);
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
  out += fmt::format(
      "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" name=\"{0}\"><a:themeElements>"
      "<a:clrScheme name=\"{0}\">",
      name);
  for (const Slot& s : kSlots) {
    // Each colour is written as six uppercase hex digits of its low 24 bits.
    out += fmt::format("<a:{0}><a:srgbClr val=\"{1:06X}\"/></a:{0}>", s.name, theme.colors[s.index] & 0xFFFFFFu);
  }
  out += fmt::format(
      "</a:clrScheme><a:fontScheme name=\"{}\"><a:majorFont><a:latin typeface=\"{}\"/><a:ea typeface=\"\"/>"
      "<a:cs typeface=\"\"/></a:majorFont><a:minorFont><a:latin typeface=\"{}\"/><a:ea typeface=\"\"/>"
      "<a:cs typeface=\"\"/></a:minorFont></a:fontScheme>",
      name, xml::escape_attr(theme.major_font), xml::escape_attr(theme.minor_font));
  out += kFormatScheme;
  out += "</a:themeElements><a:objectDefaults/><a:extraClrSchemeLst/></a:theme>";
  return out;
}

// Without themeElements only the name can change; missing slots or fonts keep their defaults.
Theme read(const XmlElement& root) {
  Theme theme = Theme::make_default();
  if (auto name = root.attr("name")) theme.name = std::string(*name);
  const XmlElement* elements = root.child("themeElements");
  if (!elements) return theme;
  if (const XmlElement* scheme = elements->child("clrScheme")) {
    for (const Slot& s : kSlots) {
      const XmlElement* slot = scheme->child(s.name);
      if (!slot) continue;
      if (auto c = slot_color(*slot)) theme.colors[s.index] = *c;
    }
  }
  if (const XmlElement* fonts = elements->child("fontScheme")) {
    if (auto f = latin_typeface(fonts->child("majorFont"))) theme.major_font = std::move(*f);
    if (auto f = latin_typeface(fonts->child("minorFont"))) theme.minor_font = std::move(*f);
  }
  return theme;
}

}  // namespace tabryn::theme
