// Column, bar, line, area and combo charts: stacked and clustered values on one or two value axes,
// drawn areas first, bars over them and lines last, with data labels and trendlines.
#include <algorithm>
#include <cmath>
#include <map>

#include "tabryn/chart/kinds.h"
#include "tabryn/chart/scene_builder.h"
#include "tabryn/chart/series_lines.h"
#include "tabryn/chart/trend.h"

namespace tabryn::chart {

namespace {

// Point budget for each edge of an area's outline, passed to thin_polyline.
constexpr size_t kAreaEdgeBudget = 4000;
constexpr float kLineWidth = 2.25f;
constexpr Rgba kLabelDark = rgb(0x262626);

enum class PlotStyle : uint8_t { Clustered, Stacked, Stacked100, Line, StackedLine, Area, StackedArea };

// Kinds that are not column, bar, line or area variants fall back to Clustered.
PlotStyle style_of(ChartKind k) {
  switch (k) {
    case ChartKind::ColumnStacked:
    case ChartKind::BarStacked: return PlotStyle::Stacked;
    case ChartKind::ColumnStacked100:
    case ChartKind::BarStacked100: return PlotStyle::Stacked100;
    case ChartKind::Line:
    case ChartKind::LineMarkers:
    case ChartKind::Scatter:
    case ChartKind::ScatterLines:
    case ChartKind::Radar:
    case ChartKind::Stock: return PlotStyle::Line;
    case ChartKind::LineStacked: return PlotStyle::StackedLine;
    case ChartKind::Area: return PlotStyle::Area;
    case ChartKind::AreaStacked: return PlotStyle::StackedArea;
    case ChartKind::ColumnClustered:
    case ChartKind::BarClustered:
    case ChartKind::Pie:
    case ChartKind::Doughnut:
    case ChartKind::Bubble:
    case ChartKind::Histogram:
    case ChartKind::Waterfall:
    case ChartKind::Funnel:
    case ChartKind::Treemap:
    case ChartKind::Sunburst:
    case ChartKind::BoxWhisker:
    case ChartKind::Combo: return PlotStyle::Clustered;
  }
  return PlotStyle::Clustered;
}

// Relies on the enumerator order: Clustered, Stacked and Stacked100 come first.
bool is_bar(PlotStyle s) { return s <= PlotStyle::Stacked100; }
bool is_line(PlotStyle s) { return s == PlotStyle::Line || s == PlotStyle::StackedLine; }
bool is_area(PlotStyle s) { return s == PlotStyle::Area || s == PlotStyle::StackedArea; }
bool is_stacked(PlotStyle s) {
  return s == PlotStyle::Stacked || s == PlotStyle::Stacked100 || s == PlotStyle::StackedLine ||
         s == PlotStyle::StackedArea;
}

// base and top are in value-axis units; for line styles only top is plotted.
struct CategoryPoint {
  bool present = false;
  double base = 0;
  double top = 0;
};

// Running stack sums per category slot: positive values grow pos, negative ones grow neg.
struct StackGroup {
  std::vector<double> pos, neg;
};

// Uses a luma estimate; fills below 150 get white text, brighter fills get the dark label colour.
Rgba inside_label_color(Rgba c) {
  return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b < 150 ? rgb(0xFFFFFF) : kLabelDark;
}

}  // namespace

bool carries_trendlines(ChartKind k) noexcept {
  static constexpr ChartKind kCarriers[] = {ChartKind::ColumnClustered, ChartKind::BarClustered, ChartKind::Line,
                                            ChartKind::LineMarkers,     ChartKind::Area,         ChartKind::Scatter,
                                            ChartKind::ScatterLines,    ChartKind::Bubble};
  return std::find(std::begin(kCarriers), std::end(kCarriers), k) != std::end(kCarriers);
}

void layout_category_chart(SceneBuilder& b, const Chart& chart, const ChartData& data, PlotRect plot,
                           bool horizontal) {
  const auto& series = data.series;
  // The slot count is the longer of the category list and the longest series, capped at
  // kMaxCategorySlots.
  size_t n = data.categories.size();
  for (const SeriesData& s : series) n = std::max(n, s.values.size());
  n = std::min(n, kMaxCategorySlots);
  if (n == 0) return;
  const size_t S = series.size();

  std::vector<ChartKind> kinds(S);
  std::vector<PlotStyle> styles(S);
  std::vector<int> side(S, 0);
  const bool any_primary = std::any_of(series.begin(), series.end(), [](const SeriesData& s) { return !s.secondary; });
  for (size_t i = 0; i < S; ++i) {
    // In a combo chart each series uses its own kind; a series whose kind is itself Combo is drawn
    // as a line.
    kinds[i] = chart.kind == ChartKind::Combo ? (series[i].kind == ChartKind::Combo ? ChartKind::Line : series[i].kind)
                                              : chart.kind;
    styles[i] = style_of(kinds[i]);
    // Secondary series get side 1 only in vertical charts and only when at least one series is
    // primary; otherwise every series shares side 0.
    side[i] = series[i].secondary && !horizontal && any_primary ? 1 : 0;
  }
  auto value_at = [&](size_t i, size_t j) -> std::optional<double> {
    const auto& v = series[i].values;
    return j < v.size() ? v[j] : std::nullopt;
  };

  // 100 % totals per side and slot.
  std::vector<double> totals[2] = {std::vector<double>(n, 0.0), std::vector<double>(n, 0.0)};
  // Totals sum absolute values, so a mixed-sign stack still spans 100 %. For 3 and -1, the total
  // is 4 and the fractions are 0.75 and -0.25.
  for (size_t i = 0; i < S; ++i) {
    if (styles[i] != PlotStyle::Stacked100) continue;
    for (size_t j = 0; j < n; ++j)
      if (auto v = value_at(i, j)) totals[side[i]][j] += std::fabs(*v);
  }

  std::map<std::pair<int, int>, StackGroup> groups;
  std::vector<std::vector<CategoryPoint>> points(S, std::vector<CategoryPoint>(n));
  for (size_t i = 0; i < S; ++i) {
    const PlotStyle st = styles[i];
    StackGroup* g = nullptr;
    if (is_stacked(st)) {
      // Each (side, style) pair gets its own sums, so stacked columns and stacked lines on the
      // same side do not add onto each other.
      auto [it, fresh] = groups.try_emplace({side[i], int(st)});
      if (fresh) {
        it->second.pos.assign(n, 0.0);
        it->second.neg.assign(n, 0.0);
      }
      g = &it->second;
    }
    for (size_t j = 0; j < n; ++j) {
      const auto v = value_at(i, j);
      CategoryPoint& p = points[i][j];
      // Stacked lines and areas count a missing value as 0 and stay present; they always stack
      // onto pos, with the result clamped to plus or minus 1e300.
      if (st == PlotStyle::StackedLine || st == PlotStyle::StackedArea) {
        const double base = g->pos[j];
        double top = base + v.value_or(0.0);
        top = std::isfinite(top) ? std::clamp(top, -1e300, 1e300) : 0.0;
        g->pos[j] = top;
        p = {true, base, top};
      } else if (st == PlotStyle::Stacked || st == PlotStyle::Stacked100) {
        // Stacked bars skip missing values and stack each sign separately. The values 2, -1 and 3
        // give the segments 0..2, 0..-1 and 2..5.
        if (!v) continue;
        double x = *v;
        if (st == PlotStyle::Stacked100) {
          const double t = totals[side[i]][j];
          // A slot whose total is 0 contributes a fraction of 0.
          x = t > 0 ? x / t : 0.0;
        }
        double& sum = x >= 0 ? g->pos[j] : g->neg[j];
        p = {true, sum, sum + x};
        sum += x;
      } else if (v) {
        p = {true, 0.0, *v};
      }
    }
  }

  // Value axes.
  std::optional<ValueAxis> axes[2];
  const bool any_secondary = std::find(side.begin(), side.end(), 1) != side.end();
  // The second axis is computed only when some series sits on side 1.
  for (int sd = 0; sd < (any_secondary ? 2 : 1); ++sd) {
    bool include_zero = false, found = false, all100 = true, any = false;
    double lo = 0, hi = 0;
    const SeriesData* first = nullptr;
    for (size_t i = 0; i < S; ++i) {
      if (side[i] != sd) continue;
      if (!first) first = &series[i];
      any = true;
      // Any bar or area series forces zero onto the axis; a side holding only lines may leave zero
      // out.
      if (!is_line(styles[i])) include_zero = true;
      if (styles[i] != PlotStyle::Stacked100) all100 = false;
      for (const CategoryPoint& p : points[i]) {
        if (!p.present) continue;
        const double a = is_line(styles[i]) ? p.top : std::min(p.base, p.top);
        const double z = is_line(styles[i]) ? p.top : std::max(p.base, p.top);
        if (!found) {
          lo = a;
          hi = z;
          found = true;
        } else {
          lo = std::min(lo, a);
          hi = std::max(hi, z);
        }
      }
    }
    // When every series on the side is a 100 % stack, the axis runs 0..1, -1..1 or -1..0 according
    // to the signs present, with 0.2 steps labelled as percentages.
    if (any && all100) {
      AxisScale s;
      s.min = lo < -1e-9 ? -1 : 0;
      s.max = (lo >= -1e-9 || hi > 1e-9) ? 1 : 0;
      s.major_unit = 0.2;
      axes[sd] = ValueAxis{label_format("0%"), s};
    } else {
      // The axis uses the number format of the first series on that side. A side with no points
      // keeps lo = hi = 0, which nice_scale turns into 0..1.
      axes[sd] = ValueAxis{label_format(first ? first->number_format : "General"), nice_scale(lo, hi, include_zero)};
    }
  }

  // Category slots, with room for forward trendline extensions.
  double ext = 0;
  // Forward trendline extensions, other than moving averages, add empty slots. With n = 10 and
  // forward 2.5, there are 13 slots, still capped.
  for (size_t i = 0; i < S; ++i) {
    if (!carries_trendlines(kinds[i])) continue;
    for (const SeriesTrendline& t : series[i].trendlines)
      if (fit_kind(t.trendline.kind) != TrendFitKind::MovingAverage)
        ext = std::max(ext, trend_extension(t.trendline.forward));
  }
  const size_t slots = size_t(std::min<double>(double(n) + std::ceil(ext), double(kMaxCategorySlots)));
  // Only real categories get labels; the extension slots are given empty labels.
  std::vector<std::string> labels = category_labels(data, 0, n);
  labels.resize(slots);

  // axes[0] is always set, because the axis loop runs at least once for side 0.
  const PlotRect in = plot_frame(b, plot, labels, *axes[0], axes[1], horizontal, chart.gridlines);
  // If the frame leaves a non-finite plot, or one no more than 4 points across, nothing is drawn
  // past the frame.
  if (!std::isfinite(in.width) || !std::isfinite(in.height) || !(in.width > 4) || !(in.height > 4)) return;

  // In horizontal charts, slot 0 sits at the bottom and later slots go upwards.
  const float band = (horizontal ? in.height : in.width) / float(slots);
  auto centre = [&](size_t j) {
    return horizontal ? in.top + in.height - (float(j) + 0.5f) * band : in.left + (float(j) + 0.5f) * band;
  };
  auto map = [&](int sd, double v) {
    const AxisScale& s = axes[sd]->scale;
    const float f = value_fraction(v, s.min, s.max);
    return horizontal ? in.left + f * in.width : in.top + in.height - f * in.height;
  };

  // Bar slots: one per clustered series, one per (side, style) of stacked bars.
  std::map<std::tuple<int, int, size_t>, size_t> slot_of;
  std::vector<size_t> bar_slot(S, 0);
  for (size_t i = 0; i < S; ++i) {
    if (!is_bar(styles[i])) continue;
    const size_t key_series = styles[i] == PlotStyle::Clustered ? i : SIZE_MAX;
    auto [it, fresh] = slot_of.try_emplace({side[i], int(styles[i]), key_series}, slot_of.size());
    bar_slot[i] = it->second;
  }
  const size_t k = std::max<size_t>(slot_of.size(), 1);
  // Each of the k bar slots is band/(1.5 + k) wide and g is half the group width. For band 50 and
  // k = 3, w is about 11.1 and g about 16.7, leaving 0.75 w of gap on each side.
  const float w = band / (1.5f + float(k));
  const float g = float(k) * w * 0.5f;
  // Data labels are suppressed when there are more than kMaxDataLabelSlots slots.
  const bool labels_on = chart.data_labels && n <= kMaxDataLabelSlots;
  std::vector<LabelFormat> fmts;
  fmts.reserve(S);
  for (const SeriesData& s : series) fmts.push_back(label_format(s.number_format));
  auto label_text = [&](size_t i, double v) { return format_axis_value(fmts[i], v, std::nullopt); };

  // Areas first.
  for (size_t i = 0; i < S && !horizontal; ++i) {
    if (!is_area(styles[i])) continue;
    std::vector<PointF> top, base;
    std::vector<Text> pending;
    top.reserve(n);
    base.reserve(n);
    for (size_t j = 0; j < n; ++j) {
      const CategoryPoint& p = points[i][j];
      const float x = centre(j);
      // A non-stacked area drops to the zero line at a missing point rather than breaking its
      // outline.
      const float ty = map(side[i], p.present ? p.top : 0.0), by = map(side[i], p.present ? p.base : 0.0);
      top.push_back({x, ty});
      base.push_back({x, by});
      // Labels are collected and pushed after the polygon so they paint over their own area.
      if (labels_on && p.present)
        if (auto v = value_at(i, j)) {
          std::string t = label_text(i, *v);
          if (!t.empty())
            pending.push_back(Text{std::move(t), x, ty - 5, kLabelSize, kLabelColor, 0, false, HorizAnchor::Center,
                                   VertAnchor::Bottom});
        }
    }
    // A single-point area is widened to plus or minus 0.3 band, so its outline still has four
    // points.
    if (top.size() == 1) {
      const float x = top[0].x;
      top = {{x - 0.3f * band, top[0].y}, {x + 0.3f * band, top[0].y}};
      base = {{x - 0.3f * band, base[0].y}, {x + 0.3f * band, base[0].y}};
    }
    top = thin_polyline(top, kAreaEdgeBudget);
    base = thin_polyline(base, kAreaEdgeBudget);
    std::vector<PointF> outline = std::move(top);
    // The outline runs along the top from left to right, then back along the base.
    outline.insert(outline.end(), base.rbegin(), base.rend());
    if (outline.size() >= 3) b.push(Polygon{std::move(outline), std::nullopt, series[i].color});
    for (Text& t : pending) b.push(std::move(t));
  }

  // Bars.
  for (size_t i = 0; i < S; ++i) {
    if (!is_bar(styles[i])) continue;
    const float s = float(bar_slot[i]);
    const bool stacked = styles[i] != PlotStyle::Clustered;
    for (size_t j = 0; j < n; ++j) {
      const CategoryPoint& p = points[i][j];
      if (!p.present) continue;
      const float Q = map(side[i], p.base), R = map(side[i], p.top);
      const float low = std::min(Q, R), length = std::fabs(Q - R);
      const float c = centre(j);
      if (horizontal)
        b.push(Rect{std::nullopt, low, c + g - (s + 1) * w, length, w, 0, series[i].color});
      else
        b.push(Rect{std::nullopt, c - g + s * w, low, w, length, 0, series[i].color});
      if (!labels_on) continue;
      const auto v = value_at(i, j);
      if (!v) continue;
      const std::string t = label_text(i, *v);
      if (t.empty()) continue;
      const float m = horizontal ? c + g - (s + 0.5f) * w : c - g + (s + 0.5f) * w;
      // Stacked segments carry a centred label in a colour that contrasts with the fill. Clustered
      // bars put the label just past the bar's positive end, or past its negative end for negative
      // values.
      if (stacked) {
        const float mid = (Q + R) / 2;
        push_text(b, horizontal ? mid : m, horizontal ? m : mid, t, kLabelSize, inside_label_color(series[i].color),
                  HorizAnchor::Center, VertAnchor::Middle);
      } else if (*v >= 0) {
        if (horizontal)
          push_text(b, std::max(Q, R) + 3, m, t, kLabelSize, kLabelColor, HorizAnchor::Left, VertAnchor::Middle);
        else
          push_text(b, m, low - 2, t, kLabelSize, kLabelColor, HorizAnchor::Center, VertAnchor::Bottom);
      } else {
        if (horizontal)
          push_text(b, low - 3, m, t, kLabelSize, kLabelColor, HorizAnchor::Right, VertAnchor::Middle);
        else
          push_text(b, m, low + length + 2, t, kLabelSize, kLabelColor, HorizAnchor::Center, VertAnchor::Top);
      }
    }
  }

  // Lines last.
  for (size_t i = 0; i < S && !horizontal; ++i) {
    if (!is_line(styles[i])) continue;
    std::vector<ScreenPoint> sp(n);
    for (size_t j = 0; j < n; ++j)
      if (points[i][j].present) sp[j] = {true, centre(j), map(side[i], points[i][j].top)};
    series_line(b, sp, series[i].color, kLineWidth, LineClip{series[i].smooth, in});
    // Markers are skipped when slots are narrower than 3 points.
    if (kinds[i] == ChartKind::LineMarkers && band >= 3) series_markers(b, sp, series[i].color);
    if (!labels_on) continue;
    for (size_t j = 0; j < n; ++j) {
      if (!sp[j].present) continue;
      const auto v = value_at(i, j);
      if (!v) continue;
      push_text(b, sp[j].x, sp[j].y - 5, label_text(i, *v), kLabelSize, kLabelColor, HorizAnchor::Center,
                VertAnchor::Bottom);
    }
  }

  // Trendlines over everything, their texts in the corner.
  std::vector<std::string> trend_labels;
  for (size_t i = 0; i < S; ++i) {
    if (series[i].trendlines.empty() || !carries_trendlines(kinds[i])) continue;
    std::vector<DataPoint> fit;
    for (size_t j = 0; j < n; ++j)
      if (auto v = value_at(i, j)) fit.emplace_back(double(j + 1), *v);
    const AxisScale sc = axes[side[i]]->scale;
    const double nslots = double(slots);
    DataToUnit to_unit = [sc, nslots](double x, double y) {
      return std::pair{(x - 0.5) / nslots, (y - sc.min) / (sc.max - sc.min)};
    };
    // In horizontal charts, the category unit u runs up the plot and the value unit v runs across
    // it.
    UnitToPlot to_plot = [in, horizontal](double u, double v) {
      if (horizontal) return PointF{float(in.left + v * in.width), float(in.top + in.height - u * in.height)};
      return PointF{float(in.left + u * in.width), float(in.top + in.height - v * in.height)};
    };
    draw_trendlines(b, series[i].trendlines, fit, to_unit, to_plot, trend_labels);
  }
  // Label texts from every series' trendlines are gathered into one block within the plot area.
  if (!trend_labels.empty()) trendline_label_block(b, in, trend_labels);
}

}  // namespace tabryn::chart
