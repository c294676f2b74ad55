// Stock charts (high-low lines with close ticks, dots or open-close candles) and box-and-whisker charts
// (quartiles, 1.5 IQR whiskers, mean mark and outliers), both over the common plot frame.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "tabryn/chart/kinds.h"
#include "tabryn/chart/scene_builder.h"

namespace tabryn::chart {

namespace {

constexpr Rgba kStockInk = rgb(0x404040);
constexpr Rgba kWhite = rgb(0xFFFFFF);
constexpr float kBoxMaxWidth = 80.0f;

// Plots that are non-finite or 4 units or less in either direction draw no series.
bool drawable(const PlotRect& r) {
  return std::isfinite(r.width) && std::isfinite(r.height) && r.width > 4 && r.height > 4;
}

void seg(SceneBuilder& b, float x0, float y0, float x1, float y1, Rgba c, float w) {
  b.push(Polyline{{{x0, y0}, {x1, y1}}, c, w, false});
}

// Total order of doubles: -NaN < -inf < ... < -0 < +0 < ... < +inf < NaN (values here are finite).
bool total_less(double a, double b) {
  // For a negative double all bits but the sign are flipped, so the integer images order like the
  // values; positives are unchanged. The arithmetic shift yields all ones for a negative, and the
  // unsigned shift clears the sign bit from that mask.
  auto key = [](double x) {
    int64_t i;
    std::memcpy(&i, &x, sizeof i);
    return i ^ int64_t(uint64_t(i >> 63) >> 1);
  };
  return key(a) < key(b);
}

}  // namespace

// The slot count is the longest of the category list and the series, capped at kMaxCategorySlots;
// the value axis spans every present value of every series.
void layout_stock(SceneBuilder& b, bool gridlines, const ChartData& data, PlotRect plot) {
  const auto& ser = data.series;
  size_t n = data.categories.size();
  for (const SeriesData& s : ser) n = std::max(n, s.values.size());
  if (n == 0) return;
  const size_t count = std::min(n, kMaxCategorySlots);
  bool found = false;
  double lo = 0, hi = 0;
  for (const SeriesData& s : ser)
    for (const auto& v : s.values) {
      if (!v) continue;
      lo = found ? std::min(lo, *v) : *v;
      hi = found ? std::max(hi, *v) : *v;
      found = true;
    }
  if (!found) return;
  const ValueAxis axis{label_format(ser[0].number_format), nice_scale(lo, hi, false)};
  const PlotRect in = plot_frame(b, plot, category_labels(data, 0, count), axis, std::nullopt, false, gridlines);
  if (!drawable(in)) return;
  // Series roles follow the count: four or more are open, high, low, close; three are high, low,
  // close; two are high and low with no close; one is close only.
  const size_t S = ser.size();
  const SeriesData* open = S >= 4 ? &ser[0] : nullptr;
  const SeriesData* high = S >= 4 ? &ser[1] : S >= 2 ? &ser[0] : nullptr;
  const SeriesData* low = S >= 4 ? &ser[2] : S >= 2 ? &ser[1] : nullptr;
  const SeriesData* close = S >= 4 ? &ser[3] : S == 3 ? &ser[2] : S == 1 ? &ser[0] : nullptr;
  auto at = [](const SeriesData* s, size_t l) -> std::optional<double> {
    return s && l < s->values.size() ? s->values[l] : std::nullopt;
  };
  const float slot = in.width / float(count), body = std::max(0.5f * slot, 1.0f), tick = std::max(0.25f * slot, 1.0f);
  const float bottom = in.top + in.height;
  auto y = [&](double v) { return bottom - value_fraction(v, axis.scale.min, axis.scale.max) * in.height; };
  for (size_t l = 0; l < count; ++l) {
    const float x = in.left + (float(l) + 0.5f) * slot;
    const auto h = at(high, l), lw = at(low, l);
    if (h && lw) seg(b, x, y(*h), x, y(*lw), kStockInk, 1.25f);
    if (!close || l >= close->values.size()) continue;
    const auto c = close->values[l];
    if (!c) continue;
    // With an open value the close draws a candle, hollow white when the close is at or above the
    // open and filled otherwise, at least 0.75 tall. With high-low but no open it draws a tick to
    // the right, and on its own a dot.
    if (const auto o = at(open, l)) {
      const float yo = y(*o), yc = y(*c);
      b.push(Rect{SceneStroke{kStockInk, 1.0f}, x - body / 2, std::min(yo, yc), body,
                  std::max(std::fabs(yo - yc), 0.75f), 0, *o <= *c ? kWhite : kStockInk});
    } else if (high) {
      seg(b, x, y(*c), x + tick, y(*c), kStockInk, 1.25f);
    } else {
      b.push(Circle{std::nullopt, x, y(*c), 2.5f, kStockInk});
    }
  }
}

// One slot per series, labelled with the series name, on a shared axis over every present value.
void layout_box_whisker(SceneBuilder& b, bool gridlines, const std::vector<SeriesData>& series, PlotRect plot) {
  const size_t S = series.size();
  if (S == 0) return;
  std::vector<std::string> labels;
  labels.reserve(S);
  bool found = false;
  double lo = 0, hi = 0;
  for (const SeriesData& s : series) {
    labels.push_back(s.name);
    for (const auto& v : s.values) {
      if (!v) continue;
      lo = found ? std::min(lo, *v) : *v;
      hi = found ? std::max(hi, *v) : *v;
      found = true;
    }
  }
  if (!found) return;
  const ValueAxis axis{label_format(series[0].number_format), nice_scale(lo, hi, false)};
  const PlotRect in = plot_frame(b, plot, labels, axis, std::nullopt, false, gridlines);
  if (!drawable(in)) return;
  const float slot = in.width / float(S), bw = std::min(0.4f * slot, kBoxMaxWidth), bottom = in.top + in.height;
  auto y = [&](double v) { return bottom - value_fraction(v, axis.scale.min, axis.scale.max) * in.height; };
  for (size_t i = 0; i < S; ++i) {
    std::vector<double> v = present_values(series[i].values);
    if (v.empty()) continue;
    // The present values are ordered ascending, which the quantiles and both whisker scans rely
    // on.
    std::stable_sort(v.begin(), v.end(), total_less);
    const size_t c = v.size();
    // Linear interpolation at position (c - 1) * p. For 1, 2, 3, 4, 100 this gives q1 2, median 3,
    // q3 4, fences -1 and 7, whiskers 1 and 4, and 100 as an outlier.
    auto quantile = [&](double p) {
      const double pos = double(c - 1) * p;
      const size_t j = size_t(std::floor(pos));
      const double a = v[j], bb = j + 1 < c ? v[j + 1] : a;
      return a + (bb - a) * (pos - double(j));
    };
    const double q1 = quantile(0.25), med = quantile(0.5), q3 = quantile(0.75);
    const double lf = q1 - 1.5 * (q3 - q1), uf = q3 + 1.5 * (q3 - q1);
    double wlo = q1, whi = q3;
    // Whiskers reach the most extreme values still inside the fences; because the values are
    // sorted, each scan stops at its first hit.
    for (double x : v)
      if (x >= lf) {
        wlo = x;
        break;
      }
    for (size_t k = c; k-- > 0;)
      if (v[k] <= uf) {
        whi = v[k];
        break;
      }
    double sum = 0;
    for (double x : v) sum += x;
    const double mean = sum / double(c);
    const float x = in.left + (float(i) + 0.5f) * slot;
    const Rgba col = series[i].color;
    seg(b, x, y(whi), x, y(q3), col, 1.25f);
    seg(b, x, y(q1), x, y(wlo), col, 1.25f);
    seg(b, x - bw / 4, y(whi), x + bw / 4, y(whi), col, 1.25f);
    seg(b, x - bw / 4, y(wlo), x + bw / 4, y(wlo), col, 1.25f);
    // Screen y grows downward, so q3 is the top of the box and y(q1) - y(q3) is its height.
    b.push(Rect{std::nullopt, x - bw / 2, y(q3), bw, std::max(y(q1) - y(q3), 0.5f), 0, col});
    seg(b, x - bw / 2, y(med), x + bw / 2, y(med), kWhite, 1.5f);
    const float ym = y(mean);
    // The mean is marked by a white X six units across.
    seg(b, x - 3, ym - 3, x + 3, ym + 3, kWhite, 1.25f);
    seg(b, x - 3, ym + 3, x + 3, ym - 3, kWhite, 1.25f);
    size_t outliers = 0;
    for (double o : v) {
      if (!(o < lf || o > uf)) continue;
      // Values are sorted, so low outliers are drawn first, and at most kMaxOutliers circles are
      // drawn.
      if (outliers++ >= kMaxOutliers) break;
      b.push(Circle{SceneStroke{col, 1.0f}, x, y(o), 2.5f, std::nullopt});
    }
  }
}

}  // namespace tabryn::chart
