// The styles part: fonts, fills, borders and number formats each written once, the cell formats in
// style-table order (so a cell's style index is its format's position), the named cell styles and
// the differential formats that the sheets collected.
#include "tabryn/xlsx/styles_writer.h"

#include <cstring>

#include <fmt/format.h>

#include "tabryn/model/workbook.h"
#include "tabryn/xlsx/builtin_num_fmts.h"
#include "tabryn/xlsx/xml_write.h"

namespace tabryn::xlsx {

namespace {

// Builds the styles part from the workbook's style table, its named cell styles and the
// differential formats handed in by the sheets. Fonts, fills and borders go through InternList
// tables and number formats go through NumFmtTable, so each distinct value gets one index that
// every xf and dxf refers to. write_styles fills all these tables while it renders the cellXfs,
// cellStyleXfs and dxf text into side strings. Only then does it assemble the document, because
// the shared lists come first in the output but are not complete until every style has been seen.
// It returns the XML together with the ids given to custom number format codes.
constexpr uint32_t kFirstCustomNumFmtId = 164;
// A style whose number format text equals this is written with format id 0 and an extLst child
// instead of a number format.
constexpr std::string_view kCheckboxFormat = "checkbox";

// Folds v into the running hash h; every hash functor below chains it, so the order in which
// fields are mixed changes the result.
size_t mix(size_t h, size_t v) { return h ^ (v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2)); }

// Each kind starts from its own seed (1, 2, 3), so an RGB colour and a theme colour with equal
// numbers still hash apart; the tint is reduced to its low 16 bits.
size_t hash_color(const Color& c) {
  switch (c.kind) {
    case Color::Kind::Auto: return 1;
    case Color::Kind::Rgb: return mix(2, c.rgb);
    case Color::Kind::Theme: return mix(mix(3, c.theme_index), size_t(uint16_t(c.tint)));
  }
  return 0;
}

// Hashes a font by name, the bit pattern of its size, its packed flags and its colour; equal fonts
// must give equal hashes, and the unordered_map settles collisions with operator==.
struct FontHash {
  size_t operator()(const Font& f) const noexcept {
    uint32_t size_bits = 0;
    // memcpy reads the size's representation without an aliasing cast; exactly sizeof(uint32_t)
    // bytes are copied.
    std::memcpy(&size_bits, &f.size, sizeof size_bits);
    size_t h = std::hash<std::string>{}(f.name);
    h = mix(h, size_bits);
    // Bold, italic and strike take bits 0 to 2, underline is shifted to bit 3 and vert to bit 6.
    h = mix(h, size_t(f.bold) | size_t(f.italic) << 1 | size_t(f.strike) << 2 | size_t(f.underline) << 3 |
                   size_t(f.vert) << 6);
    return mix(h, hash_color(f.color));
  }
};

struct FillHash {
  size_t operator()(const Fill& f) const noexcept {
    return mix(mix(size_t(f.pattern), hash_color(f.fg)), hash_color(f.bg));
  }
};

size_t hash_line(const BorderLine& l) { return mix(size_t(l.style), hash_color(l.color)); }

struct BordersHash {
  size_t operator()(const Borders& b) const noexcept {
    size_t h = 0;
    // The six lines are mixed in a fixed order, so two borders with left and right swapped hash
    // differently.
    for (const BorderLine* l : {&b.left, &b.right, &b.top, &b.bottom, &b.diag_down, &b.diag_up}) h = mix(h, hash_line(*l));
    return h;
  }
};

// A list of distinct values with a hash index over the whole value.
template <class T, class Hash>
struct InternList {
  // Values in first-seen order; a value's position here is the index written into the xf elements.
  std::vector<T> items;
  // Maps each value to its position in items and keeps a second copy of every value as the key.
  std::unordered_map<T, uint32_t, Hash> index;

