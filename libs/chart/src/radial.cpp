// The chart kinds without rectangular axes: pie, doughnut and sunburst wedges, radar spokes and rings,
// centred funnel bars and a flat squarified treemap.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "tabryn/chart/kinds.h"
#include "tabryn/chart/layout.h"
#include "tabryn/chart/scene_builder.h"

namespace tabryn::chart {

namespace {

constexpr float kTwoPi = 2 * std::numbers::pi_v<float>;
constexpr Rgba kWhite = rgb(0xFFFFFF);
constexpr Rgba kDarkText = rgb(0x262626);
constexpr float kWedgeOutline = 1.5f;
// Wedges with a sweep at or below this are skipped, though the start angle still advances by their
// sweep.
constexpr float kMinSweep = 0.0001f;
// Shortest arc, measured at the label radius, that may carry a label.
constexpr float kMinLabelArc = 9.0f;
// Above this many points no pie label is made at all.
constexpr size_t kMaxPieLabels = 200;
constexpr size_t kMaxRadarSpokesDrawn = 72;
constexpr float kRadarRingLabelSize = 8.1f;
// Circle resolution for rings with too few spokes: 49 points over 48 steps end where they start.
constexpr size_t kRadarCirclePoints = 49;
constexpr size_t kMaxFunnelLabelsMeasured = 2000;
constexpr float kMinFunnelLabelSlot = 8.1f;

// Missing values and indices past the series length count as 0, and signs are dropped, so
// negatives size wedges and funnel bars by their absolute value.
std::vector<double> point_magnitudes(const SeriesData& s, size_t count) {
  std::vector<double> m(count, 0.0);
  for (size_t i = 0; i < count && i < s.values.size(); ++i)
    if (s.values[i]) m[i] = std::fabs(*s.values[i]);
  return m;
}

}  // namespace

// Point 0 takes the first series' colour, and later points cycle through the palette, or
// default_series_color when there is none. Example: a palette of 3 gives point 4 palette[1].
Rgba point_color(const ChartData& data, size_t i) {
  if (i == 0 && !data.series.empty()) return data.series[0].color;
  if (!data.palette.empty()) return data.palette[i % data.palette.size()];
  return default_series_color(i);
}

// White text goes on fills whose luma with the usual 0.299/0.587/0.114 weights is below 150, and
// dark text on all others.
Rgba contrast_color(Rgba c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b < 150 ? kWhite : kDarkText; }

// Wedges of the first series run clockwise from the top, the same convention the sin/cos label
// placement uses. A ratio of 0 gives a full pie; otherwise the hole radius is ratio × R.
void layout_pie(SceneBuilder& b, bool data_labels, const ChartData& data, PlotRect plot, float ratio,
                bool category_labels_on) {
  if (data.series.empty()) return;
  const SeriesData& s = data.series[0];
  const size_t count = std::min(s.values.size(), kMaxPiePoints);
  const std::vector<double> m = point_magnitudes(s, count);
  double total = 0;
  for (double x : m) total += x;
  // Nothing is drawn when all magnitudes are zero or their sum is not finite.
  if (!std::isfinite(total) || !(total > 0)) return;
  // R is 92% of half the smaller side; below 2 the pie is skipped.
  const float R = std::min(plot.width, plot.height) * 0.5f * 0.92f;
  if (R < 2) return;
  const float cx = plot.left + plot.width / 2, cy = plot.top + plot.height / 2;
  const float inner = ratio * R, T = R - inner;
  // Labels sit at the ring's middle radius for a doughnut and at 65% of R for a pie. Example: R
  // 100 and ratio 0.5 give inner 50, T 50 and ell 75.
  const float ell = inner > 0 ? (R + inner) / 2 : 0.65f * R;
  const LabelFormat fmt = label_format(s.number_format);
  std::vector<Text> labels;
  float a = 0;
  for (size_t i = 0; i < count; ++i) {
    const float sweep = float(m[i] / total) * kTwoPi;
    if (sweep <= kMinSweep) {
      a += sweep;
      continue;
    }
    const Rgba fill = point_color(data, i);
    // The end angle is clamped to a full turn, guarding against drift in the summed float sweeps.
    b.push(Wedge{SceneStroke{kWhite, kWedgeOutline}, cx, cy, R, inner, a, std::min(a + sweep, kTwoPi), fill});
    std::string text;
    // Category labels take precedence over value labels, and a missing value shows as 0.
    if (count <= kMaxPieLabels) {
      if (category_labels_on)
        text = category_label(data, i);
      else if (data_labels)
        text = format_axis_value(fmt, i < s.values.size() ? s.values[i].value_or(0.0) : 0.0, std::nullopt);
    }
    // The arc at the label radius must be at least 9, and the text must fit that arc or the ring
    // thickness T, which for a pie is R. Example: a sweep of 0.2 at ell 75 gives an arc of 15.
    if (!text.empty() && sweep * ell >= kMinLabelArc && std::max(sweep * ell, T) >= b.measure(text, kLabelSize)) {
      const float mid = a + sweep / 2;
      labels.push_back(Text{std::move(text), cx + ell * std::sin(mid), cy - ell * std::cos(mid), kLabelSize,
                            contrast_color(fill), 0, false, HorizAnchor::Center, VertAnchor::Middle});
    }
    a += sweep;
  }
  // Labels are pushed only after every wedge, so they follow all wedges in draw order.
  for (Text& t : labels) b.push(std::move(t));
}

// The spoke count is the longest of the category list and every series, capped at kMaxRadarSpokes.
void layout_radar(SceneBuilder& b, bool gridlines, const ChartData& data, PlotRect plot) {
  size_t n = data.categories.size();
  for (const SeriesData& s : data.series) n = std::max(n, s.values.size());
  n = std::min(n, kMaxRadarSpokes);
  if (n == 0) return;
  const std::vector<std::string> labels = category_labels(data, 0, n);
  float widest = 0;
  for (const std::string& l : labels) widest = std::max(widest, b.measure(l, kLabelSize));
  const float lw = std::min(widest, 0.2f * plot.width);
  // R leaves each side label room plus 8, and 37.2 of height. Below 5, or when R is NaN, nothing
  // is drawn.
  const float R = std::max(0.0f, std::min(plot.width - 2 * (lw + 8), plot.height - 37.2f) / 2);
  if (!(R >= 5)) return;
  const float cx = plot.left + plot.width / 2, cy = plot.top + plot.height / 2;
  auto angle = [&](size_t j) { return float(j) / float(n) * kTwoPi; };

  bool found = false;
  // lo and hi span the present values of all series; with no value the scale is built from 0..0.
  double lo = 0, hi = 0;
  for (const SeriesData& s : data.series)
    for (const auto& v : s.values) {
      if (!v) continue;
      lo = found ? std::min(lo, *v) : *v;
      hi = found ? std::max(hi, *v) : *v;
      found = true;
    }
  const AxisScale scale = found ? nice_scale(lo, hi, true) : nice_scale(0, 0, true);
  const LabelFormat fmt = label_format(data.series.empty() ? "General" : data.series[0].number_format);
  const std::vector<double> ticks = axis_ticks(scale);
  // d is the radial distance between rings, and k thins ring labels to at least 11.7 apart.
  // Example: R 100 with 6 ticks gives d 20 and k 1; 21 ticks give d 5 and k 3.
  const float d = std::max(R / float(std::max<size_t>(ticks.size() > 0 ? ticks.size() - 1 : 0, 1)), 0.001f);
  const size_t k = std::max<size_t>(1, size_t(std::ceil(11.7f / d)));
  for (size_t i = 0; i < ticks.size(); ++i) {
    const float r = value_fraction(ticks[i], scale.min, scale.max) * R;
    if (r > 0.5f && gridlines) {
      std::vector<PointF> ring;
      // With one or two spokes a polygon would collapse to a line, so rings are drawn as circles.
      if (n <= 2) {
        for (size_t m = 0; m < kRadarCirclePoints; ++m) {
          const float t = float(m) / 48.0f * kTwoPi;
          ring.push_back({cx + r * std::sin(t), cy - r * std::cos(t)});
        }
      } else {
        for (size_t j = 0; j < n; ++j) ring.push_back({cx + r * std::sin(angle(j)), cy - r * std::cos(angle(j))});
        ring.push_back(ring.front());
      }
      if (ring.size() >= 2) b.push(Polyline{std::move(ring), kGridColor, 0.75f, false});
    }
    if (i % k == 0) {
      const std::string t = format_axis_value(fmt, ticks[i], scale.major_unit);
      push_text(b, cx - 3, cy - r, t, kRadarRingLabelSize, kLabelColor, HorizAnchor::Right, VertAnchor::Middle);
    }
  }
  // Every step-th spoke is drawn so that at most 72 appear. Example: 100 spokes give step 2, so 50
  // are drawn.
  const size_t step = std::max<size_t>(1, (n + kMaxRadarSpokesDrawn - 1) / kMaxRadarSpokesDrawn);
  for (size_t j = 0; j < n; j += step) {
    const float a = angle(j), sa = std::sin(a), ca = std::cos(a);
    b.push(Polyline{{{cx, cy}, {cx + R * sa, cy - R * ca}}, kGridColor, 0.75f, false});
    const std::string t = fit_text(b, labels[j], kLabelSize, std::max(lw, 20.0f));
    // Anchors face away from the centre: labels right of centre start at their point, left of it
    // end there, and near the vertical axis they are centred.
    const HorizAnchor h = sa > 0.1f ? HorizAnchor::Left : sa < -0.1f ? HorizAnchor::Right : HorizAnchor::Center;
    const VertAnchor v = ca > 0.1f ? VertAnchor::Bottom : ca < -0.1f ? VertAnchor::Top : VertAnchor::Middle;
    push_text(b, cx + (R + 6) * sa, cy - (R + 6) * ca, t, kLabelSize, kLabelColor, h, v);
  }
  for (const SeriesData& s : data.series) {
    std::vector<PointF> pts;
    pts.reserve(n + 1);
    for (size_t j = 0; j < n; ++j) {
      // Missing values plot at the scale minimum.
      const double v = j < s.values.size() && s.values[j] ? *s.values[j] : scale.min;
      const float r = value_fraction(v, scale.min, scale.max) * R;
      pts.push_back({cx + r * std::sin(angle(j)), cy - r * std::cos(angle(j))});
    }
    // Repeating the first point closes the outline; n > 0 here, so pts is never empty.
    pts.push_back(pts.front());
    b.push(Polyline{std::move(pts), s.color, 2.0f, false});
  }
}

// Bars for the first series are centred on one vertical line, each as wide as its magnitude over
// the largest. Category labels are right-aligned in a left column.
void layout_funnel(SceneBuilder& b, bool data_labels, const ChartData& data, PlotRect plot) {
  if (data.series.empty()) return;
  const SeriesData& s = data.series[0];
  const size_t n = std::min(std::max(data.categories.size(), s.values.size()), kMaxCategorySlots);
  if (n == 0) return;
  const std::vector<double> m = point_magnitudes(s, n);
  // The largest magnitude scales every bar; all-zero data draws nothing.
  const double top = std::max(0.0, *std::max_element(m.begin(), m.end()));
  if (!(top > 0)) return;
  const std::vector<std::string> labels = category_labels(data, 0, n);
  float widest = 0;
  for (size_t i = 0; i < std::min(n, kMaxFunnelLabelsMeasured); ++i)
    widest = std::max(widest, b.measure(labels[i], kLabelSize));
  const float lw = std::min(8 + widest, 0.35f * plot.width);
  const float bw = plot.width - lw;
  if (!std::isfinite(bw) || !(bw > 4)) return;
  const LabelFormat fmt = label_format(s.number_format);
  // Each category gets an equal slot, and its bar fills 85% of the slot, centred within it.
  const float x0 = plot.left + lw, slot = plot.height / float(n), bh = 0.85f * slot, xc = x0 + bw / 2;
  for (size_t i = 0; i < n; ++i) {
    const float w = float(m[i] / top) * bw;
    const float y = plot.top + float(i) * slot + (slot - bh) / 2;
    if (w > 0) b.push(Rect{std::nullopt, x0 + (bw - w) / 2, y, w, bh, 0, s.color});
    // In slots shorter than kMinFunnelLabelSlot the bar is drawn but both labels are skipped.
    if (!(slot >= kMinFunnelLabelSlot)) continue;
    const float yc = y + bh / 2;
    if (data_labels) {
      const std::string t = format_axis_value(fmt, i < s.values.size() ? s.values[i].value_or(0.0) : 0.0, std::nullopt);
      const float tw = b.measure(t, kLabelSize);
      // Value text takes the bar's contrast colour only when the bar is at least 4 wider than the
      // text, and the plain label colour otherwise.
      push_text(b, xc, yc, t, kLabelSize, w >= tw + 4 ? contrast_color(s.color) : kLabelColor, HorizAnchor::Center,
                VertAnchor::Middle);
    }
    const std::string l = fit_text(b, labels[i], kLabelSize, lw - 8);
    push_text(b, x0 - 6, yc, l, kLabelSize, kLabelColor, HorizAnchor::Right, VertAnchor::Middle);
  }
}

namespace {

// The part of the plot not yet taken by laid-out rows.
struct FreeRect {
  double x, y, w, h;
};

// Value index in the first series, its raw value, and its share of the plot area.
struct TreemapItem {
  size_t index;
  double value;
  double area;
};

// Worst aspect ratio of the first `count` items plus an optional extra area (negative means none)
// along a side of length `side`; lower is squarer. It is infinity when side or total is not
// positive. Example: side 10 with areas 20 and 30 gives s 50 and max(1.2, 1.25) = 1.25.
double worst(const std::vector<TreemapItem>& row, size_t count, double extra, double side) {
  double s = 0, amin = std::numeric_limits<double>::infinity(), amax = 0;
  for (size_t i = 0; i < count; ++i) {
    s += row[i].area;
    amin = std::min(amin, row[i].area);
    amax = std::max(amax, row[i].area);
  }
  if (extra >= 0) {
    s += extra;
    amin = std::min(amin, extra);
    amax = std::max(amax, extra);
  }
  if (!(side > 0) || !(s > 0)) return std::numeric_limits<double>::infinity();
  return std::max(side * side * amax / (s * s), (s * s) / (side * side * amin));
}

// A wider-than-tall free rect gets a column of thickness d at its left; otherwise a strip of
// height d goes across its top. That strip is then removed from F. Example: F 100×50 with areas
// 600 and 400 gives d 20, cells 20×30 and 20×20, and F becomes 80 wide.
void squarify_row(const std::vector<TreemapItem>& row, FreeRect& F, std::vector<TreemapCell>& cells) {
  double s = 0;
  for (const TreemapItem& it : row) s += it.area;
  if (!(s > 0)) return;
  if (F.w >= F.h) {
    const double d = s / std::max(F.h, 0.000001);
    double y = F.y;
    for (const TreemapItem& it : row) {
      const double h = it.area / std::max(d, 0.000001);
      cells.push_back({it.index, float(F.x), float(y), float(d), float(h)});
      y += h;
    }
    F.x += d;
    F.w = std::max(F.w - d, 0.0);
  } else {
    const double d = s / std::max(F.w, 0.000001);
    double x = F.x;
    for (const TreemapItem& it : row) {
      const double w = it.area / std::max(d, 0.000001);
      cells.push_back({it.index, float(x), float(F.y), float(w), float(d)});
      x += w;
    }
    F.y += d;
    F.h = std::max(F.h - d, 0.0);
  }
}

}  // namespace

// Only positive values among the first kMaxTreemapValues get cells; missing, zero and negative
// values are left out. Each cell's area is its share of the value sum times the plot area.
std::vector<TreemapCell> treemap_cells(const ChartData& data, PlotRect plot) {
  std::vector<TreemapCell> cells;
  if (data.series.empty()) return cells;
  const auto& vals = data.series[0].values;
  std::vector<TreemapItem> items;
  for (size_t i = 0; i < std::min(vals.size(), kMaxTreemapValues); ++i)
    if (vals[i] && *vals[i] > 0) items.push_back({i, *vals[i], 0.0});
  // Largest first, ties in index order; values are finite and positive here, so > is a total order.
  std::stable_sort(items.begin(), items.end(), [](const TreemapItem& a, const TreemapItem& c) { return a.value > c.value; });
  double sum = 0;
  for (const TreemapItem& it : items) sum += it.value;
  const double area = double(plot.width) * double(plot.height);
  if (!(area > 0) || !(sum > 0)) return cells;
  for (TreemapItem& it : items) it.area = it.value * area / sum;
  FreeRect F{plot.left, plot.top, plot.width, plot.height};
  std::vector<TreemapItem> row;
  for (size_t i = 0; i < items.size();) {
    const double side = std::min(F.w, F.h);
    // The next item joins the row unless it would worsen the row's worst ratio. In that case the
    // row is laid out and the same item is retried against the smaller free rect, since i does not
    // advance.
    if (row.empty() || worst(row, row.size(), items[i].area, side) <= worst(row, row.size(), -1, side)) {
      row.push_back(items[i]);
      ++i;
    } else {
      squarify_row(row, F, cells);
      row.clear();
    }
  }
  // Lays out the last open row; with no items it is empty and adds nothing.
  squarify_row(row, F, cells);
  return cells;
}

void layout_treemap(SceneBuilder& b, bool data_labels, const ChartData& data, PlotRect plot) {
  if (data.series.empty()) return;
  const LabelFormat fmt = label_format(data.series[0].number_format);
  for (const TreemapCell& c : treemap_cells(data, plot)) {
    const Rgba fill = point_color(data, c.index);
    b.push(Rect{SceneStroke{kWhite, kWedgeOutline}, c.x, c.y, c.w, c.h, 0, fill});
    // Cells of 24×14.4 or smaller get only their fill; the value line also needs a height above
    // 28.8.
    if (!(c.w > 24 && c.h > 14.4f)) continue;
    const std::string name = fit_text(b, category_label(data, c.index), kLabelSize, c.w - 8);
    push_text(b, c.x + 4, c.y + 4, name, kLabelSize, contrast_color(fill), HorizAnchor::Left, VertAnchor::Top);
    if (c.h > 28.8f && data_labels) {
      // c.index comes from treemap_cells, so it indexes the first series' values directly.
      const double v = data.series[0].values[c.index].value_or(0.0);
      const std::string t = fit_text(b, format_axis_value(fmt, v, std::nullopt), kLabelSize, c.w - 8);
      push_text(b, c.x + 4, c.y + 16.6f, t, kLabelSize, contrast_color(fill), HorizAnchor::Left, VertAnchor::Top);
    }
  }
}

}  // namespace tabryn::chart
