// Series lines and markers with bounded item sizes: thinning a polyline to a point budget while keeping
// its envelope, one series as (optionally smoothed) lines, and de-duplicated point markers.
#pragma once

#include <cstddef>
#include <vector>

#include "tabryn/chart/scene.h"

namespace tabryn::chart {

class SceneBuilder;

inline constexpr size_t kSeriesLineBudget = 2000;
inline constexpr size_t kMaxMarkers = 5000;
inline constexpr float kMarkerRadius = 3.5f;

struct ScreenPoint {
  bool present = false;
  float x = 0;
  float y = 0;
};

// At most `budget` points are returned unchanged; longer lists keep, per one-point-wide column, the
// first, last, lowest and highest points, and a result still over 4 x budget is strided.
std::vector<PointF> thin_polyline(const std::vector<PointF>& points, size_t budget);

struct LineClip {
  bool smooth = false;
  PlotRect rect;
};

// One Polyline per run of present points (thinned to 2,000; Catmull-Rom smoothed and clamped to the clip
// rectangle when smooth).
void series_line(SceneBuilder& b, const std::vector<ScreenPoint>& points, Rgba color, float width,
                 const LineClip& clip);

// One Circle per 2 x 2 cell of present points, at most 5,000.
void series_markers(SceneBuilder& b, const std::vector<ScreenPoint>& points, Rgba fill);

}  // namespace tabryn::chart