  // Returns the stored position for a duplicate, else appends; interning A, B, A gives 0, 1, 0 and
  // leaves two items.
  uint32_t intern(const T& v) {
    if (auto it = index.find(v); it != index.end()) return it->second;
    const auto pos = uint32_t(items.size());
    items.push_back(v);
    index.emplace(v, pos);
    return pos;
  }
};

void append_color(std::string& out, std::string_view element, const Color& c) {
  out += '<';
  out += element;
  out += ' ';
  out += color_attrs(c);
  out += "/>";
}

// Gray50, Gray75 and Gray25 are written as mediumGray, darkGray and lightGray; the fallback "none"
// covers values outside the enum.
std::string_view pattern_name(PatternType p) {
  switch (p) {
    case PatternType::None: return "none";
    case PatternType::Solid: return "solid";
    case PatternType::Gray50: return "mediumGray";
    case PatternType::Gray75: return "darkGray";
    case PatternType::Gray25: return "lightGray";
    case PatternType::Gray125: return "gray125";
    case PatternType::Gray0625: return "gray0625";
    case PatternType::DarkHorizontal: return "darkHorizontal";
    case PatternType::DarkVertical: return "darkVertical";
    case PatternType::DarkDown: return "darkDown";
    case PatternType::DarkUp: return "darkUp";
    case PatternType::DarkGrid: return "darkGrid";
    case PatternType::DarkTrellis: return "darkTrellis";
    case PatternType::LightHorizontal: return "lightHorizontal";
    case PatternType::LightVertical: return "lightVertical";
    case PatternType::LightDown: return "lightDown";
    case PatternType::LightUp: return "lightUp";
    case PatternType::LightGrid: return "lightGrid";
    case PatternType::LightTrellis: return "lightTrellis";
  }
  return "none";
}

// None maps to an empty string, but write_border_line never asks for it because it writes None
// lines without a style attribute.
std::string_view border_style_name(BorderStyle s) {
  switch (s) {
    case BorderStyle::None: return "";
    case BorderStyle::Thin: return "thin";
    case BorderStyle::Medium: return "medium";
    case BorderStyle::Thick: return "thick";
    case BorderStyle::Dashed: return "dashed";
    case BorderStyle::Dotted: return "dotted";
    case BorderStyle::Double: return "double";
    case BorderStyle::Hair: return "hair";
    case BorderStyle::MediumDashed: return "mediumDashed";
    case BorderStyle::DashDot: return "dashDot";
    case BorderStyle::MediumDashDot: return "mediumDashDot";
    case BorderStyle::DashDotDot: return "dashDotDot";
    case BorderStyle::MediumDashDotDot: return "mediumDashDotDot";
    case BorderStyle::SlantDashDot: return "slantDashDot";
  }
  return "";
}

// General maps to an empty string; write_alignment only asks for a name when h is not General.
std::string_view halign_name(HAlign h) {
  switch (h) {
    case HAlign::General: return "";
    case HAlign::Left: return "left";
    case HAlign::Center: return "center";
    case HAlign::Right: return "right";
    case HAlign::Fill: return "fill";
    case HAlign::Justify: return "justify";
    case HAlign::CenterAcross: return "centerContinuous";
    case HAlign::Distributed: return "distributed";
  }
  return "";
}

// Bottom is the default and maps to an empty string; write_alignment only asks for a name when v
// is not Bottom.
std::string_view valign_name(VAlign v) {
  switch (v) {
    case VAlign::Top: return "top";
    case VAlign::Center: return "center";
    case VAlign::Bottom: return "";
    case VAlign::Justify: return "justify";
    case VAlign::Distributed: return "distributed";
  }
  return "";
}

// Returns nothing for the default state (locked, not hidden), so the xf gets neither a protection
// child nor applyProtection. Any other state writes both attributes, e.g. unlocked and hidden
// gives locked="0" hidden="1".
std::optional<std::string> write_protection(const Protection& p) {
  if (p.locked && !p.hidden) return std::nullopt;
  return fmt::format("<protection locked=\"{}\" hidden=\"{}\"/>", p.locked ? 1 : 0, p.hidden ? 1 : 0);
}

// The state of one styles part.
struct StyleTables {
  InternList<Font, FontHash> fonts;
  InternList<Fill, FillHash> fills;
  InternList<Borders, BordersHash> borders;
  // Custom number formats: entries in id order, plus the code-to-id lookup that intern_num_fmt
  // keeps in step with them.
  NumFmtTable num_fmts;
};

}  // namespace

