// Ink strokes in drawing parts: a custom path of straight segments with a flat-capped line. The
// reader accepts exactly the form the writer produces, so that another program's freeform shape is
// never mistaken for ink; anything else stays an ordinary shape.
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <vector>

#include <fmt/format.h>

#include "tabryn/core/cast.h"
#include "tabryn/model/color.h"
#include "tabryn/xlsx/drawing_part.h"

namespace tabryn::drawing {

namespace {

// DrawingML alpha values are in thousandths of a percent, so this is full opacity and 45000 is
// 45%.
constexpr int64_t kOpaqueAlpha = 100000;
constexpr int64_t kHighlighterAlpha = 45000;
// Pen width in sheet units, used when the shape's fill is not an RGB colour.
constexpr uint32_t kDefaultPenWidth = 2;

// Coordinates in EMU, relative to the shape's origin.
struct Point {
  int64_t x = 0;
  int64_t y = 0;
};

// Rounds to the nearest EMU after scaling sheet units.
int64_t to_emu(double units) { return core::sat_cast<int64_t>(std::round(units * kEmuPerUnit)); }

// A coordinate of the stroke text: the whole piece is one finite decimal number within range.
std::optional<double> read_coordinate(std::string_view piece) {
  double v = 0;
  const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), v);
  if (ec != std::errc() || end != piece.data() + piece.size() || piece.empty()) return std::nullopt;
  if (!std::isfinite(v) || std::fabs(v) > kMaxUnits) return std::nullopt;
  return v;
}

// Parses "x,y;x,y;…". An empty text or a trailing ';' leaves a segment without a comma, which
// rejects the whole stroke. A third value, as in "1,2,3", makes y read "2,3", which fails to
// parse.
std::optional<std::vector<Point>> read_points(std::string_view text) {
  std::vector<Point> points;
  size_t segments = 0;
  while (true) {
    const size_t semi = text.find(';');
    const std::string_view segment = text.substr(0, semi);
    // The count is checked before parsing, so an overlong text is refused without building every
    // point.
    if (++segments > kMaxInkPoints) return std::nullopt;
    const size_t comma = segment.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    const auto x = read_coordinate(segment.substr(0, comma));
    const auto y = read_coordinate(segment.substr(comma + 1));
    if (!x || !y) return std::nullopt;
    points.push_back({to_emu(*x), to_emu(*y)});
    if (semi == std::string_view::npos) break;
    text.remove_prefix(semi + 1);
  }
  return points;
}

// NaN fails both comparisons and is rejected.
bool size_in_range(float v) { return v > 0 && v <= kMaxUnits; }

// ---- recognition helpers ----

bool is_empty(const XmlElement& e) { return e.attributes.empty() && e.children.empty(); }

size_t count_children(const XmlElement& e, std::string_view name) {
  size_t n = 0;
  for (const XmlElement& c : e.children) n += c.name == name;
  return n;
}

// The only child of that name, or nothing when there is none or more than one.
const XmlElement* exactly_one(const XmlElement& e, std::string_view name) {
  return count_children(e, name) == 1 ? e.child(name) : nullptr;
}

// An element without children passes.
bool names_within(const std::vector<XmlElement>& children, std::initializer_list<std::string_view> allowed) {
  for (const XmlElement& c : children) {
    bool ok = false;
    for (std::string_view a : allowed) ok = ok || c.name == a;
    if (!ok) return false;
  }
  return true;
}

bool attrs_within(const XmlElement& e, std::initializer_list<std::string_view> allowed) {
  for (const auto& [name, value] : e.attributes) {
    bool ok = false;
    for (std::string_view a : allowed) ok = ok || name == a;
    if (!ok) return false;
  }
  return true;
}

// The extent in EMU agrees with the anchor's size in sheet units up to float precision.
bool extent_matches(int64_t emu, float size) {
  const double tolerance = std::max(double(size) * std::ldexp(1.0, -22), 0.001);
  return std::fabs(double(emu) / kEmuPerUnit - double(size)) <= tolerance;
}

