// The chart legend: its entries by chart kind, the swatch before each entry and the placement of the
// entries in rows (top, bottom) or a column (left, right).
#pragma once

#include <string>
#include <vector>

#include "tabryn/chart/chart_data.h"
#include "tabryn/chart/scene.h"
#include "tabryn/model/drawing.h"

namespace tabryn::chart {

class SceneBuilder;

inline constexpr size_t kMaxPointLegendEntries = 20000;
inline constexpr float kLegendRowHeight = 14.4f;
inline constexpr float kLegendGap = 11.7f;

enum class LegendSwatch : uint8_t { Box, Line, LineMarker, Marker };

struct LegendEntry {
  std::string text;
  Rgba color;
  LegendSwatch swatch = LegendSwatch::Box;
};

std::vector<LegendEntry> legend_entries(const Chart& chart, const ChartData& data);
void legend_swatch(SceneBuilder& b, LegendSwatch swatch, float x, float yc, Rgba color);
// Appends swatches and texts and returns the plot rectangle less the legend's room.
PlotRect place_legend(SceneBuilder& b, const std::vector<LegendEntry>& entries, LegendPosition pos, PlotRect plot);

}  // namespace tabryn::chart