// Rgb colours get a fixed alpha byte and their low 24 bits as six uppercase hex digits, e.g.
// 0x336699 gives rgb="FF336699". A theme tint is stored in thousandths and divided by 1000, so 250
// reaches format_number as 0.25; a zero tint writes no tint attribute.
std::string color_attrs(const Color& color) {
  switch (color.kind) {
    case Color::Kind::Auto: return "auto=\"1\"";
    case Color::Kind::Rgb: return fmt::format("rgb=\"FF{:06X}\"", color.rgb & 0xFFFFFFu);
    case Color::Kind::Theme:
      if (color.tint == 0) return fmt::format("theme=\"{}\"", color.theme_index);
      return fmt::format("theme=\"{}\" tint=\"{}\"", color.theme_index, xml::format_number(color.tint / 1000.0));
  }
  return "auto=\"1\"";
}

// In differential mode only properties that change something are written: there is no size, name,
// family or scheme, and an automatic colour is left out. Full fonts always carry size, colour
// (automatic becomes theme 1), name and family, and scheme_minor adds the minor scheme marker.
std::string write_font(const Font& font, bool differential, bool scheme_minor) {
  std::string out = "<font>";
  if (font.bold) out += "<b/>";
  if (font.italic) out += "<i/>";
  if (font.strike) out += "<strike/>";
  switch (font.underline) {
    case Underline::None: break;
    case Underline::Single: out += "<u/>"; break;
    case Underline::Double: out += "<u val=\"double\"/>"; break;
    case Underline::SingleAccounting: out += "<u val=\"singleAccounting\"/>"; break;
    case Underline::DoubleAccounting: out += "<u val=\"doubleAccounting\"/>"; break;
  }
  switch (font.vert) {
    case VertAlign::Baseline: break;
    case VertAlign::Superscript: out += "<vertAlign val=\"superscript\"/>"; break;
    case VertAlign::Subscript: out += "<vertAlign val=\"subscript\"/>"; break;
  }
  if (differential) {
    if (!font.color.is_auto()) append_color(out, "color", font.color);
  } else {
    out += "<sz val=\"" + xml::format_number(font.size) + "\"/>";
    if (font.color.is_auto()) {
      out += "<color theme=\"1\"/>";
    } else {
      append_color(out, "color", font.color);
    }
    out += "<name val=\"" + xml::escape_attr(font.name) + "\"/><family val=\"2\"/>";
    if (scheme_minor) out += "<scheme val=\"minor\"/>";
  }
  out += "</font>";
  return out;
}

// A None pattern always gives the bare patternFill, whatever its colours. For a differential solid
// fill, the foreground colour is written as both fgColor and bgColor and bg is not used. Otherwise
// automatic colours become indexed 64, except that an automatic foreground on gray125 is left out.
std::string write_fill(const Fill& fill, bool differential) {
  if (fill.pattern == PatternType::None) return "<fill><patternFill patternType=\"none\"/></fill>";
  std::string out = "<fill><patternFill patternType=\"";
  out += pattern_name(fill.pattern);
  out += "\">";
  if (differential && fill.pattern == PatternType::Solid) {
    append_color(out, "fgColor", fill.fg);
    append_color(out, "bgColor", fill.fg);
  } else {
    if (!fill.fg.is_auto()) {
      append_color(out, "fgColor", fill.fg);
    } else if (fill.pattern != PatternType::Gray125) {
      out += "<fgColor indexed=\"64\"/>";
    }
    if (!fill.bg.is_auto()) {
      append_color(out, "bgColor", fill.bg);
    } else {
      out += "<bgColor indexed=\"64\"/>";
    }
  }
  out += "</patternFill></fill>";
  return out;
}