// Accepts only `sp` with `nvSpPr` and `spPr` children and empty `macro` or `textlink` attributes.
// A text box is refused.
bool shape_frame_ok(const XmlElement& e) {
  if (e.name != "sp") return false;
  if (!names_within(e.children, {"nvSpPr", "spPr"})) return false;
  for (const auto& [name, value] : e.attributes) {
    if ((name != "macro" && name != "textlink") || !value.empty()) return false;
  }
  if (const XmlElement* nv = e.child("nvSpPr")) {
    if (const XmlElement* c = nv->child("cNvSpPr"); c && c->attr_bool("txBox").value_or(false)) return false;
  }
  return true;
}

bool xfrm_ok(const XmlElement& sp_pr, const Anchor& anchor) {
  const XmlElement* xfrm = exactly_one(sp_pr, "xfrm");
  if (!xfrm || !xfrm->attributes.empty() || !names_within(xfrm->children, {"off", "ext"})) return false;
  const XmlElement* off = exactly_one(*xfrm, "off");
  const XmlElement* ext = exactly_one(*xfrm, "ext");
  if (!off || !ext) return false;
  // A missing `x` or `y` compares unequal to 0, so both must be present and zero.
  if (off->attr_i64("x") != 0 || off->attr_i64("y") != 0) return false;
  const auto cx = ext->attr_i64("cx");
  const auto cy = ext->attr_i64("cy");
  if (!cx || !cy || *cx < 1 || *cy < 1) return false;
  if (!size_in_range(anchor.width) || !size_in_range(anchor.height)) return false;
  return extent_matches(*cx, anchor.width) && extent_matches(*cy, anchor.height);
}

// The single path of the custom geometry.
const XmlElement* path_of(const XmlElement& sp_pr) {
  const XmlElement* geom = exactly_one(sp_pr, "custGeom");
  if (!geom || !geom->attributes.empty()) return nullptr;
  if (!names_within(geom->children, {"rect", "avLst", "gdLst", "ahLst", "cxnLst", "pathLst"})) return nullptr;
  for (const XmlElement& c : geom->children) {
    // Apart from `rect` and `pathLst`, the geometry lists must be empty, as the writer emits them.
    if (c.name != "rect" && c.name != "pathLst" && !is_empty(c)) return nullptr;
  }
  if (count_children(*geom, "rect") > 1) return nullptr;
  if (const XmlElement* rect = geom->child("rect")) {
    if (!rect->children.empty() || !attrs_within(*rect, {"l", "t", "r", "b"})) return nullptr;
  }
  const XmlElement* list = exactly_one(*geom, "pathLst");
  if (!list || list->children.size() != 1 || list->children[0].name != "path") return nullptr;
  const XmlElement& path = list->children[0];
  if (!attrs_within(path, {"w", "h", "fill", "stroke", "extrusionOk"})) return nullptr;
  const auto w = path.attr_i64("w");
  const auto h = path.attr_i64("h");
  if (!w || !h || *w < 1 || *h < 1) return nullptr;
  // `fill` must be present and literally "none".
  if (path.attr("fill") != "none") return nullptr;
  // `stroke` and `extrusionOk` are optional. When present, they must read true and false
  // respectively.
  if (path.attr("stroke") && path.attr_bool("stroke") != true) return nullptr;
  if (path.attr("extrusionOk") && path.attr_bool("extrusionOk") != false) return nullptr;
  // Requires at least a moveTo and one lnTo, and no more steps than the point cap.
  if (path.children.size() < 2 || path.children.size() > kMaxInkPoints) return nullptr;
  return &path;
}

// `width` is in whole sheet units.
struct Pen {
  uint32_t width = 0;
  Color color;
};

