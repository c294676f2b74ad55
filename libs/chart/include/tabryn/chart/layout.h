// Laying charts and sparklines out into scenes. Every scene returned here has passed clamp_scene: all its
// numbers are finite and its items lie on the canvas. Nothing fails; what cannot be drawn is left out.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "tabryn/chart/chart_data.h"
#include "tabryn/chart/scene.h"
#include "tabryn/model/drawing.h"

namespace tabryn::chart {

// Canvas limits of a chart (points) and of a sparkline box.
inline constexpr float kMinCanvas = 1.0f;
inline constexpr float kMaxCanvas = 10000000.0f;
inline constexpr float kMaxSparklineBox = 1000000.0f;
// Bounds of the copy of the data that a layout works on.
inline constexpr size_t kMaxLayoutValues = 100000;
inline constexpr double kValueClamp = 1e300;

// Lays out `chart` with its resolved data on a canvas of width by height points.
ChartScene layout_chart(const Chart& chart, const ChartData& data, float width, float height,
                        const TextMeasurer& measurer);

// The items of a sparkline filling a width by height box: Polyline, Circle and Rect items only.
std::vector<SceneItem> layout_sparkline(SparklineKind kind, const std::vector<std::optional<double>>& values,
                                        Rgba color, bool markers, float width, float height);

// The colour of point or series `index` when no palette colour is available: the default theme's accents.
Rgba default_series_color(size_t index);

// Last step of every layout: items with non-finite numbers or off the canvas are repaired or dropped.
std::vector<SceneItem> clamp_scene(std::vector<SceneItem> items, float width, float height);
std::optional<SceneItem> clamp_item(SceneItem item, float width, float height);
void clamp_points(std::vector<PointF>& points, float width, float height);

// The working copy of the data: bounded lists, non-finite numbers absent, the rest clamped to +-1e300.
ChartData bounded_chart_data(const ChartData& data);

}  // namespace tabryn::chart
