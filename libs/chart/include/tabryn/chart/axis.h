// Value axes: number text of tick and data labels, round scales, tick lists, the mapping of a value onto
// the plot, and the plot frame (gridlines, tick labels, axis line, category labels) with the block of
// trendline texts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tabryn/chart/scene.h"
#include "tabryn/numfmt/number_format.h"

namespace tabryn::chart {

class SceneBuilder;

// Longest formatted label, in characters.
inline constexpr size_t kMaxFormattedLabelChars = 40;
// Most intervals of one axis.
inline constexpr int kMaxTickIntervals = 50;
// Category labels measured at most.
inline constexpr size_t kMaxMeasuredCategoryLabels = 2000;

inline constexpr Rgba kLabelColor = rgb(0x595959);
inline constexpr Rgba kGridColor = rgb(0xD9D9D9);
inline constexpr Rgba kAxisLineColor = rgb(0xBFBFBF);
inline constexpr float kLabelSize = 9.0f;

// A compiled number format and whether it is General.
struct LabelFormat {
  numfmt::NumberFormatPtr format;
  bool is_general = true;
};

// Trimmed; empty or "General" in any ASCII case is General. Compiled through the per-thread cache.
LabelFormat label_format(std::string_view code);

// The text of a tick value (with the axis' major unit as step) or of a data label (no step). Non-finite
// numbers count as 0; formatted labels use the 1900 date system and are cut to 40 characters.
std::string format_axis_value(const LabelFormat& f, double value, std::optional<double> step);

struct AxisScale {
  double min = 0;
  double max = 1;
  double major_unit = 0.2;
  bool usable() const noexcept;
};

// A scale with round steps covering low..high (either order), zero included when asked or when the data
// sits far enough from it.
AxisScale nice_scale(double low, double high, bool include_zero);
// The ticks from min upwards (at most 51); the single tick `min` for an unusable scale.
std::vector<double> axis_ticks(const AxisScale& s);
// clamp((value - min) / (max - min), -0.5, 1.5); 0 for a non-finite value or an empty span.
float value_fraction(double value, double min, double max);

struct ValueAxis {
  LabelFormat format;
  AxisScale scale;
};

// Category slots by label, or the x value axis of scatter and bubble charts.
using CategoryAxis = std::variant<std::vector<std::string>, ValueAxis>;

// Reserves room for the labels, draws gridlines, tick labels, the axis line and the category labels, and
// returns the inner plot rectangle. Draws nothing when that rectangle is not larger than 4 both ways.
PlotRect plot_frame(SceneBuilder& b, PlotRect plot, const CategoryAxis& categories, const ValueAxis& primary,
                    const std::optional<ValueAxis>& secondary, bool horizontal, bool gridlines);

// The column of trendline equation and R-squared texts in the top-right corner of the inner rectangle.
void trendline_label_block(SceneBuilder& b, PlotRect rect, const std::vector<std::string>& texts);

}  // namespace tabryn::chart
