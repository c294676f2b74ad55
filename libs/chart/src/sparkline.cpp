// Sparklines: a line with optional markers, columns or win/loss bars filling one cell's box.
#include <algorithm>
#include <cmath>

#include "tabryn/chart/layout.h"

namespace tabryn::chart {

namespace {

constexpr size_t kMaxSparklineValues = 100000;
constexpr size_t kSparkRunBudget = 4000;
constexpr size_t kSparkThinTarget = 2000;
constexpr size_t kSparkMarkerTarget = 500;
constexpr float kSparkLineWidth = 1.25f;
constexpr float kMinInner = 0.5f;
constexpr float kMinBarHeight = 0.5f;
constexpr Rgba kNegativeBar = rgb(0xD64F45);

bool box_ok(float v) { return std::isfinite(v) && v >= 1 && v <= kMaxSparklineBox; }

}  // namespace

// Values past kMaxSparklineValues are ignored; missing or non-finite values become gaps, and the
// rest are clamped to plus or minus kValueClamp before the range is taken. Nothing is returned for
// an out-of-range box or when no value survives.
std::vector<SceneItem> layout_sparkline(SparklineKind kind, const std::vector<std::optional<double>>& input,
                                        Rgba color, bool markers, float width, float height) {
  std::vector<SceneItem> items;
  if (!box_ok(width) || !box_ok(height)) return items;
  const size_t n = std::min(input.size(), kMaxSparklineValues);
  std::vector<std::optional<double>> v(n);
  bool any = false;
  double lo = 0, hi = 0;
  for (size_t i = 0; i < n; ++i) {
    if (!input[i] || !std::isfinite(*input[i])) continue;
    const double x = std::clamp(*input[i], -kValueClamp, kValueClamp);
    v[i] = x;
    lo = any ? std::min(lo, x) : x;
    hi = any ? std::max(hi, x) : x;
    any = true;
  }
  if (n == 0 || !any) return items;
  // Padding is 10% of the height, kept within 0.5..2; a 100 by 20 box gives pad 2, an inner area
  // of 96 by 16 and a baseline at y 18.
  const float pad = std::clamp(0.1f * height, 0.5f, 2.0f);
  const float L = std::max(width - 2 * pad, kMinInner), N = std::max(height - 2 * pad, kMinInner);
  const float base = pad + N;

  switch (kind) {
    case SparklineKind::Line: {
      auto px = [&](size_t i) { return pad + (n == 1 ? 0.5f : float(double(i) / double(n - 1))) * L; };
      // The lowest value maps to the baseline and the highest to the top edge; a flat series sits
      // at mid-height.
      auto py = [&](double x) { return base - (hi > lo ? float((x - lo) / (hi - lo)) : 0.5f) * N; };
      std::vector<PointF> run;
      auto flush = [&] {
        if (run.size() >= 2) {
          if (run.size() > kSparkRunBudget) {
            // Long runs keep every s-th point: 9000 points give s 5 and 1800 kept points.
            const size_t s = run.size() / kSparkThinTarget + 1;
            std::vector<PointF> thin;
            thin.reserve(run.size() / s + 1);
            for (size_t i = 0; i < run.size(); i += s) thin.push_back(run[i]);
            run = std::move(thin);
          }
          items.push_back(Polyline{std::move(run), color, kSparkLineWidth, false});
        }
        run.clear();
      };
      for (size_t i = 0; i < n; ++i) {
        if (v[i])
          run.push_back({px(i), py(*v[i])});
        else
          flush();
      }
      flush();
      // A single value draws no line, so it always gets a marker. Markers are strided by n / 500,
      // so 2000 values give a marker on every fourth.
      if (markers || n == 1) {
        const float r = std::clamp(0.08f * height, 1.0f, 3.0f);
        const size_t s = std::max<size_t>(1, n / kSparkMarkerTarget);
        for (size_t i = 0; i < n; i += s)
          if (v[i]) items.push_back(Circle{std::nullopt, px(i), py(*v[i]), r, color});
      }
      break;
    }
    case SparklineKind::Column:
    case SparklineKind::WinLoss: {
      const bool winloss = kind == SparklineKind::WinLoss;
      const float M = L / float(n), B = std::max(0.8f * M, 0.25f);
      // Columns always include zero in their range. Win/loss uses a fixed -1..1, so zero lies at
      // mid-height and each nonzero value becomes plus or minus 1. With lo -5 and hi 15 the zero
      // line sits a quarter of the way up.
      const double lo2 = winloss ? -1 : std::min(lo, 0.0), hi2 = winloss ? 1 : std::max(hi, 0.0);
      const double span = hi2 - lo2;
      const float y0 = span > 0 ? base - float((0 - lo2) / span) * N : base;
      for (size_t i = 0; i < n; ++i) {
        if (!v[i]) continue;
        double x = *v[i];
        if (winloss) {
          if (x == 0) continue;
          x = x > 0 ? 1 : -1;
        }
        const float y = span > 0 ? base - float((x - lo2) / span) * N : base;
        // Bars grow from the zero line and are at least 0.5 tall. Each is centred in a slot of
        // width L / n and is 80% of it (at least 0.25) wide; negative values use kNegativeBar.
        items.push_back(Rect{std::nullopt, float(i) * M + pad + (M - B) / 2, std::min(y, y0), B,
                             std::max(std::fabs(y - y0), kMinBarHeight), 0, x < 0 ? kNegativeBar : color});
      }
      break;
    }
  }
  return clamp_scene(std::move(items), width, height);
}

}  // namespace tabryn::chart
