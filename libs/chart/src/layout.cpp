// The chart layout driver: canvas checks, background, padding, title, legend, axis titles and the
// dispatch to the layout of each chart kind, ending with the scene clamping.
#include "tabryn/chart/layout.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "tabryn/chart/kinds.h"
#include "tabryn/chart/legend.h"
#include "tabryn/chart/scene_builder.h"
#include "tabryn/core/text.h"
#include "tabryn/model/color.h"

namespace tabryn::chart {

namespace {

constexpr Rgba kBackground = rgb(0xFFFFFF);
constexpr Rgba kBorder = rgb(0xD9D9D9);
constexpr Rgba kTextColor = rgb(0x595959);
constexpr float kAxisTitleSize = 10.0f;
constexpr float kAxisTitleBand = 16.0f;

// Canvas sides must be finite and between kMinCanvas and kMaxCanvas; otherwise layout returns an
// empty scene.
bool canvas_ok(float v) { return std::isfinite(v) && v >= kMinCanvas && v <= kMaxCanvas; }
bool room(const PlotRect& r) { return std::isfinite(r.width) && std::isfinite(r.height) && r.width > 4 && r.height > 4; }

// Truncates to kMaxLayoutValues and keeps values within ±kValueClamp; non-finite values become
// empty slots.
std::vector<std::optional<double>> bounded_values(const std::vector<std::optional<double>>& in) {
  const size_t n = std::min(in.size(), kMaxLayoutValues);
  std::vector<std::optional<double>> out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    if (in[i] && std::isfinite(*in[i]))
      out.emplace_back(std::clamp(*in[i], -kValueClamp, kValueClamp));
    else
      out.emplace_back();
  }
  return out;
}


// The kinds laid out without rectangular axes, inside the plot the legend leaves (no axis titles).
bool axis_free(ChartKind k) {
  switch (k) {
    case ChartKind::Pie:
    case ChartKind::Doughnut:
    case ChartKind::Sunburst:
    case ChartKind::Radar:
    case ChartKind::Funnel:
    case ChartKind::Treemap: return true;
    case ChartKind::ColumnClustered:
    case ChartKind::ColumnStacked:
    case ChartKind::ColumnStacked100:
    case ChartKind::BarClustered:
    case ChartKind::BarStacked:
    case ChartKind::BarStacked100:
    case ChartKind::Line:
    case ChartKind::LineMarkers:
    case ChartKind::LineStacked:
    case ChartKind::Area:
    case ChartKind::AreaStacked:
    case ChartKind::Scatter:
    case ChartKind::ScatterLines:
    case ChartKind::Bubble:
    case ChartKind::Histogram:
    case ChartKind::Waterfall:
    case ChartKind::BoxWhisker:
    case ChartKind::Stock:
    case ChartKind::Combo: return false;
  }
  // Reached only for values outside the listed kinds.
  return false;
}

// The x title along the bottom and the y title reading upwards on the left; each takes its band even
// when its text shortens to nothing.
void place_axis_titles(SceneBuilder& b, const Chart& chart, PlotRect& plot) {
  if (chart.x_title) {
    const std::string_view xt = core::trim_white_space(*chart.x_title);
    if (!xt.empty()) {
      // The x title is fitted to the plot width and anchored on the plot's bottom edge before its
      // band is taken off, so the y title is centred on the shortened height.
      const std::string t = fit_text(b, xt, kAxisTitleSize, plot.width);
      push_text(b, plot.left + plot.width / 2, plot.top + plot.height, t, kAxisTitleSize, kTextColor,
                HorizAnchor::Center, VertAnchor::Bottom);
      plot.height -= kAxisTitleBand;
    }
  }
  if (chart.y_title) {
    const std::string_view yt = core::trim_white_space(*chart.y_title);
    if (!yt.empty()) {
      const std::string t = fit_text(b, yt, kAxisTitleSize, plot.height);
      if (!t.empty())
        b.push(Text{t, plot.left, plot.top + plot.height / 2, kAxisTitleSize, kTextColor,
                    -std::numbers::pi_v<float> / 2, false, HorizAnchor::Center, VertAnchor::Top});
      plot.left += kAxisTitleBand;
      plot.width -= kAxisTitleBand;
    }
  }
}

// Doughnut and sunburst pass inner hole fractions 0.5 and 0.2; bar kinds pass true to lay the
// category chart out horizontally.
void lay_out_body(SceneBuilder& b, const Chart& chart, const ChartData& data, PlotRect plot) {
  switch (chart.kind) {
    case ChartKind::Pie: layout_pie(b, chart.data_labels, data, plot, 0.0f, false); return;
    case ChartKind::Doughnut: layout_pie(b, chart.data_labels, data, plot, 0.5f, false); return;
    case ChartKind::Sunburst: layout_pie(b, chart.data_labels, data, plot, 0.2f, true); return;
    case ChartKind::Radar: layout_radar(b, chart.gridlines, data, plot); return;
    case ChartKind::Funnel: layout_funnel(b, chart.data_labels, data, plot); return;
    case ChartKind::Treemap: layout_treemap(b, chart.data_labels, data, plot); return;
    case ChartKind::BarClustered:
    case ChartKind::BarStacked:
    case ChartKind::BarStacked100: layout_category_chart(b, chart, data, plot, true); return;
    case ChartKind::Scatter:
    case ChartKind::ScatterLines:
    case ChartKind::Bubble: layout_xy_chart(b, chart, data.series, plot); return;
    case ChartKind::Histogram: layout_histogram(b, chart.data_labels, chart.gridlines, data.series, plot); return;
    case ChartKind::Waterfall: layout_waterfall(b, chart.data_labels, chart.gridlines, data, plot); return;
    case ChartKind::Stock: layout_stock(b, chart.gridlines, data, plot); return;
    case ChartKind::BoxWhisker: layout_box_whisker(b, chart.gridlines, data.series, plot); return;
    case ChartKind::ColumnClustered:
    case ChartKind::ColumnStacked:
    case ChartKind::ColumnStacked100:
    case ChartKind::Line:
    case ChartKind::LineMarkers:
    case ChartKind::LineStacked:
    case ChartKind::Area:
    case ChartKind::AreaStacked:
    case ChartKind::Combo: layout_category_chart(b, chart, data, plot, false); return;
  }
}

bool values_bounded(const std::vector<std::optional<double>>& v) {
  if (v.size() > kMaxLayoutValues) return false;
  for (const auto& x : v)
    if (x && !(std::fabs(*x) <= kValueClamp)) return false;
  return true;
}

// Whether the data already is its own bounded copy, so the layout can read it in place.
bool within_bounds(const ChartData& d) {
  if (d.categories.size() > kMaxLayoutValues || d.series.size() > kMaxSeries || d.palette.size() > kMaxLayoutValues)
    return false;
  for (const SeriesData& s : d.series) {
    if (s.trendlines.size() > kMaxTrendlinesPerSeries || !values_bounded(s.values)) return false;
    if (s.x_values && !values_bounded(*s.x_values)) return false;
    if (s.bubble_sizes && !values_bounded(*s.bubble_sizes)) return false;
  }
  return true;
}

}  // namespace