// A None line becomes an empty element with no style or colour; a styled line with an automatic
// colour gets indexed 64.
std::string write_border_line(std::string_view name, const BorderLine& line) {
  if (line.style == BorderStyle::None) return fmt::format("<{}/>", name);
  std::string out = fmt::format("<{} style=\"{}\">", name, border_style_name(line.style));
  if (line.color.is_auto()) {
    out += "<color indexed=\"64\"/>";
  } else {
    append_color(out, "color", line.color);
  }
  out += fmt::format("</{}>", name);
  return out;
}

// Each diagonal flag follows its own line's style, but only one diagonal element is written:
// diag_down's line when it has a style, else diag_up's. With both set, diag_up's style and colour
// are not written.
std::string write_border(const Borders& b) {
  std::string out = "<border";
  if (b.diag_up.style != BorderStyle::None) out += " diagonalUp=\"1\"";
  if (b.diag_down.style != BorderStyle::None) out += " diagonalDown=\"1\"";
  out += '>';
  out += write_border_line("left", b.left);
  out += write_border_line("right", b.right);
  out += write_border_line("top", b.top);
  out += write_border_line("bottom", b.bottom);
  out += write_border_line("diagonal", b.diag_down.style != BorderStyle::None ? b.diag_down : b.diag_up);
  out += "</border>";
  return out;
}

// Returns nothing when every field is at its default, so the xf stays self-closing and gets no
// applyAlignment.
std::optional<std::string> write_alignment(const Alignment& a) {
  // Rotation 255 and any nonzero value from -90 to 90 are written; other values such as 100
  // produce no textRotation.
  const bool rotated = a.rotation == 255 || (a.rotation >= -90 && a.rotation <= 90 && a.rotation != 0);
  if (a.h == HAlign::General && a.v == VAlign::Bottom && a.rotation == 0 && a.indent == 0 && !a.wrap && !a.shrink) {
    return std::nullopt;
  }
  std::string out = "<alignment";
  if (a.h != HAlign::General) out += fmt::format(" horizontal=\"{}\"", halign_name(a.h));
  if (a.v != VAlign::Bottom) out += fmt::format(" vertical=\"{}\"", valign_name(a.v));
  // Negative angles are stored as 90 minus the angle, e.g. -45 becomes 135.
  if (rotated) out += fmt::format(" textRotation=\"{}\"", a.rotation < 0 ? 90 - a.rotation : a.rotation);
  if (a.wrap) out += " wrapText=\"1\"";
  if (a.indent != 0) out += fmt::format(" indent=\"{}\"", a.indent);
  if (a.shrink) out += " shrinkToFit=\"1\"";
  out += "/>";
  return out;
}

// Searches the built-in list first, then the custom codes, and only then assigns a new id. Custom
// ids start at kFirstCustomNumFmtId and grow by one per new code, so the first two new codes get
// 164 and 165. A repeated code keeps its first id.
uint32_t intern_num_fmt(NumFmtTable& table, std::string_view code) {
  for (const auto& f : builtin_num_fmts) {
    // The dollar formats' codes differ by locale, so they are always written out in full.
    if (f.id >= 5 && f.id <= 8) continue;
    if (f.code == code) return f.id;
  }
  if (auto it = table.ids.find(code); it != table.ids.end()) return it->second;
  const auto id = kFirstCustomNumFmtId + uint32_t(table.entries.size());
  table.entries.emplace_back(id, std::string(code));
  table.ids.emplace(std::string(code), id);
  return id;
}

// Matches by Style equality in a linear scan and returns the position of the equal entry or of the
// appended one; positions never change because the vector only grows.
uint32_t intern_dxf(std::vector<Style>& dxfs, const Style& style) {
  for (size_t i = 0; i < dxfs.size(); ++i) {
    if (dxfs[i] == style) return uint32_t(i);
  }
  dxfs.push_back(style);
  return uint32_t(dxfs.size() - 1);
}

