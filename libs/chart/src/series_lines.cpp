// Series lines, markers and polyline thinning: a plot is a few hundred points wide, so a series of
// 100,000 points is reduced to what can be seen before it enters the scene.
#include "tabryn/chart/series_lines.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_set>

#include "tabryn/chart/scene_builder.h"
#include "tabryn/core/cast.h"

namespace tabryn::chart {

namespace {

constexpr size_t kSmoothSampleBudget = 4000;
constexpr size_t kMaxSamplesPerSegment = 100;
constexpr Rgba kMarkerOutline = rgb(0xFFFFFF);
constexpr float kMarkerOutlineWidth = 0.75f;

// Keeps the first, lowest, highest and last point of the group [from, to).
void keep_group(const std::vector<PointF>& p, size_t from, size_t to, std::vector<PointF>& out) {
  // A single-point group is kept as is; otherwise the four indices are sorted back into input
  // order and adjacent duplicates dropped, so a group whose first point is also its lowest yields
  // three points, never the same point twice.
  if (to - from == 1) {
    out.push_back(p[from]);
    return;
  }
  size_t lo = from, hi = from;
  for (size_t i = from + 1; i < to; ++i) {
    if (p[i].y < p[lo].y) lo = i;
    if (p[i].y > p[hi].y) hi = i;
  }
  std::array<size_t, 4> idx{from, lo, hi, to - 1};
  std::sort(idx.begin(), idx.end());
  for (size_t k = 0; k < idx.size(); ++k)
    if (k == 0 || idx[k] != idx[k - 1]) out.push_back(p[idx[k]]);
}

}  // namespace

// Input at or under budget is returned unchanged. Otherwise consecutive points sharing an integer
// x column form a group, and each group keeps at most four points; if that still exceeds four
// times the budget, every (q+1)-th point is kept plus the last. Budget 100 and 1000 column points
// give q 5, so every sixth point, about 167 in all.
std::vector<PointF> thin_polyline(const std::vector<PointF>& points, size_t budget) {
  if (points.size() <= budget) return points;
  std::vector<PointF> cols;
  cols.reserve(std::min(points.size(), budget * 8));
  size_t start = 0;
  float col = std::floor(points[0].x);
  // The loop runs one index past the end so that the final group is flushed.
  for (size_t i = 1; i <= points.size(); ++i) {
    const float c = i < points.size() ? std::floor(points[i].x) : 0.0f;
    // A NaN column never equals anything, so it always opens a new group.
    if (i < points.size() && c == col) continue;
    keep_group(points, start, i, cols);
    start = i;
    col = c;
  }
  if (cols.size() <= 4 * budget || budget == 0) return cols;
  const size_t q = cols.size() / (2 * budget);
  std::vector<PointF> out;
  out.reserve(cols.size() / (q + 1) + 2);
  for (size_t i = 0; i < cols.size(); i += q + 1) out.push_back(cols[i]);
  if (!(out.back() == cols.back())) out.push_back(cols.back());
  return out;
}

// The series is split at absent points into runs; a run of one point draws nothing.
void series_line(SceneBuilder& b, const std::vector<ScreenPoint>& points, Rgba color, float width,
                 const LineClip& clip) {
  std::vector<PointF> run;
  auto flush = [&] {
    if (run.size() >= 2) {
      std::vector<PointF> pts = thin_polyline(run, kSeriesLineBudget);
      const size_t n = pts.size();
      if (!clip.smooth || n < 3) {
        b.push(Polyline{std::move(pts), color, width, false});
      } else {
        // Catmull-Rom samples per segment: 4000 split evenly over the points, capped at 100, or
        // one when there are more than 4000 points. 50 points give 80 per segment, 49 * 80 + 1 =
        // 3921 in all.
        const size_t s = n > kSmoothSampleBudget ? 1 : std::min(kSmoothSampleBudget / n, kMaxSamplesPerSegment);
        const PlotRect& r = clip.rect;
        // The spline can overshoot between points, so every sample is clamped into the plot
        // rectangle.
        auto put = [&](std::vector<PointF>& out, float x, float y) {
          out.push_back({std::clamp(x, r.left, r.left + r.width), std::clamp(y, r.top, r.top + r.height)});
        };
        std::vector<PointF> out;
        out.reserve((n - 1) * s + 1);
        for (size_t k = 0; k + 1 < n; ++k) {
          // The first and last segments repeat their own end point as the missing neighbour.
          const PointF p0 = pts[k == 0 ? 0 : k - 1], p1 = pts[k], p2 = pts[k + 1], p3 = pts[std::min(k + 2, n - 1)];
          for (size_t j = 0; j < s; ++j) {
            const float t = float(j) / float(s), t2 = t * t, t3 = t2 * t;
            auto cr = [&](float a0, float a1, float a2, float a3) {
              return 0.5f * (2 * a1 + (a2 - a0) * t + (2 * a0 - 5 * a1 + 4 * a2 - a3) * t2 +
                             (3 * a1 - a0 - 3 * a2 + a3) * t3);
            };
            put(out, cr(p0.x, p1.x, p2.x, p3.x), cr(p0.y, p1.y, p2.y, p3.y));
          }
        }
        // At t = 0 the curve sits on p1, so the inner loop never reaches the last point; it is
        // added here.
        put(out, pts.back().x, pts.back().y);
        b.push(Polyline{std::move(out), color, width, false});
      }
    }
    run.clear();
  };
  for (const ScreenPoint& p : points) {
    if (p.present)
      run.push_back({p.x, p.y});
    else
      flush();
  }
  flush();
}

void series_markers(SceneBuilder& b, const std::vector<ScreenPoint>& points, Rgba fill) {
  std::unordered_set<uint64_t> cells;
  for (const ScreenPoint& p : points) {
    if (!p.present) continue;
    // Markers are deduplicated on a grid of 2-unit cells, keyed by packing the cell x into the
    // high 32 bits and the cell y into the low 32.
    const int32_t cx = core::sat_cast<int32_t>(double(p.x) / 2), cy = core::sat_cast<int32_t>(double(p.y) / 2);
    const uint64_t key = (uint64_t(uint32_t(cx)) << 32) | uint32_t(cy);
    if (!cells.insert(key).second) continue;
    b.push(Circle{SceneStroke{kMarkerOutline, kMarkerOutlineWidth}, p.x, p.y, kMarkerRadius, fill});
    // The check comes after the push, so at most kMaxMarkers markers are drawn.
    if (cells.size() >= kMaxMarkers) break;
  }
}

}  // namespace tabryn::chart
