// Ordinary shapes in drawing parts: the model's kinds as preset geometries, solid fill and outline
// colours, and a text body whose first run carries the shape's text format.
#include <algorithm>
#include <cmath>
#include <iterator>

#include <fmt/format.h>

#include "tabryn/core/cast.h"
#include "tabryn/model/color.h"
#include "tabryn/xlsx/drawing_fill_color.h"
#include "tabryn/xlsx/drawing_part.h"
#include "tabryn/xlsx/xml_write.h"

namespace tabryn::drawing {

namespace {

// Outline widths are converted between EMU and points with this factor, both when read and when
// written.
constexpr double kEmuPerPoint = 12700.0;
// Font sizes are clamped to 1 to 4000 points and outline widths to 0 to 100 points, both when read
// and when written.
constexpr float kMinFontSize = 1.0f;
constexpr float kMaxFontSize = 4000.0f;
constexpr float kMaxOutlinePoints = 100.0f;
constexpr float kDefaultOutlinePoints = 0.75f;

// The first child of that name of an optional element.
const XmlElement* child_of(const XmlElement* e, std::string_view name) { return e ? e->child(name) : nullptr; }

// Returns automatic both when there is no solidFill and when its colour cannot be read, so the two
// cases look the same.
Color solid_fill_color(const XmlElement* parent) {
  const XmlElement* fill = child_of(parent, "solidFill");
  if (!fill) return Color::automatic();
  return read_fill_color(*fill).value_or(Color::automatic());
}

// An arrow end counts when its `type` is present and not "none"; the tail end decides when present.
bool has_arrow_end(const XmlElement* ln) {
  if (!ln) return false;
  const XmlElement* end = ln->child("tailEnd");
  if (!end) end = ln->child("headEnd");
  if (!end) return false;
  const auto type = end->attr("type");
  return type && *type != "none";
}

// A txBox flag wins over any geometry. A missing prstGeom or prst reads as rect. Lines and
// straight connectors become Arrow only when they have an arrow end, and unknown presets fall back
// to Rectangle.
ShapeKind kind_of(const XmlElement& element, const XmlElement& sp_pr) {
  const XmlElement* nv = element.child("nvSpPr");
  if (const XmlElement* c = child_of(nv, "cNvSpPr"); c && c->attr_bool("txBox").value_or(false)) {
    return ShapeKind::TextBox;
  }
  std::string_view preset = "rect";
  if (const XmlElement* geom = sp_pr.child("prstGeom")) preset = geom->attr("prst").value_or("rect");
  if (preset == "line" || preset == "straightConnector1") {
    return has_arrow_end(sp_pr.child("ln")) ? ShapeKind::Arrow : ShapeKind::Line;
  }
  if (preset == "roundRect") return ShapeKind::RoundedRectangle;
  if (preset == "ellipse") return ShapeKind::Ellipse;
  if (preset == "triangle") return ShapeKind::Triangle;
  if (preset == "rightArrow") return ShapeKind::Arrow;
  return ShapeKind::Rectangle;
}

// Joins the t text of the paragraph's direct r runs. Breaks, fields and other children add
// nothing.
std::string paragraph_text(const XmlElement& p) {
  std::string out;
  for (const XmlElement& r : p.children) {
    if (r.name != "r") continue;
    if (const XmlElement* t = r.child("t")) out += t->text;
  }
  return out;
}

// sz is in hundredths of a point, so 1800 gives 18. The inner clamp keeps huge doubles finite
// before narrowing to float, and the outer clamp applies the font range. Bold and italic become
// false when absent. Theme typefaces starting with '+' are not kept. A text outline is kept only
// with a readable solid fill; its width w is in EMU, so 12700 gives 1 point, and a missing w gives
// 0.75.
void read_run_format(const XmlElement& r_pr, ShapeFormat& f) {
  if (const auto sz = r_pr.attr_f64("sz"); sz && std::isfinite(*sz)) {
    f.font_size = std::clamp(static_cast<float>(std::clamp(*sz / 100.0, -1e9, 1e9)), kMinFontSize, kMaxFontSize);
  }
  f.bold = r_pr.attr_bool("b").value_or(false);
  f.italic = r_pr.attr_bool("i").value_or(false);
  if (const XmlElement* latin = r_pr.child("latin")) {
    const auto face = latin->attr("typeface");
    if (face && !face->empty() && !face->starts_with('+')) f.font = std::string(*face);
  }
  if (const XmlElement* fill = r_pr.child("solidFill")) f.text_color = read_fill_color(*fill);
  if (const XmlElement* ln = r_pr.child("ln")) {
    const XmlElement* fill = ln->child("solidFill");
    if (const auto c = fill ? read_fill_color(*fill) : std::nullopt) {
      float width = kDefaultOutlinePoints;
      if (const auto w = ln->attr_f64("w"); w && std::isfinite(*w)) {
        width = static_cast<float>(std::clamp(*w / kEmuPerPoint, 0.0, double(kMaxOutlinePoints)));
      }
      f.text_outline = std::pair{*c, width};
    }
  }
}

// Paragraphs are joined with newlines. Alignment comes only from the first paragraph. Run format
// comes from the first run with rPr in any paragraph; after that, later paragraphs only add text.
// An algn other than r or ctr reads as Left, and an anchor other than b or ctr reads as Top.
void read_text_body(const XmlElement& body, Shape& shape, ShapeFormat& f) {
  bool first = true;
  bool run_found = false;
  for (const XmlElement& p : body.children) {
    if (p.name != "p") continue;
    if (!first) shape.text += '\n';
    if (first) {
      if (const XmlElement* p_pr = p.child("pPr")) {
        if (const auto algn = p_pr->attr("algn")) {
          f.align = *algn == "r" ? ShapeTextAlign::Right : *algn == "ctr" ? ShapeTextAlign::Center : ShapeTextAlign::Left;
        }
      }
    }
    first = false;
    shape.text += paragraph_text(p);
    if (run_found) continue;
    for (const XmlElement& r : p.children) {
      if (r.name != "r") continue;
      if (const XmlElement* r_pr = r.child("rPr")) {
        read_run_format(*r_pr, f);
        run_found = true;
        break;
      }
    }
  }
  if (const XmlElement* body_pr = body.child("bodyPr")) {
    if (const auto a = body_pr->attr("anchor")) {
      f.anchor = *a == "b" ? ShapeTextAnchor::Bottom : *a == "ctr" ? ShapeTextAnchor::Middle : ShapeTextAnchor::Top;
    }
  }
}

// Maps each kind back to a preset for writing. Kinds without a preset of their own are written as
// rect. Arrow is written as line, and write_outline adds its tail end.
std::string_view preset_of(ShapeKind kind) {
  switch (kind) {
    case ShapeKind::Rectangle:
    case ShapeKind::Icon:
    case ShapeKind::Ink:
    case ShapeKind::TextBox: return "rect";
    case ShapeKind::RoundedRectangle: return "roundRect";
    case ShapeKind::Ellipse: return "ellipse";
    case ShapeKind::Triangle: return "triangle";
    case ShapeKind::Line:
    case ShapeKind::Arrow: return "line";
  }
  return "rect";
}

// std::round rounds halves away from zero before the conversion to int64.
int64_t rounded(double x) { return core::sat_cast<int64_t>(std::round(x)); }

// no_line writes an explicit noFill. Otherwise an automatic line writes no ln element, except for
// arrows, which need one to carry the tailEnd and are drawn black. The line width written here is
// always the same fixed value.
void write_outline(std::string& out, const Shape& shape, const ShapeFormat& f, const Theme& theme) {
  if (f.no_line) {
    out += "<a:ln><a:noFill/></a:ln>";
    return;
  }
  const bool arrow = shape.kind == ShapeKind::Arrow;
  if (shape.line.is_auto() && !arrow) return;
  out += "<a:ln w=\"9525\"><a:solidFill>";
  if (shape.line.is_auto()) {
    out += "<a:srgbClr val=\"000000\"/>";
  } else {
    append_rgb_color(out, shape.line, theme);
  }
  out += "</a:solidFill>";
  if (arrow) out += "<a:tailEnd type=\"triangle\"/>";
  out += "</a:ln>";
}

// Without an explicit anchor, text boxes are anchored at the top and other shapes get no anchor
// attribute. Every paragraph gets the same pPr and run properties, because the model holds a
// single format for the whole text.
void write_text_body(std::string& out, const Shape& shape, const ShapeFormat& f, const Theme& theme) {
  out += "<xdr:txBody><a:bodyPr wrap=\"square\" rtlCol=\"0\"";
  if (f.anchor) {
    switch (*f.anchor) {
      case ShapeTextAnchor::Top: out += " anchor=\"t\""; break;
      case ShapeTextAnchor::Middle: out += " anchor=\"ctr\""; break;
      case ShapeTextAnchor::Bottom: out += " anchor=\"b\""; break;
    }
  } else if (shape.kind == ShapeKind::TextBox) {
    out += " anchor=\"t\"";
  }
  out += "/><a:lstStyle/>";

  std::string_view p_pr;
  if (f.align) {
    switch (*f.align) {
      case ShapeTextAlign::Left: p_pr = "<a:pPr algn=\"l\"/>"; break;
      case ShapeTextAlign::Center: p_pr = "<a:pPr algn=\"ctr\"/>"; break;
      case ShapeTextAlign::Right: p_pr = "<a:pPr algn=\"r\"/>"; break;
    }
  }
  std::string attrs;
  if (f.font_size && std::isfinite(*f.font_size)) {
    attrs += fmt::format(" sz=\"{}\"", rounded(double(std::clamp(*f.font_size, kMinFontSize, kMaxFontSize)) * 100.0));
  }
  if (f.bold) attrs += " b=\"1\"";
  if (f.italic) attrs += " i=\"1\"";
  std::string kids;
  if (f.text_outline && !f.text_outline->first.is_auto()) {
    const double w = std::clamp(double(f.text_outline->second), 0.0, double(kMaxOutlinePoints));
    kids += fmt::format("<a:ln w=\"{}\"><a:solidFill>", rounded(w * kEmuPerPoint));
    append_rgb_color(kids, f.text_outline->first, theme);
    kids += "</a:solidFill></a:ln>";
  }
  if (f.text_color && !f.text_color->is_auto()) {
    kids += "<a:solidFill>";
    append_rgb_color(kids, *f.text_color, theme);
    kids += "</a:solidFill>";
  }
  if (f.font) kids += "<a:latin typeface=\"" + xml::escape_attr(*f.font) + "\"/>";

  // Splits on newlines and writes one a:p per segment, so "a\n" gives two paragraphs, the second
  // empty. An empty segment writes endParaRPr, which carries size, bold and italic but not the
  // colours or the font.
  std::string_view rest = shape.text;
  while (true) {
    const size_t lf = rest.find('\n');
    const std::string_view segment = rest.substr(0, lf);
    out += "<a:p>";
    out += p_pr;
    if (segment.empty()) {
      out += "<a:endParaRPr lang=\"en-US\"" + attrs + "/></a:p>";
    } else {
      out += "<a:r><a:rPr lang=\"en-US\"" + attrs;
      if (kids.empty()) {
        out += "/>";
      } else {
        out += ">" + kids + "</a:rPr>";
      }
      out += "<a:t>";
      xml::append_escaped_text(out, segment);
      out += "</a:t></a:r></a:p>";
    }
    if (lf == std::string_view::npos) break;
    rest.remove_prefix(lf + 1);
  }
  out += "</xdr:txBody>";
}

}  // namespace

// Converts back from sheet units without the clamp used when reading, rounding to whole EMU.
int64_t emu_from_units(double units) { return rounded(units * kEmuPerUnit); }

// The offset is always written as zero; only the size comes from the anchor. A negative width or
// height is written as 0.
std::string write_xfrm(const Anchor& anchor, std::string_view name) {
  return fmt::format("<{0}><a:off x=\"0\" y=\"0\"/><a:ext cx=\"{1}\" cy=\"{2}\"/></{0}>", name,
                     emu_from_units(std::max(0.0, double(anchor.width))),
                     emu_from_units(std::max(0.0, double(anchor.height))));
}

// Resolves theme references to RGB and writes upper-case hex, so r=255, g=0, b=16 gives FF0010. A
// colour that does not resolve writes nothing.
void append_rgb_color(std::string& out, const Color& color, const Theme& theme) {
  const auto rgb = color.resolve(theme);
  if (!rgb) return;
  fmt::format_to(std::back_inserter(out), "<a:srgbClr val=\"{:02X}{:02X}{:02X}\"/>", rgb->r, rgb->g, rgb->b);
}

// Without spPr the shape keeps its default kind, fill and line; read_content calls this only when
// spPr exists. The format is always set, even when nothing was read into it.
Shape read_shape(const XmlElement& element, const Anchor& anchor) {
  Shape shape;
  shape.anchor = anchor;
  ShapeFormat f;
  const XmlElement* sp_pr = element.child("spPr");
  if (sp_pr) {
    shape.kind = kind_of(element, *sp_pr);
    shape.fill = solid_fill_color(sp_pr);
    if (const XmlElement* ln = sp_pr->child("ln")) {
      shape.line = solid_fill_color(ln);
      f.no_line = ln->child("noFill") != nullptr;
    }
  }
  if (const XmlElement* body = element.child("txBody")) read_text_body(*body, shape, f);
  shape.format = std::move(f);
  return shape;
}

// A shape with no format is written with default format values. id goes into cNvPr, and number
// only names the shape. A text body is written only when the text is not empty.
std::string write_shape(const Shape& shape, uint32_t id, uint32_t number, const Theme& theme) {
  static const ShapeFormat kDefaults;
  const ShapeFormat& f = shape.format ? *shape.format : kDefaults;
  std::string out = fmt::format(
      "<xdr:sp macro=\"\" textlink=\"\"><xdr:nvSpPr><xdr:cNvPr id=\"{}\" name=\"Shape {}\"/><xdr:cNvSpPr{}/>"
      "</xdr:nvSpPr><xdr:spPr>",
      id, number, shape.kind == ShapeKind::TextBox ? " txBox=\"1\"" : "");
  out += write_xfrm(shape.anchor, "a:xfrm");
  out += "<a:prstGeom prst=\"";
  out += preset_of(shape.kind);
  out += "\"><a:avLst/></a:prstGeom>";
  if (!shape.fill.is_auto()) {
    out += "<a:solidFill>";
    append_rgb_color(out, shape.fill, theme);
    out += "</a:solidFill>";
  }
  write_outline(out, shape, f, theme);
  out += "</xdr:spPr>";
  if (!shape.text.empty()) write_text_body(out, shape, f, theme);
  out += "</xdr:sp>";
  return out;
}

}  // namespace tabryn::drawing
