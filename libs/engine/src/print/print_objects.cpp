// Printing the sheet's floating objects. Object rectangles are worked out in sheet units from their
// anchors and mapped onto the page through the main block's origin and k (points per sheet unit), so
// an object cut by a page break keeps its size and position on every page it reaches.
#include "tabryn/engine/print/print_objects.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <variant>

#include "tabryn/calc/one_off.h"
#include "tabryn/chart/chart_data.h"
#include "tabryn/chart/layout.h"
#include "tabryn/core/picture.h"
#include "tabryn/engine/ops/print_options.h"
#include "tabryn/engine/print/text_wrap.h"
#include "tabryn/model/workbook.h"

namespace tabryn::print {

namespace {

// Widths below this after scaling are raised to it, so hairlines still print. The dash lengths are
// scene units and are scaled by the transform's factor.
constexpr float kMinSceneStroke = 0.1f;
constexpr float kDashOn = 3, kDashOff = 2;
// Wedge outlines take one segment per this many radians (5 degrees).
constexpr float kSliceStep = 0.0872665f;
// The sparkline colour used when the sparkline's own colour resolves to nothing.
constexpr chart::Rgba kSparklineAuto{21, 96, 130, 255};
// Shape text sizes in points, before the plan's scale: the default size and the clamp applied to a
// stated size.
constexpr float kShapeFontSize = 11, kMinShapeFont = 1, kMaxShapeFont = 4000;
// Multiples of the font size: the distance between lines, and the baseline's drop from the top of
// a line.
constexpr float kLineHeight = 1.2f, kBaseline = 0.8f;
constexpr int kEllipsePoints = 72;
// The arrow head's barb length in sheet units (it is multiplied by k), and each barb's angle in
// radians off the shaft.
constexpr float kArrowHead = 8, kArrowSpread = 0.4f;

PdfColor opaque(Rgb8 c) { return {c.r, c.g, c.b, 255}; }

PdfFont scene_font(bool bold) { return bold ? PdfFont::HelveticaBold : PdfFont::Helvetica; }

float stroke_width(float f, float w) { return std::max(f * w, kMinSceneStroke); }

std::optional<PdfStroke> scene_stroke(const std::optional<chart::SceneStroke>& s, float f) {
  if (!s) return std::nullopt;
  // The width is scaled by the transform's factor and raised to the scene minimum.
  return PdfStroke{flatten(s->color), stroke_width(f, s->width)};
}

// Maps a scene coordinate onto the page: the origin plus the factor times the coordinate.
PdfPoint at(const SceneTransform& t, float u, float v) { return {t.ox + t.f * u, t.oy + t.f * v}; }

std::vector<PdfPoint> mapped(const std::vector<chart::PointF>& pts, const SceneTransform& t) {
  std::vector<PdfPoint> out;
  out.reserve(pts.size());
  for (const chart::PointF& p : pts) out.push_back(at(t, p.x, p.y));
  return out;
}

void paint_wedge(PdfPage& page, const chart::Wedge& w, const SceneTransform& t) {
  // The sweep is capped at one full turn. It is cut into one segment per 5 degrees, between 2 and
  // kMaxSliceSegments, and a NaN angle falls back to 2. A 90-degree slice gives ceil(1.5708 /
  // 0.0872665) = 18 segments, so 19 outer points.
  const float sweep = std::min(std::fabs(w.end - w.start), 2 * std::numbers::pi_v<float>);
  const float steps = std::ceil(sweep / kSliceStep);
  const uint32_t n = std::isfinite(steps) ? static_cast<uint32_t>(std::clamp(steps, 2.0f, float(kMaxSliceSegments))) : 2;
  const PdfPoint c = at(t, w.cx, w.cy);
  const float r = t.f * w.radius, inner = t.f * w.inner_radius;
  std::vector<PdfPoint> pts;
  pts.reserve(2 * (n + 1));
  for (uint32_t i = 0; i <= n; ++i) {
    const float a = w.start + (w.end - w.start) * static_cast<float>(i) / static_cast<float>(n);
    // Angle 0 points toward smaller y (up the page, as rows grow downward). The angle grows toward
    // larger x first.
    pts.push_back({c.x + r * std::sin(a), c.y - r * std::cos(a)});
  }
  // A ring closes its outline along the inner radius through arc_points; a solid slice closes
  // through the centre.
  if (w.inner_radius > 0) pdf::arc_points(pts, c.x, c.y, inner, w.start, w.end, n, 0, n);
  else pts.push_back(c);
  page.polygon(pts, flatten(w.fill), scene_stroke(w.stroke, t.f));
}

void paint_text(PdfPage& page, const chart::Text& s, const SceneTransform& t) {
  const float size = t.f * s.size;
  const PdfFont font = scene_font(s.bold);
  const float width = pdf::text_width(font, size, s.text);
  // Horizontal anchoring moves the start back by none, half or all of the measured width.
  const float along = s.halign == chart::HorizAnchor::Left ? 0 : s.halign == chart::HorizAnchor::Center ? -width / 2 : -width;
  // Vertical anchoring drops the baseline by a fraction of the size below a top anchor or near a
  // middle anchor, and raises it slightly for a bottom anchor.
  const float down = size * (s.valign == chart::VertAnchor::Top ? 0.78f : s.valign == chart::VertAnchor::Middle ? 0.35f : -0.21f);
  // A non-finite angle is drawn unrotated.
  const float r = std::isfinite(s.angle) ? s.angle : 0.0f;
  const float c = std::cos(r), sn = std::sin(r);
  // Both anchor offsets are rotated by the text's angle around the anchor point, so rotated labels
  // stay anchored where the scene placed them.
  page.text(t.ox + t.f * s.x + c * along - sn * down, t.oy + t.f * s.y + sn * along + c * down, size, font,
            flatten(s.color), s.text, r);
}

// The rectangle of an anchored object in sheet units.
struct SheetRect {
  double x = 0, y = 0, w = 0, h = 0;
};

SheetRect object_rect(const Sheet& sheet, const Anchor& a) {
  // The top-left corner is the anchor cell's sheet offset plus the anchor's dx and dy. A negative
  // width or height is clamped to 0.
  return {sheet.col_offset(a.cell.col) + a.dx, sheet.row_offset(a.cell.row) + a.dy, std::max(double(a.width), 0.0),
          std::max(double(a.height), 0.0)};
}

// The main block in sheet units and its origin on the page.
struct Block {
  // The block's extent in sheet units, the page point of its top-left corner, and the points per
  // sheet unit.
  double bx0 = 0, bx1 = 0, by0 = 0, by1 = 0;
  float px0 = 0, py0 = 0, k = 1;