StylesPart write_styles(const Workbook& workbook, std::span<const Style> dxfs,
                        std::span<const std::string> extra_formats) {
  // The defaults are interned first so each sits at index 0 (the gray125 fill at 1); the apply
  // flags below treat index 0 as "not applied".
  StyleTables t;
  const auto& styles = workbook.styles.styles;
  // An empty style table still gets a default font at index 0.
  t.fonts.intern(styles.empty() ? Font::make_default() : styles[0].font);
  t.fills.intern(Fill{});
  t.fills.intern(Fill{PatternType::Gray125, Color::automatic(), Color::automatic()});
  t.borders.intern(Borders{});

  std::string cell_xfs;
  // One xf per style in table order, so styles[i] is cellXfs entry i and the count written later
  // is styles.size().
  for (const Style& s : styles) {
    const uint32_t font = t.fonts.intern(s.font);
    const uint32_t fill = t.fills.intern(s.fill);
    const uint32_t border = t.borders.intern(s.borders);
    const bool checkbox = s.num_fmt_text() == kCheckboxFormat;
    // A checkbox style gets format id 0 and never enters the number format table.
    const uint32_t num_fmt = checkbox ? 0 : intern_num_fmt(t.num_fmts, s.num_fmt_text());
    const auto align = write_alignment(s.align);
    const auto prot = write_protection(s.protection);
    cell_xfs += fmt::format("<xf numFmtId=\"{}\" fontId=\"{}\" fillId=\"{}\" borderId=\"{}\" xfId=\"0\"", num_fmt, font,
                            fill, border);
    // Each apply flag is set only when that part differs from slot 0, so fill 1 (gray125) still
    // counts as applied.
    if (num_fmt != 0) cell_xfs += " applyNumberFormat=\"1\"";
    if (font != 0) cell_xfs += " applyFont=\"1\"";
    if (fill != 0) cell_xfs += " applyFill=\"1\"";
    if (border != 0) cell_xfs += " applyBorder=\"1\"";
    if (align) cell_xfs += " applyAlignment=\"1\"";
    if (prot) cell_xfs += " applyProtection=\"1\"";
    // With no child content the xf closes itself; a checkbox style always needs the long form for
    // its extLst.
    if (!checkbox && !align && !prot) {
      cell_xfs += "/>";
      continue;
    }
    cell_xfs += '>';
    if (align) cell_xfs += *align;
    if (prot) cell_xfs += *prot;
    // The extLst is appended as fixed text.
    if (checkbox) {
      cell_xfs +=
          "<extLst><ext uri=\"{C7286773-470A-42A8-94C5-96B5CB345126}\" "
          "xmlns:xfpb=\"http://schemas.microsoft.com/office/spreadsheetml/2022/featurepropertybag\">"
          "<xfpb:xfComplement i=\"0\"/></ext></extLst>";
    }
    cell_xfs += "</xf>";
  }

  // cellStyleXfs entry 0 and the Normal cell style are written unconditionally, so numbering of
  // named styles starts at 1.
  std::string style_xfs = "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>";
  std::string cell_styles = "<cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>";
  uint32_t named = 1;
  for (const auto& [name, s] : workbook.cell_styles) {
    // Empty names and Normal are skipped so Normal is never written twice; skipped entries take no
    // number.
    if (name.empty() || name == "Normal") continue;
    const uint32_t font = t.fonts.intern(s.font);
    const uint32_t fill = t.fills.intern(s.fill);
    const uint32_t border = t.borders.intern(s.borders);
    // Unlike the cell formats, a named style has no checkbox case and its xf carries no apply
    // flags.
    const uint32_t num_fmt = intern_num_fmt(t.num_fmts, s.num_fmt_text());
    const auto align = write_alignment(s.align);
    const auto prot = write_protection(s.protection);
    style_xfs += fmt::format("<xf numFmtId=\"{}\" fontId=\"{}\" fillId=\"{}\" borderId=\"{}\"", num_fmt, font, fill, border);
    if (!align && !prot) {
      style_xfs += "/>";
    } else {
      style_xfs += '>';
      if (align) style_xfs += *align;
      if (prot) style_xfs += *prot;
      style_xfs += "</xf>";
    }
    // The xfId is this style's position in cellStyleXfs, which is why named advances in step with
    // style_xfs.
    cell_styles += fmt::format("<cellStyle name=\"{}\" xfId=\"{}\" customBuiltin=\"1\"/>", xml::escape_attr(name), named);
    ++named;
  }

  std::string dxf_text;
  // One dxf per entry of dxfs in the given order, so a dxf id is a position in that span.
  for (const Style& s : dxfs) {
    dxf_text += "<dxf>";
    const Font& f = s.font;
    // The font is written only when some property differs from a plain font; size and name are
    // never part of a dxf.
    if (f.bold || f.italic || f.strike || f.underline != Underline::None || !f.color.is_auto() ||
        f.vert != VertAlign::Baseline) {
      dxf_text += write_font(f, true, false);
    }
    // A non-General code is interned into the same table, so it also appears in numFmts and shares
    // its id with cell formats using the same code.
    if (s.num_fmt_text() != "General") {
      const uint32_t id = intern_num_fmt(t.num_fmts, s.num_fmt_text());
      dxf_text += fmt::format("<numFmt numFmtId=\"{}\" formatCode=\"{}\"/>", id, xml::escape_attr(s.num_fmt_text()));
    }
    // Fill and borders are written only when they differ from their default-constructed values;
    // alignment only when write_alignment finds a non-default field.
    if (!(s.fill == Fill{})) dxf_text += write_fill(s.fill, true);
    if (auto a = write_alignment(s.align)) dxf_text += *a;
    if (!(s.borders == Borders{})) dxf_text += write_border(s.borders);
    dxf_text += "</dxf>";
  }

  // Extra codes are interned after all styles, so they only get ids not already taken; they appear
  // in numFmts and num_fmt_ids but in no xf.
  for (const std::string& code : extra_formats) intern_num_fmt(t.num_fmts, code);

  // Assembly starts only here because numFmts, fonts, fills and borders come before the xf lists
  // but were filled while rendering them.
  StylesPart part;
  std::string& out = part.xml;
  out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
  // numFmts is left out entirely when no custom code was interned; built-in ids need no entry.
  if (!t.num_fmts.entries.empty()) {
    out += fmt::format("<numFmts count=\"{}\">", t.num_fmts.entries.size());
    for (const auto& [id, code] : t.num_fmts.entries) {
      out += fmt::format("<numFmt numFmtId=\"{}\" formatCode=\"{}\"/>", id, xml::escape_attr(code));
    }
    out += "</numFmts>";
  }
  out += fmt::format("<fonts count=\"{}\">", t.fonts.items.size());
  for (size_t i = 0; i < t.fonts.items.size(); ++i) {
    const Font& f = t.fonts.items[i];
    // Only the first font can carry the minor scheme marker, and only when its name equals the
    // theme's minor font.
    out += write_font(f, false, i == 0 && f.name == workbook.theme.minor_font);
  }
  out += fmt::format("</fonts><fills count=\"{}\">", t.fills.items.size());
  for (const Fill& f : t.fills.items) out += write_fill(f, false);
  out += fmt::format("</fills><borders count=\"{}\">", t.borders.items.size());
  for (const Borders& b : t.borders.items) out += write_border(b);
  // cellStyleXfs and cellStyles share the count named, since each named style added one entry to
  // both.
  out += fmt::format("</borders><cellStyleXfs count=\"{}\">", named);
  out += style_xfs;
  out += fmt::format("</cellStyleXfs><cellXfs count=\"{}\">", styles.size());
  out += cell_xfs;
  out += fmt::format("</cellXfs><cellStyles count=\"{}\">", named);
  out += cell_styles;
  out += fmt::format("</cellStyles><dxfs count=\"{}\">", dxfs.size());
  out += dxf_text;
  out +=
      "</dxfs><tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium2\" defaultPivotStyle=\"PivotStyleLight16\"/>"
      "</styleSheet>";
  // Only custom codes are recorded; a code that matched a built-in format has no entry here.
  for (const auto& [id, code] : t.num_fmts.entries) part.num_fmt_ids.emplace(code, id);
  return part;
}

}  // namespace tabryn::xlsx