std::optional<Pen> pen_of(const XmlElement& sp_pr) {
  const XmlElement* ln = exactly_one(sp_pr, "ln");
  if (!ln || !attrs_within(*ln, {"w", "cap", "cmpd", "algn"})) return std::nullopt;
  if (ln->attr("cap") != "flat") return std::nullopt;
  if (const auto cmpd = ln->attr("cmpd"); cmpd && *cmpd != "sng") return std::nullopt;
  if (const auto algn = ln->attr("algn"); algn && *algn != "ctr") return std::nullopt;
  if (!names_within(ln->children, {"miter", "solidFill"})) return std::nullopt;
  const auto w = ln->attr_i64("w");
  const int64_t unit = int64_t(kEmuPerUnit);
  // The width must be an exact multiple of kEmuPerUnit giving 1 to kMaxPenWidth units. A width of
  // 3 × kEmuPerUnit yields a pen width of 3.
  if (!w || *w % unit != 0 || *w / unit < 1 || *w / unit > int64_t(kMaxPenWidth)) return std::nullopt;
  Pen pen;
  pen.width = uint32_t(*w / unit);

  const XmlElement* miter = exactly_one(*ln, "miter");
  const XmlElement* fill = exactly_one(*ln, "solidFill");
  if (!miter || !is_empty(*miter) || !fill) return std::nullopt;
  if (fill->children.size() != 1 || fill->children[0].name != "srgbClr") return std::nullopt;
  const XmlElement& clr = fill->children[0];
  if (!attrs_within(clr, {"val"}) || !names_within(clr.children, {"alpha"})) return std::nullopt;
  // Without alpha, only pens up to kHighlighterAbove are accepted. With one alpha, it must be
  // 45000 for wider pens and 100000 otherwise. So a narrow pen may also state full opacity
  // explicitly.
  if (clr.children.empty()) {
    if (pen.width > kHighlighterAbove) return std::nullopt;
  } else {
    if (clr.children.size() != 1) return std::nullopt;
    const XmlElement& alpha = clr.children[0];
    if (!attrs_within(alpha, {"val"}) || !alpha.children.empty()) return std::nullopt;
    const int64_t want = pen.width > kHighlighterAbove ? kHighlighterAlpha : kOpaqueAlpha;
    if (alpha.attr_i64("val") != want) return std::nullopt;
  }
  const auto val = clr.attr("val");
  const auto color = val ? parse_hex_color(*val) : std::nullopt;
  if (!color) return std::nullopt;
  pen.color = *color;
  return pen;
}

// `to_chars` without a precision gives the shortest fixed text that reads back to the same float.
// 64 bytes hold any float in fixed form.
void append_float(std::string& out, float v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  out.append(buf, r.ptr);
}

// The points of the path in sheet units, as the stroke text.
std::optional<std::string> points_text(const XmlElement& path, const Anchor& anchor) {
  // `path_of` has already checked that `w` and `h` exist and are positive. Points scale by anchor
  // size over path size: with w = 100 and anchor width 50, x = 40 gives 20.
  const double scale_x = double(anchor.width) / double(*path.attr_i64("w"));
  const double scale_y = double(anchor.height) / double(*path.attr_i64("h"));
  std::string out;
  bool first = true;
  for (const XmlElement& step : path.children) {
    // The first step must be moveTo and every later step lnTo.
    if (step.name != (first ? "moveTo" : "lnTo")) return std::nullopt;
    if (!step.attributes.empty() || step.children.size() != 1 || step.children[0].name != "pt") return std::nullopt;
    const XmlElement& pt = step.children[0];
    if (!pt.children.empty() || !attrs_within(pt, {"x", "y"})) return std::nullopt;
    const auto x = pt.attr_i64("x");
    const auto y = pt.attr_i64("y");
    if (!x || !y) return std::nullopt;
    const double ux = double(*x) * scale_x;
    const double uy = double(*y) * scale_y;
    // Written negated so that NaN also fails.
    if (!(std::fabs(ux) <= kMaxUnits) || !(std::fabs(uy) <= kMaxUnits)) return std::nullopt;
    if (!first) out += ';';
    append_float(out, static_cast<float>(ux));
    out += ',';
    append_float(out, static_cast<float>(uy));
    first = false;
  }
  return out;
}

}  // namespace

