// Scatter, scatter-with-lines and bubble charts: value axes on both sides, markers, lines or bubbles,
// data labels and trendlines (whose extensions widen the x axis).
#include <algorithm>
#include <cmath>
#include <limits>

#include "tabryn/chart/kinds.h"
#include "tabryn/chart/scene_builder.h"
#include "tabryn/chart/series_lines.h"
#include "tabryn/chart/trend.h"

namespace tabryn::chart {

namespace {

// Lays out scatter, scatter-with-lines and bubble charts into a SceneBuilder. xy_points turns each
// series into x/y pairs. layout_xy_chart works in order: it takes the data extents over every
// present point, widens the x range for trendline extensions, builds both scales and draws the
// frame. It then maps each point to screen space and draws bubbles, a line with markers, or
// markers alone, plus optional data labels. Trendlines come last, with one shared label block. The
// pts vector is built once and indexed in step with series in every pass.
constexpr float kBubbleScale = 0.12f;
// Floor on bubble radius, so a size far below the series maximum still leaves a visible dot.
constexpr float kMinBubbleRadius = 1.0f;
constexpr uint8_t kBubbleAlpha = 192;
constexpr float kScatterLineWidth = 2.0f;
// A scatter-lines series with more values than this gets its line but no markers.
constexpr size_t kMaxMarkedLineValues = 500;

// Points with present false are skipped in every pass; x and y mean nothing for them.
struct XyPoint {
  bool present = false;
  double x = 0, y = 0;
};

// Returns one entry per y value, so index k lines up with s.values[k]. Without x_values, x is the
// 1-based position: values {4, missing, 6} give (1,4), absent, (3,6).
std::vector<XyPoint> xy_points(const SeriesData& s) {
  std::vector<XyPoint> out(s.values.size());
  for (size_t k = 0; k < s.values.size(); ++k) {
    const auto& y = s.values[k];
    std::optional<double> x = double(k + 1);
    // Once x_values exists it replaces the position outright; a shorter x list makes the trailing
    // points absent rather than falling back to k + 1.
    if (s.x_values) x = k < s.x_values->size() ? (*s.x_values)[k] : std::nullopt;
    if (x && y) out[k] = {true, *x, *y};
  }
  return out;
}

}  // namespace

void layout_xy_chart(SceneBuilder& b, const Chart& chart, const std::vector<SeriesData>& series, PlotRect plot) {
  std::vector<std::vector<XyPoint>> pts;
  pts.reserve(series.size());
  constexpr double inf = std::numeric_limits<double>::infinity();
  // Infinite sentinels let the first present point set both bounds of each range.
  double xmin = inf, xmax = -inf, ymin = inf, ymax = -inf;
  bool found = false;
  for (const SeriesData& s : series) {
    pts.push_back(xy_points(s));
    for (const XyPoint& p : pts.back()) {
      if (!p.present) continue;
      found = true;
      xmin = std::min(xmin, p.x);
      xmax = std::max(xmax, p.x);
      ymin = std::min(ymin, p.y);
      ymax = std::max(ymax, p.y);
    }
  }
  // No present point in any series: nothing is drawn, not even the frame.
  if (!found) return;
  for (size_t i = 0; i < series.size(); ++i) {
    if (series[i].trendlines.empty()) continue;
    double sx0 = inf, sx1 = -inf;
    for (const XyPoint& p : pts[i])
      if (p.present) {
        sx0 = std::min(sx0, p.x);
        sx1 = std::max(sx1, p.x);
      }
    // Both bounds stay at their sentinels only when this series has no present point.
    if (sx0 > sx1) continue;
    double fwd = 0, bwd = 0;
    for (const SeriesTrendline& t : series[i].trendlines) {
      // Moving averages never extend past the data, so they don't widen the axis.
      if (fit_kind(t.trendline.kind) == TrendFitKind::MovingAverage) continue;
      fwd = std::max(fwd, trend_extension(t.trendline.forward));
      bwd = std::max(bwd, trend_extension(t.trendline.backward));
    }
    // Widen the shared x range by this series' largest extension, e.g. points spanning 1.5..7 with
    // a forward extension of 1 push xmax to at least 8.
    xmax = std::max(xmax, sx1 + fwd);
    xmin = std::min(xmin, sx0 - bwd);
  }
  // The x axis always uses General; the y axis borrows the first series' number format.
  const ValueAxis xaxis{label_format("General"), nice_scale(xmin, xmax, false)};
  const ValueAxis yaxis{label_format(series.empty() ? "General" : series[0].number_format),
                        nice_scale(ymin, ymax, false)};
  const PlotRect in = plot_frame(b, plot, xaxis, yaxis, std::nullopt, false, chart.gridlines);
  // Stop if the inner plot is not finite or is 4 units or less on either side; the negated
  // comparison also rejects NaN.
  if (!std::isfinite(in.width) || !std::isfinite(in.height) || !(in.width > 4) || !(in.height > 4)) return;
  const AxisScale& xs = xaxis.scale;
  const AxisScale& ys = yaxis.scale;

  for (size_t i = 0; i < series.size(); ++i) {
    const SeriesData& s = series[i];
    // Screen points run parallel to pts[i]; entries for absent points keep their default value.
    std::vector<ScreenPoint> sp(pts[i].size());
    for (size_t k = 0; k < pts[i].size(); ++k) {
      const XyPoint& p = pts[i][k];
      if (!p.present) continue;
      // The y fraction is subtracted from the bottom edge, so larger values sit higher on screen.
      sp[k] = {true, in.left + value_fraction(p.x, xs.min, xs.max) * in.width,
               in.top + in.height - value_fraction(p.y, ys.min, ys.max) * in.height};
    }
    if (chart.kind == ChartKind::Bubble) {
      const bool sized = s.bubble_sizes && !s.bubble_sizes->empty();
      // L becomes the largest size in the series. With no size list, each bubble gets size 1 over
      // L = 1, i.e. the full radius.
      double L = 1;
      if (sized) {
        L = 0;
        for (const auto& z : *s.bubble_sizes)
          if (z && *z > L) L = *z;
      }
      struct Bubble {
        size_t k;
        double size;
      };
      std::vector<Bubble> bubbles;
      // At most kMaxBubbles bubbles per series, taken in point order.
      for (size_t k = 0; k < sp.size() && bubbles.size() < kMaxBubbles; ++k) {
        if (!sp[k].present) continue;
        if (!sized) {
          bubbles.push_back({k, 1.0});
          continue;
        }
        const auto z = k < s.bubble_sizes->size() ? (*s.bubble_sizes)[k] : std::nullopt;
        // Missing, zero or negative sizes, and points past the end of the size list, get no
        // bubble.
        if (z && *z > 0) bubbles.push_back({k, *z});
      }
      // Largest first, so smaller bubbles are drawn on top; the stable sort keeps point order
      // among equal sizes.
      std::stable_sort(bubbles.begin(), bubbles.end(), [](const Bubble& a, const Bubble& c) { return a.size > c.size; });
      const float side = std::min(in.width, in.height);
      Rgba fill = s.color;
      fill.a = kBubbleAlpha;
      for (const Bubble& bb : bubbles) {
        // The radius grows with the square root of size / L, so area tracks size. With side 200, a
        // size-2 bubble when the maximum is 8 gets sqrt(0.25) * 0.12 * 200 = 12, and the largest
        // gets 24.
        const float r = std::max(float(std::sqrt(bb.size / L)) * kBubbleScale * side, kMinBubbleRadius);
        b.push(Circle{SceneStroke{rgb(0xFFFFFF), 0.75f}, sp[bb.k].x, sp[bb.k].y, r, fill});
      }
    } else if (chart.kind == ChartKind::ScatterLines || s.kind == ChartKind::ScatterLines) {
      series_line(b, sp, s.color, kScatterLineWidth, LineClip{s.smooth, in});
      if (s.values.size() <= kMaxMarkedLineValues) series_markers(b, sp, s.color);
    } else {
      series_markers(b, sp, s.color);
    }
    // Labels show the y value in the y-axis format, 6 units above the point and bottom-anchored;
    // series with too many values get none.
    if (chart.data_labels && s.values.size() <= kMaxDataLabelSlots) {
      for (size_t k = 0; k < sp.size(); ++k) {
        if (!sp[k].present) continue;
        push_text(b, sp[k].x, sp[k].y - 6, format_axis_value(yaxis.format, pts[i][k].y, std::nullopt), kLabelSize,
                  kLabelColor, HorizAnchor::Center, VertAnchor::Bottom);
      }
    }
  }

  // Equation and R-squared texts from all series collect here and are drawn once.
  std::vector<std::string> trend_labels;
  for (size_t i = 0; i < series.size(); ++i) {
    if (series[i].trendlines.empty()) continue;
    std::vector<DataPoint> fit;
    // Only present points are fitted, so fit indexes need not match pts indexes.
    for (const XyPoint& p : pts[i])
      if (p.present) fit.emplace_back(p.x, p.y);
    // Maps data onto 0..1 across each axis scale; the scales are captured by value.
    DataToUnit to_unit = [xs, ys](double x, double y) {
      return std::pair{(x - xs.min) / (xs.max - xs.min), (y - ys.min) / (ys.max - ys.min)};
    };
    // Same y inversion as the point mapping, so trendlines line up with the markers.
    UnitToPlot to_plot = [in](double u, double v) {
      return PointF{float(in.left + u * in.width), float(in.top + in.height - v * in.height)};
    };
    draw_trendlines(b, series[i].trendlines, fit, to_unit, to_plot, trend_labels);
  }
  if (!trend_labels.empty()) trendline_label_block(b, in, trend_labels);
}

}  // namespace tabryn::chart
