// Histogram and waterfall charts: bars derived from the first series, bin counts in one case and
// running totals in the other, over the common plot frame.
#include <algorithm>
#include <cmath>

#include "tabryn/chart/kinds.h"
#include "tabryn/chart/scene_builder.h"
#include "tabryn/core/text.h"

namespace tabryn::chart {

namespace {

constexpr Rgba kIncrease = rgb(0x3E9B5F);
constexpr Rgba kDecrease = rgb(0xD64F45);
constexpr Rgba kConnector = rgb(0xBFBFBF);
// Connectors between waterfall bars are drawn only when there are at most this many bars.
constexpr size_t kMaxConnectorBars = 500;

// Both sides must exceed 4 units before bars are drawn.
bool drawable(const PlotRect& r) {
  return std::isfinite(r.width) && std::isfinite(r.height) && r.width > 4 && r.height > 4;
}

enum class StepKind : uint8_t { Total, Increase, Decrease };

// A bar spans between two running totals; totals start at 0.
struct WaterfallStep {
  double start = 0, end = 0;
  StepKind kind = StepKind::Increase;
};

}  // namespace

// Empty and non-finite values are removed, so positions are not kept.
std::vector<double> present_values(const std::vector<std::optional<double>>& values) {
  std::vector<double> out;
  out.reserve(values.size());
  for (const auto& v : values)
    if (v && std::isfinite(*v)) out.push_back(*v);
  return out;
}

std::vector<std::string> histogram_bin_labels(size_t first, size_t count, double lower, double width,
                                              const std::vector<double>& edges, const LabelFormat& f) {
  std::vector<std::string> out;
  out.reserve(count);
  const double step = width / 10;
  for (size_t j = first; j < first + count && j < edges.size(); ++j) {
    // Bin j covers (lower + j * width, edges[j]], and the first bin is closed on the left; e.g.
    // lower 0, width 2.5, j = 1 gives "(2.5, 5]".
    std::string t = j == 0 ? "[" : "(";
    t += format_axis_value(f, lower + double(j) * width, step);
    t += ", ";
    t += format_axis_value(f, edges[j], step);
    t += "]";
    out.push_back(std::move(t));
  }
  return out;
}

void layout_histogram(SceneBuilder& b, bool data_labels, bool gridlines, const std::vector<SeriesData>& series,
                      PlotRect plot) {
  if (series.empty()) return;
  const std::vector<double> v = present_values(series[0].values);
  const size_t n = v.size();
  if (n == 0) return;
  const auto [mn_it, mx_it] = std::minmax_element(v.begin(), v.end());
  const double mn = *mn_it, mx = *mx_it, range = mx - mn;
  const bool spread = range > 0 && std::isfinite(range);
  // Bin count is ceil(sqrt(n)) within 1 and kMaxHistogramBins; 10 values give ceil(3.16) = 4 bins.
  // Equal or overflowing values use one bin.
  size_t k = spread ? std::clamp<size_t>(size_t(std::ceil(std::sqrt(double(n)))), 1, kMaxHistogramBins) : 1;
  const double width = range > 0 ? range / double(k) : 1;
  std::vector<double> edges(k);
  for (size_t j = 0; j + 1 < k; ++j) edges[j] = mn + double(j + 1) * width;
  // The last edge is at least the maximum, so the largest value always lands in the last bin.
  // Example: values 0 to 9 give edges 2.25, 4.5, 6.75, 9, and 2.25 falls into bin 0.
  edges[k - 1] = std::max(mx, mn + double(k - 1) * width);
  std::vector<uint64_t> counts(k, 0);
  for (double x : v) {
    // Bin = number of edges strictly below the value, at most k - 1.
    const size_t below = size_t(std::lower_bound(edges.begin(), edges.end(), x) - edges.begin());
    ++counts[std::min(k - 1, below)];
  }
  const LabelFormat fmt = label_format(series[0].number_format);
  const std::vector<std::string> labels = histogram_bin_labels(0, k, mn, width, edges, fmt);
  const uint64_t top_count = *std::max_element(counts.begin(), counts.end());
  // The count axis starts at 0 and uses General labels whatever the series format.
  const ValueAxis axis{label_format("General"), nice_scale(0, double(top_count), true)};
  const PlotRect in = plot_frame(b, plot, labels, axis, std::nullopt, false, gridlines);
  if (!drawable(in)) return;
  // Bins share the plot width equally and stand on its bottom edge.
  const float bw = in.width / float(k), bottom = in.top + in.height;
  for (size_t j = 0; j < k; ++j) {
    const float x = in.left + float(j) * bw;
    const float t = value_fraction(double(counts[j]), axis.scale.min, axis.scale.max);
    const float top = bottom - t * in.height;
    b.push(Rect{SceneStroke{rgb(0xFFFFFF), 0.75f}, x, top, bw, bottom - top, 0, series[0].color});
    if (data_labels)
      push_text(b, x + bw / 2, top - 2, std::to_string(counts[j]), kLabelSize, kLabelColor, HorizAnchor::Center,
                VertAnchor::Bottom);
  }
}

void layout_waterfall(SceneBuilder& b, bool data_labels, bool gridlines, const ChartData& data, PlotRect plot) {
  if (data.series.empty()) return;
  const SeriesData& s = data.series[0];
  // Slot count is the longer of labels and values, capped; missing values count as 0.
  size_t n = std::min(std::max(data.categories.size(), s.values.size()), kMaxCategorySlots);
  if (n == 0) return;
  std::vector<std::string> labels = category_labels(data, 0, n);
  std::vector<double> values(n, 0.0);
  for (size_t i = 0; i < n && i < s.values.size(); ++i) values[i] = s.values[i].value_or(0.0);
  // A last label containing "total" in any case marks an explicit total bar; otherwise a "Total"
  // bar is appended.
  const bool explicit_total = core::unicode_lower(labels.back()).find("total") != std::string::npos;
  if (!explicit_total) {
    labels.push_back("Total");
    values.push_back(0.0);
  }
  const size_t N = labels.size();
  std::vector<WaterfallStep> steps(N);
  double f = 0;
  for (size_t j = 0; j < N; ++j) {
    if (j + 1 == N) {
      // An explicit total with a non-zero value shows that value; a zero value shows the running
      // sum. Example: 5, -2, Total 0 gives 0 to 5, 5 to 3, and a total bar from 0 to 3.
      if (explicit_total && values[j] != 0) f = values[j];
      steps[j] = {0.0, f, StepKind::Total};
      continue;
    }
    const double v = values[j];
    const double start = f;
    f = f + v;
    // An overflowing sum resets to 0, and finite sums are kept within ±1e300 so axis maths stays
    // finite.
    f = std::isfinite(f) ? std::clamp(f, -1e300, 1e300) : 0.0;
    steps[j] = {start, f, v >= 0 ? StepKind::Increase : StepKind::Decrease};
  }
  // The axis covers every start and end, so 0 from the total bars is always included.
  double lo = steps[0].start, hi = steps[0].start;
  for (const WaterfallStep& st : steps) {
    lo = std::min({lo, st.start, st.end});
    hi = std::max({hi, st.start, st.end});
  }
  const LabelFormat fmt = label_format(s.number_format);
  const ValueAxis axis{fmt, nice_scale(lo, hi, true)};
  const PlotRect in = plot_frame(b, plot, labels, axis, std::nullopt, false, gridlines);
  if (!drawable(in)) return;
  // Bars are two thirds of their slot and centred in it.
  const float slot = in.width / float(N), bw = slot / 1.5f, bottom = in.top + in.height;
  auto y_of = [&](double v) { return bottom - value_fraction(v, axis.scale.min, axis.scale.max) * in.height; };
  for (size_t j = 0; j < N; ++j) {
    const WaterfallStep& st = steps[j];
    const float x = (float(j) + 0.5f) * slot + in.left - bw / 2;
    const float y1 = y_of(st.start), y2 = y_of(st.end);
    const Rgba fill = st.kind == StepKind::Total ? s.color : st.kind == StepKind::Increase ? kIncrease : kDecrease;
    // Bars are at least 0.5 high, so a zero step still shows as a line.
    b.push(Rect{std::nullopt, x, std::min(y1, y2), bw, std::max(std::fabs(y1 - y2), 0.5f), 0, fill});
    // The connector runs at the bar's end level from its right edge to the same distance into the
    // next slot.
    if (N <= kMaxConnectorBars && j + 1 < N) b.push(Polyline{{{x + bw, y2}, {x + slot, y2}}, kConnector, 0.75f, true});
    if (data_labels && N <= kMaxDataLabelSlots) {
      // Total bars are labelled with their level; the other bars are labelled with their change.
      const double shown = st.kind == StepKind::Total ? st.end : st.end - st.start;
      push_text(b, x + bw / 2, std::min(y1, y2) - 2, format_axis_value(fmt, shown, std::nullopt), kLabelSize,
                kLabelColor, HorizAnchor::Center, VertAnchor::Bottom);
    }
  }
}

}  // namespace tabryn::chart