// The pen width is taken from bits 16–23 of an RGB fill, with 0 raised to 1 and values above
// kMaxPenWidth refused. Other fills use the default of 2. `read_ink_stroke` stores the width back
// in the same bits.
std::optional<std::string> write_ink_stroke(const Shape& shape, uint32_t id, const Theme& theme) {
  if (shape.kind != ShapeKind::Ink || (shape.format && shape.format->no_line)) return std::nullopt;
  uint32_t width = kDefaultPenWidth;
  if (shape.fill.kind == Color::Kind::Rgb) {
    width = (shape.fill.rgb >> 16) & 0xFF;
    if (width > kMaxPenWidth) return std::nullopt;
    if (width == 0) width = 1;
  }
  const Anchor& a = shape.anchor;
  if (!size_in_range(a.width) || !size_in_range(a.height) || !std::isfinite(a.dx) || !std::isfinite(a.dy)) {
    return std::nullopt;
  }
  const auto points = read_points(shape.text);
  // A stroke needs at least two points to form one segment.
  if (!points || points->size() < 2) return std::nullopt;
  // The line colour must resolve against the theme to an RGB value, or nothing is written.
  const auto rgb = shape.line.resolve(theme);
  if (!rgb) return std::nullopt;

  // The path size equals the anchor extent in EMU, at least 1. So point coordinates, also in EMU,
  // map one to one, and the reader's scale comes back to about 1 / kEmuPerUnit.
  const int64_t cx = std::max<int64_t>(1, to_emu(a.width));
  const int64_t cy = std::max<int64_t>(1, to_emu(a.height));
  std::string out = fmt::format(
      "<xdr:sp macro=\"\" textlink=\"\"><xdr:nvSpPr><xdr:cNvPr id=\"{0}\" name=\"Ink {0}\"/><xdr:cNvSpPr/>"
      "</xdr:nvSpPr><xdr:spPr>",
      id);
  out += write_xfrm(a, "a:xfrm");
  fmt::format_to(std::back_inserter(out),
                 "<a:custGeom><a:avLst/><a:gdLst/><a:ahLst/><a:cxnLst/><a:pathLst><a:path w=\"{}\" h=\"{}\" "
                 "fill=\"none\">",
                 cx, cy);
  bool first = true;
  for (const Point& p : *points) {
    fmt::format_to(std::back_inserter(out), "<a:{0}><a:pt x=\"{1}\" y=\"{2}\"/></a:{0}>", first ? "moveTo" : "lnTo",
                   p.x, p.y);
    first = false;
  }
  fmt::format_to(std::back_inserter(out),
                 "</a:path></a:pathLst></a:custGeom><a:noFill/><a:ln w=\"{}\" cap=\"flat\"><a:solidFill>"
                 "<a:srgbClr val=\"{:02X}{:02X}{:02X}\">",
                 int64_t(width) * int64_t(kEmuPerUnit), rgb->r, rgb->g, rgb->b);
  // Only pens wider than kHighlighterAbove get the 45% alpha, matching what `pen_of` demands.
  if (width > kHighlighterAbove) out += "<a:alpha val=\"45000\"/>";
  out += "</a:srgbClr></a:solidFill><a:miter/></a:ln></xdr:spPr></xdr:sp>";
  return out;
}

// Each check returns nothing on the first mismatch, so the element stays an ordinary shape. On
// success, the pen width goes into bits 16–23 of `fill`, the colour into `line`, and the points
// into `text`.
std::optional<Shape> read_ink_stroke(const XmlElement& element, const Anchor& anchor) {
  if (!shape_frame_ok(element)) return std::nullopt;
  const XmlElement* sp_pr = exactly_one(element, "spPr");
  if (!sp_pr || !sp_pr->attributes.empty()) return std::nullopt;
  if (!names_within(sp_pr->children, {"ln", "xfrm", "noFill", "custGeom"})) return std::nullopt;
  const XmlElement* no_fill = exactly_one(*sp_pr, "noFill");
  if (!no_fill || !is_empty(*no_fill)) return std::nullopt;
  if (!xfrm_ok(*sp_pr, anchor)) return std::nullopt;
  const XmlElement* path = path_of(*sp_pr);
  if (!path) return std::nullopt;
  const auto pen = pen_of(*sp_pr);
  if (!pen) return std::nullopt;
  auto text = points_text(*path, anchor);
  if (!text) return std::nullopt;

  Shape shape;
  shape.kind = ShapeKind::Ink;
  shape.anchor = anchor;
  shape.fill = Color::from_rgb(pen->width << 16);
  shape.line = pen->color;
  shape.text = std::move(*text);
  shape.format = ShapeFormat{};
  return shape;
}

}  // namespace tabryn::drawing
