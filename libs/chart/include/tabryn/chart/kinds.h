// The layouts of the chart kinds, each appending to the scene inside the plot rectangle it is given.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tabryn/chart/axis.h"
#include "tabryn/chart/chart_data.h"
#include "tabryn/chart/scene.h"
#include "tabryn/model/drawing.h"

namespace tabryn::chart {

class SceneBuilder;

inline constexpr size_t kMaxCategorySlots = 20000;
inline constexpr size_t kMaxDataLabelSlots = 200;
inline constexpr size_t kMaxPiePoints = 20000;
inline constexpr size_t kMaxRadarSpokes = 1000;
inline constexpr size_t kMaxTreemapValues = 5000;
inline constexpr size_t kMaxBubbles = 5000;
inline constexpr size_t kMaxHistogramBins = 100;
inline constexpr size_t kMaxOutliers = 5000;

// Columns, bars (horizontal), lines, areas and combo charts.
void layout_category_chart(SceneBuilder& b, const Chart& chart, const ChartData& data, PlotRect plot,
                           bool horizontal);
// Scatter, scatter with lines and bubble charts.
void layout_xy_chart(SceneBuilder& b, const Chart& chart, const std::vector<SeriesData>& series, PlotRect plot);
void layout_histogram(SceneBuilder& b, bool data_labels, bool gridlines, const std::vector<SeriesData>& series,
                      PlotRect plot);
void layout_waterfall(SceneBuilder& b, bool data_labels, bool gridlines, const ChartData& data, PlotRect plot);
void layout_pie(SceneBuilder& b, bool data_labels, const ChartData& data, PlotRect plot, float inner_ratio,
                bool category_labels);
void layout_radar(SceneBuilder& b, bool gridlines, const ChartData& data, PlotRect plot);
void layout_funnel(SceneBuilder& b, bool data_labels, const ChartData& data, PlotRect plot);
void layout_treemap(SceneBuilder& b, bool data_labels, const ChartData& data, PlotRect plot);
void layout_stock(SceneBuilder& b, bool gridlines, const ChartData& data, PlotRect plot);
void layout_box_whisker(SceneBuilder& b, bool gridlines, const std::vector<SeriesData>& series, PlotRect plot);

// The kinds whose series draw trendlines and list them in the legend.
bool carries_trendlines(ChartKind k) noexcept;

// Helpers with their own tests.
std::vector<double> present_values(const std::vector<std::optional<double>>& values);
std::vector<std::string> histogram_bin_labels(size_t first, size_t count, double lower, double width,
                                              const std::vector<double>& edges, const LabelFormat& f);

struct TreemapCell {
  size_t index = 0;
  float x = 0, y = 0, w = 0, h = 0;
};
// The squarified tiling of the first series' positive values in the plot rectangle.
std::vector<TreemapCell> treemap_cells(const ChartData& data, PlotRect plot);

// The colour of point i of the pie-like kinds: the first series' colour, then the palette.
Rgba point_color(const ChartData& data, size_t i);
// White on dark fills, #262626 on light ones.
Rgba contrast_color(Rgba fill);

}  // namespace tabryn::chart