Rgba default_series_color(size_t index) {
  // Built once on first use and shared by all later calls.
  static const Theme theme = Theme::make_default();
  return automatic_color(theme, index);
}

// Applies the same caps that within_bounds checks, so the copy passes that check; any value above
// kValueClamp is clamped rather than dropped.
ChartData bounded_chart_data(const ChartData& data) {
  ChartData out;
  out.categories.assign(data.categories.begin(),
                        data.categories.begin() + ptrdiff_t(std::min(data.categories.size(), kMaxLayoutValues)));
  const size_t ns = std::min(data.series.size(), kMaxSeries);
  out.series.reserve(ns);
  for (size_t i = 0; i < ns; ++i) {
    const SeriesData& s = data.series[i];
    SeriesData c;
    c.name = s.name;
    c.values = bounded_values(s.values);
    if (s.x_values) c.x_values = bounded_values(*s.x_values);
    if (s.bubble_sizes) c.bubble_sizes = bounded_values(*s.bubble_sizes);
    c.trendlines.assign(s.trendlines.begin(),
                        s.trendlines.begin() + ptrdiff_t(std::min(s.trendlines.size(), kMaxTrendlinesPerSeries)));
    c.number_format = s.number_format;
    c.color = s.color;
    c.secondary = s.secondary;
    c.smooth = s.smooth;
    c.kind = s.kind;
    out.series.push_back(std::move(c));
  }
  out.palette.assign(data.palette.begin(),
                     data.palette.begin() + ptrdiff_t(std::min(data.palette.size(), kMaxLayoutValues)));
  return out;
}

ChartScene layout_chart(const Chart& chart, const ChartData& input, float W, float H, const TextMeasurer& measurer) {
  ChartScene scene;
  if (!canvas_ok(W) || !canvas_ok(H)) return scene;
  std::optional<ChartData> copy;
  // A copy is made only when some list or value exceeds its bound; otherwise the input is read in
  // place.
  if (!within_bounds(input)) copy = bounded_chart_data(input);
  const ChartData& data = copy ? *copy : input;
  SceneBuilder b(measurer);
  // Background and border are pushed first, so everything else paints over them.
  b.push(Rect{SceneStroke{kBorder, 1.0f}, 0, 0, W, H, 0, kBackground});

  // Padding is 4% of the shorter side, kept between 2 and 10: a 200 by 150 canvas gets 6.
  const float pad = std::min(10.0f, std::max(2.0f, 0.04f * std::min(W, H)));
  PlotRect plot{pad, pad, W - 2 * pad, H - 2 * pad};

  std::optional<std::string> title;
  // An explicit title that trims to nothing gives no title, and does not fall back to the series
  // name.
  if (chart.title) {
    const std::string_view t = core::trim_white_space(*chart.title);
    if (!t.empty()) title = std::string(t);
  } else if (data.series.size() == 1 && !data.series[0].name.empty()) {
    title = data.series[0].name;
  }
  if (title) {
    // Title size is 12% of the height, kept between 4 and 14; H = 100 gives 12.
    const float size = std::max(4.0f, std::min(14.0f, 0.12f * H));
    const std::string t = fit_text(b, *title, size, plot.width);
    if (!t.empty()) b.push(Text{t, W / 2, pad, size, kTextColor, 0, false, HorizAnchor::Center, VertAnchor::Top});
    // The title band is reserved even when the fitted text comes out empty.
    const float block = size * 1.3f + 4;
    plot.top += block;
    plot.height -= block;
  }

  const std::vector<LegendEntry> entries = legend_entries(chart, data);
  if (!entries.empty() && room(plot)) plot = place_legend(b, entries, chart.legend, plot);

  // Axis titles apply only to kinds with rectangular axes, and the body is laid out only if room
  // is left after them.
  if (room(plot) && !data.series.empty()) {
    if (!axis_free(chart.kind)) {
      place_axis_titles(b, chart, plot);
      if (room(plot)) lay_out_body(b, chart, data, plot);
    } else {
      lay_out_body(b, chart, data, plot);
    }
  }
  // Clamping runs last, so every item, including background, title and legend, is kept on the
  // canvas or dropped.
  scene.items = clamp_scene(std::move(b.items), W, H);
  return scene;
}

}  // namespace tabryn::chart