  // Overlap is strict, so a rectangle that only touches the block's edge does not meet it.
  bool meets(const SheetRect& r) const { return r.x + r.w > bx0 && r.x < bx1 && r.y + r.h > by0 && r.y < by1; }
  // Objects with no area are never drawn by this test.
  bool shows(const SheetRect& r) const { return r.w > 0 && r.h > 0 && meets(r); }
  PdfPoint origin(const SheetRect& r) const {
    // Measured from the block's sheet origin, an object that starts before the block gets a page
    // position before the block's edge; the clip then cuts it.
    return {static_cast<float>((r.x - bx0) * k + px0), static_cast<float>((r.y - by0) * k + py0)};
  }
};

void draw_sparklines(PdfPage& page, const PageGrid& g, const Block& b, const Workbook& wb, size_t sheet_index,
                     const Sheet& sheet) {
  for (const Sparkline& sp : sheet.sparklines) {
    const uint32_t row = sp.cell.row, col = sp.cell.col;
    // Only sparklines whose cell lies inside the grid are drawn.
    if (row < g.first_row || row > g.last_row || col < g.first_col || col > g.last_col) continue;
    // The source formula is evaluated at the sparkline's own cell.
    const Value v = calc::eval_formula_text(wb, sheet_index, row, col, sp.source);
    std::vector<std::optional<double>> values;
    const auto add = [&](const Value& e) {
      // Non-numeric entries stay as empty slots, so gaps keep their place in the series.
      values.push_back(e.is_number() ? std::optional<double>(e.as_number()) : std::nullopt);
    };
    if (v.is_array()) {
      const Array& a = v.as_array();
      // An array result supplies at most kMaxSparklineValues values; a single value supplies one.
      for (size_t i = 0; i < a.data.size() && i < kMaxSparklineValues; ++i) add(a.data[i]);
    } else {
      add(v);
    }
    const std::optional<Rgb8> rgb = sp.color.resolve(wb.theme);
    const chart::Rgba color = rgb ? chart::Rgba{rgb->r, rgb->g, rgb->b, 255} : kSparklineAuto;
    const size_t ci = col - g.first_col, ri = row - g.first_row;
    const float x = g.col_x[ci], y = g.row_y[ri];
    const float w = g.col_x[ci + 1] - x, h = g.row_y[ri + 1] - y;
    // The cell box comes from the grid's own edges. It is laid out in sheet units (divided by k)
    // and painted back at k.
    const auto items = chart::layout_sparkline(sp.kind, values, color, sp.markers, w / b.k, h / b.k);
    paint_scene(page, items, {x, y, b.k});
  }
}

void draw_picture(PdfPage& page, const Block& b, const Image& img, const SheetRect& r) {
  const auto target = [&](double len) {
    // The pixel count for a printed length: len * k points, divided by 72 points per inch, times
    // kPrintPixelsPerInch. With k 0.75, a 96-unit side is 72 points, one inch. A non-finite result
    // becomes 1, and the count is clamped to 1 through kMaxPrintPixels.
    const double px = std::ceil(len * b.k / 72 * kPrintPixelsPerInch);
    return static_cast<uint32_t>(std::clamp(std::isfinite(px) ? px : 1.0, 1.0, double(kMaxPrintPixels)));
  };
  const uint32_t tw = target(r.w), th = target(r.h);
  const std::span<const uint8_t> bytes = img.data.bytes();
  const auto format = picture::sniff(bytes);
  // Only PNG and JPEG are drawn; any other picture is skipped without output.
  if (!format || (*format != picture::Format::Png && *format != picture::Format::Jpeg)) return;
  const auto size = picture::header_size(bytes);
  // The header's stated size is checked before decoding, so a zero-sized or oversized picture is
  // refused without paying for the decode.
  if (!size || size->first == 0 || size->second == 0 ||
      uint64_t(size->first) * size->second > kMaxPrintedPicturePixels)
    return;
  auto decoded = picture::decode(bytes, format);
  if (!decoded || decoded->width == 0 || decoded->height == 0) return;
  std::vector<uint8_t> rgba = to_rgba8(*decoded);
  uint32_t pw = decoded->width, ph = decoded->height;
  // Pictures are only reduced, never enlarged, and fit_size keeps their aspect. The page image is
  // still drawn over the whole rectangle.
  if (pw > tw || ph > th) {
    const auto [nw, nh] = fit_size(pw, ph, tw, th);
    rgba = resample_rgba(rgba, pw, ph, nw, nh);
    pw = nw;
    ph = nh;
  }
  const PdfPoint o = b.origin(r);
  page.image(o.x, o.y, static_cast<float>(r.w * b.k), static_cast<float>(r.h * b.k), rgba, pw, ph);
}

void draw_shape_text(PdfPage& page, const Block& b, float s, const Workbook& wb, const Shape& sh, float x, float y,
                     float w, float h) {
  const ShapeFormat fmt = sh.format.value_or(ShapeFormat{});
  const float k = b.k;
  // A stated or default size is clamped to 1 through 4000 points, then multiplied by the plan's
  // scale.
  const float size = std::clamp(fmt.font_size.value_or(kShapeFontSize), kMinShapeFont, kMaxShapeFont) * s;
  const PdfFont font = pdf::font_variant(pdf::font_family(fmt.font.value_or("")), fmt.bold, fmt.italic);
  const std::optional<Rgb8> rgb = fmt.text_color ? fmt.text_color->resolve(wb.theme) : std::nullopt;
  const PdfColor color = rgb ? opaque(*rgb) : PdfColor{0, 0, 0, 255};
  // Lines wrap inside 2 sheet units of padding on each side. The width is never less than one font
  // size, so a narrow shape still gets some text per line.
  const std::vector<std::string> lines = wrap_lines(sh.text, font, size, std::max(size, w - 4 * k));
  // Text is capped at kMaxShapeTextLines lines, and only those lines count toward the height used
  // for placement.
  const size_t shown = std::min(lines.size(), kMaxShapeTextLines);
  const float block_h = size * static_cast<float>(shown) * kLineHeight;
  const bool box = sh.kind == ShapeKind::TextBox;
  // Text boxes default to top-left text; the other shapes default to centred text.
  const ShapeTextAnchor anchor = fmt.anchor.value_or(box ? ShapeTextAnchor::Top : ShapeTextAnchor::Middle);
  const ShapeTextAlign align = fmt.align.value_or(box ? ShapeTextAlign::Left : ShapeTextAlign::Center);
  // Top and bottom anchors keep 2 sheet units from the edge. Middle centres the text: 3 lines at
  // size 11 make block_h 39.6, so the text starts (h - 39.6) / 2 below y.
  const float top = anchor == ShapeTextAnchor::Top      ? y + 2 * k
                    : anchor == ShapeTextAnchor::Middle ? y + (h - block_h) / 2
                                                        : y + h - 2 * k - block_h;
  for (size_t i = 0; i < shown; ++i) {
    const float wi = pdf::text_width(font, size, lines[i]);
    const float lx = align == ShapeTextAlign::Left ? x + 2 * k : align == ShapeTextAlign::Center ? x + (w - wi) / 2 : x + w - 2 * k - wi;
    page.text(lx, top + kBaseline * size + static_cast<float>(i) * kLineHeight * size, size, font, color, lines[i]);
  }
}

void draw_shape(PdfPage& page, const Block& b, float s, const Workbook& wb, const Shape& sh, const SheetRect& r) {
  const PdfPoint o = b.origin(r);
  const float x = o.x, y = o.y, w = static_cast<float>(r.w * b.k), h = static_cast<float>(r.h * b.k), k = b.k;
  const std::optional<Rgb8> fill_rgb = sh.fill.resolve(wb.theme);
  // A fill that resolves to nothing leaves the shape unfilled.
  const std::optional<PdfColor> fill = fill_rgb ? std::optional(opaque(*fill_rgb)) : std::nullopt;
  std::optional<PdfStroke> outline;
  const bool no_line = sh.format && sh.format->no_line;
  // An outline is drawn only when the line colour is not Auto and the format does not turn lines
  // off. Its width is 0.75 sheet units, at least 0.25 points.
  if (!sh.line.is_auto() && !no_line) {
    const Rgb8 c = sh.line.resolve(wb.theme).value_or(Rgb8{});
    outline = PdfStroke{opaque(c), std::max(0.75f * k, 0.25f)};
  }
  const auto poly = [&](std::vector<PdfPoint> pts) { page.polygon(pts, fill, outline); };
  switch (sh.kind) {
    case ShapeKind::Line:
    case ShapeKind::Arrow: {
      // Lines take the outline colour, else the fill, else black. They run from the rectangle's
      // top-left to its bottom-right.
      const PdfColor c = outline ? outline->color : fill.value_or(PdfColor{0, 0, 0, 255});
      const PdfPoint e{x + w, y + h};
      page.line(x, y, e.x, e.y, std::max(k, 0.3f), c);
      if (sh.kind == ShapeKind::Arrow) {
        // The head is a filled triangle at the end point. Its barbs go back kArrowHead * k along
        // the shaft's angle, turned by plus and minus kArrowSpread.
        const float t = std::atan2(h, w), len = kArrowHead * k;
        const std::vector<PdfPoint> head{e,
                                         {e.x - len * std::cos(t + kArrowSpread), e.y - len * std::sin(t + kArrowSpread)},
                                         {e.x - len * std::cos(t - kArrowSpread), e.y - len * std::sin(t - kArrowSpread)}};
        page.polygon(head, c, std::nullopt);
      }
      break;
    }
    case ShapeKind::Ellipse: {
      std::vector<PdfPoint> pts;
      pts.reserve(kEllipsePoints);
      for (int i = 0; i < kEllipsePoints; ++i) {
        // The ellipse is a 72-point polygon inscribed in the rectangle.
        const float a = 2 * std::numbers::pi_v<float> * static_cast<float>(i) / kEllipsePoints;
        pts.push_back({x + w / 2 + std::cos(a) * w / 2, y + h / 2 + std::sin(a) * h / 2});
      }
      poly(std::move(pts));
      break;
    }
    case ShapeKind::Triangle: poly({{x + w / 2, y}, {x + w, y + h}, {x, y + h}}); break;
    case ShapeKind::Rectangle:
    case ShapeKind::RoundedRectangle:
    case ShapeKind::TextBox:
    case ShapeKind::Icon:
    // These kinds are all painted as the rectangle's four corners.
    case ShapeKind::Ink: poly({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}); break;
  }
  // Text is painted after the fill and outline, so it is not covered by them.
  if (!sh.text.empty()) draw_shape_text(page, b, s, wb, sh, x, y, w, h);
}

}  // namespace

PdfColor flatten(chart::Rgba c) {
  const auto mix = [&](uint8_t v) {
    // Mixes each channel over white by its alpha, so the PDF colour is opaque. A channel of 0 at
    // alpha 128 gives (0 + 255 * 127) / 255 = 127.
    return static_cast<uint8_t>((uint32_t(v) * c.a + 255u * (255u - c.a)) / 255u);
  };
  return {mix(c.r), mix(c.g), mix(c.b), 255};
}

void paint_scene(PdfPage& page, std::span<const chart::SceneItem> items, SceneTransform t) {
  for (const chart::SceneItem& item : items) {
    // Each scene item is painted through the same transform. Rectangles paint their fill before
    // their stroke; any alternative without its own branch goes to paint_text.
    std::visit(
        [&](const auto& it) {
          using T = std::decay_t<decltype(it)>;
          if constexpr (std::is_same_v<T, chart::Rect>) {
            const PdfPoint p = at(t, it.x, it.y);
            if (it.fill) page.fill_rect(p.x, p.y, t.f * it.w, t.f * it.h, flatten(*it.fill));
            if (it.stroke)
              page.stroke_rect(p.x, p.y, t.f * it.w, t.f * it.h, stroke_width(t.f, it.stroke->width),
                               flatten(it.stroke->color));
          } else if constexpr (std::is_same_v<T, chart::Polyline>) {
            // Dash lengths scale with the transform, so the pattern keeps its proportions at any
            // zoom.
            const float dash[] = {kDashOn * t.f, kDashOff * t.f};
            page.polyline(mapped(it.points, t), stroke_width(t.f, it.width), flatten(it.color),
                          it.dashed ? std::span<const float>(dash) : std::span<const float>());
          } else if constexpr (std::is_same_v<T, chart::Polygon>) {
            page.polygon(mapped(it.points, t), flatten(it.fill), scene_stroke(it.stroke, t.f));
          } else if constexpr (std::is_same_v<T, chart::Wedge>) {
            paint_wedge(page, it, t);
          } else if constexpr (std::is_same_v<T, chart::Circle>) {
            const PdfPoint c = at(t, it.cx, it.cy);
            const std::optional<PdfColor> fill = it.fill ? std::optional(flatten(*it.fill)) : std::nullopt;
            page.circle(c.x, c.y, t.f * it.radius, fill, scene_stroke(it.stroke, t.f));
          } else {
            paint_text(page, it, t);
          }
        },
        item);
  }
}

void draw_page_objects(PdfPage& page, const PageGrid& g, float plan_scale, const Workbook& wb, size_t sheet_index,
                       const Sheet& sheet) {
  const size_t cols = size_t(g.last_col) - g.first_col + 2, rows = size_t(g.last_row) - g.first_row + 2;
  // The grid must hold one more edge than it has columns and rows. An empty or inverted block
  // draws nothing.
  if (g.first_col > g.last_col || g.first_row > g.last_row || g.col_x.size() < cols || g.row_y.size() < rows) return;
  // Written so that a NaN scale also fails the test.
  if (!(g.scale > 0) || !std::isfinite(g.scale)) return;
  Block b;
  // The block's extent is taken from the sheet's offsets, the same measure object_rect uses. Every
  // object is then placed relative to the same origin on every page.
  b.bx0 = sheet.col_offset(g.first_col);
  b.bx1 = sheet.col_offset(g.last_col + 1);
  b.by0 = sheet.row_offset(g.first_row);
  b.by1 = sheet.row_offset(g.last_row + 1);
  b.px0 = g.col_x.front();
  b.py0 = g.row_y.front();
  b.k = g.scale;

  // The clip cuts objects at the block's edges; saving and restoring the state keeps it from
  // reaching later drawing.
  page.save_state();
  page.clip_rect(b.px0, b.py0, g.col_x[cols - 1] - b.px0, g.row_y[rows - 1] - b.py0);
  // Sparklines are painted first, then pictures, shapes and charts, each over the ones before.
  draw_sparklines(page, g, b, wb, sheet_index, sheet);
  for (const Image& img : sheet.images) {
    const SheetRect r = object_rect(sheet, img.anchor);
    if (b.shows(r)) draw_picture(page, b, img, r);
  }
  for (const Shape& sh : sheet.shapes) {
    const SheetRect r = object_rect(sheet, sh.anchor);
    // A line or arrow along one axis has no extent across it and still prints.
    const bool line = sh.kind == ShapeKind::Line || sh.kind == ShapeKind::Arrow;
    // Lines need a nonzero length. They meet the block inclusively, so one lying exactly on a
    // block edge still prints.
    if (line ? (r.w > 0 || r.h > 0) && r.x + r.w >= b.bx0 && r.x <= b.bx1 && r.y + r.h >= b.by0 && r.y <= b.by1
             : b.shows(r))
      draw_shape(page, b, plan_scale, wb, sh, r);
  }
  // Charts measure text with the same fonts that paint_text draws in, so their layout fits the
  // printed labels.
  const chart::TextMeasurer measure = [](std::string_view text, float size, bool bold) {
    return pdf::text_width(scene_font(bold), size, text);
  };
  for (const Chart& chart : sheet.charts) {
    const SheetRect r = object_rect(sheet, chart.anchor);
    if (!b.shows(r)) continue;
    const chart::ChartData data = chart::resolve_chart_data(wb, sheet_index, chart);
    const chart::ChartScene scene =
        chart::layout_chart(chart, data, static_cast<float>(r.w), static_cast<float>(r.h), measure);
    const PdfPoint o = b.origin(r);
    paint_scene(page, scene.items, {o.x, o.y, b.k});
  }
  page.restore_state();
}

std::pair<uint32_t, uint32_t> fit_size(uint32_t width, uint32_t height, uint32_t tw, uint32_t th) {
  // A zero-sized source gives 1 by 1 rather than dividing by zero.
  if (width == 0 || height == 0) return {1, 1};
  // The smaller ratio keeps the aspect and fits both sides: 1000 by 500 into 400 by 400 gives a
  // ratio of 0.4, so 400 by 200.
  const double ratio = std::min(double(tw) / width, double(th) / height);
  const auto side = [](double v) {
    // Each rounded side is kept between 1 and the largest uint32_t.
    return static_cast<uint32_t>(std::clamp(std::round(v), 1.0, 4'294'967'295.0));
  };
  return {side(width * ratio), side(height * ratio)};
}

std::vector<uint8_t> resample_rgba(std::span<const uint8_t> rgba, uint32_t width, uint32_t height, uint32_t nw,
                                   uint32_t nh) {
  // A zero side or a buffer shorter than width * height pixels gives an empty result.
  if (width == 0 || height == 0 || nw == 0 || nh == 0 || rgba.size() / 4 < uint64_t(width) * height) return {};
  // Per output column (or row): the source lines it covers and each one's share.
  struct Tap {
    uint32_t first = 0;
    std::vector<double> weights;
  };
  // An area average: output i covers the source interval [i * step, (i + 1) * step), and each
  // source line's weight is its overlap divided by step, so the weights sum to 1. With src 3 and
  // dst 2, step is 1.5: output 0 weighs sources 0 and 1 by 0.667 and 0.333, and output 1 weighs
  // sources 1 and 2 by 0.333 and 0.667.
  const auto taps = [](uint32_t src, uint32_t dst) {
    std::vector<Tap> out(dst);
    const double step = double(src) / dst;
    for (uint32_t i = 0; i < dst; ++i) {
      const double a = i * step, z = std::min((i + 1) * step, double(src));
      Tap& t = out[i];
      t.first = static_cast<uint32_t>(a);
      for (uint32_t s = t.first; s < src && s < z; ++s) t.weights.push_back((std::min(s + 1.0, z) - std::max(double(s), a)) / step);
    }
    return out;
  };
  const std::vector<Tap> xs = taps(width, nw), ys = taps(height, nh);
  // Columns first, into a width-reduced image of full height.
  std::vector<float> mid(size_t(nw) * height * 4);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = rgba.data() + size_t(y) * width * 4;
    for (uint32_t x = 0; x < nw; ++x) {
      double acc[4] = {0, 0, 0, 0};
      const Tap& t = xs[x];
      for (size_t i = 0; i < t.weights.size(); ++i)
        for (int c = 0; c < 4; ++c) acc[c] += t.weights[i] * row[(t.first + i) * 4 + c];
      for (int c = 0; c < 4; ++c) mid[(size_t(y) * nw + x) * 4 + c] = static_cast<float>(acc[c]);
    }
  }
  std::vector<uint8_t> out(size_t(nw) * nh * 4);
  for (uint32_t y = 0; y < nh; ++y) {
    const Tap& t = ys[y];
    for (uint32_t x = 0; x < nw; ++x) {
      double acc[4] = {0, 0, 0, 0};
      for (size_t i = 0; i < t.weights.size(); ++i)
        for (int c = 0; c < 4; ++c) acc[c] += t.weights[i] * mid[((t.first + i) * size_t(nw) + x) * 4 + c];
      for (int c = 0; c < 4; ++c)
        out[(size_t(y) * nw + x) * 4 + c] = static_cast<uint8_t>(std::clamp(std::round(acc[c]), 0.0, 255.0));
    }
  }
  return out;
}

std::vector<uint8_t> to_rgba8(const picture::Decoded& d) {
  using picture::Layout;
  const size_t n = size_t(d.width) * d.height;
  // The layout decides the samples per pixel and the bytes per sample.
  size_t channels = 4, bytes = 1;
  switch (d.layout) {
    case Layout::Gray8: channels = 1; break;
    case Layout::GrayAlpha8: channels = 2; break;
    case Layout::Rgb8: channels = 3; break;
    case Layout::Rgba8: channels = 4; break;
    case Layout::Gray16: channels = 1, bytes = 2; break;
    case Layout::GrayAlpha16: channels = 2, bytes = 2; break;
    case Layout::Rgb16: channels = 3, bytes = 2; break;
    case Layout::Rgba16: channels = 4, bytes = 2; break;
  }
  // A pixel buffer shorter than its layout needs gives an empty result.
  if (d.pixels.size() < n * channels * bytes) return {};
  const auto sample = [&](size_t i, size_t c) -> uint8_t {
    const size_t at = (i * channels + c) * bytes;
    if (bytes == 1) return d.pixels[at];
    uint16_t v = 0;
    // A 16-bit sample is read in host byte order, and its high byte is kept.
    std::memcpy(&v, d.pixels.data() + at, 2);
    return static_cast<uint8_t>(v >> 8);
  };
  std::vector<uint8_t> out(n * 4);
  for (size_t i = 0; i < n; ++i) {
    uint8_t* p = out.data() + i * 4;
    if (channels <= 2) {
      // Gray is copied into all three colour channels. A layout without alpha gets 255.
      p[0] = p[1] = p[2] = sample(i, 0);
      p[3] = channels == 2 ? sample(i, 1) : 255;
    } else {
      p[0] = sample(i, 0);
      p[1] = sample(i, 1);
      p[2] = sample(i, 2);
      p[3] = channels == 4 ? sample(i, 3) : 255;
    }
  }
  return out;
}

}  // namespace tabryn::print
