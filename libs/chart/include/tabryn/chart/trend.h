// Trendlines: least-squares fits (linear, exponential, logarithmic, polynomial, power) in a normalised
// variable, trailing moving averages, sampling and clipping of the curve, and the equation, R-squared and
// legend texts.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tabryn/chart/chart_data.h"
#include "tabryn/chart/scene.h"

namespace tabryn::chart {

class SceneBuilder;

inline constexpr int kTrendSamples = 201;
inline constexpr double kMaxTrendExtension = 1e9;
inline constexpr size_t kTrendRunBudget = 2000;

enum class TrendFitKind : uint8_t { Linear, Exponential, Logarithmic, Polynomial, Power, MovingAverage };

struct TrendFit {
  std::optional<double> r_squared;
  std::vector<double> coefficients;  // in v, lowest power first
  std::vector<double> normalized;    // in z = (v - center) / scale, lowest power first
  TrendFitKind kind = TrendFitKind::Linear;
  double center = 0;
  double scale = 1;
};

using DataPoint = std::pair<double, double>;
using DataToUnit = std::function<std::pair<double, double>(double x, double y)>;
using UnitToPlot = std::function<PointF(double u, double v)>;

TrendFitKind fit_kind(const TrendlineKind& k) noexcept;
// The polynomial degree (order clamped to 2..6) or 1; the moving-average period clamped to 2..255.
int trend_degree(const TrendlineKind& k) noexcept;
uint32_t moving_average_period(const TrendlineKind& k) noexcept;
// A positive finite extension capped at 1e9, else 0.
double trend_extension(double v) noexcept;

std::vector<DataPoint> trendline_points(const std::vector<DataPoint>& points, TrendFitKind kind);
std::vector<DataPoint> moving_average(const std::vector<DataPoint>& finite_points, uint32_t period);
std::optional<TrendFit> series_trendline(const Trendline& t, const std::vector<DataPoint>& points);
std::vector<std::optional<std::pair<double, double>>> sample_trendline(const TrendFit& fit, double lo, double hi,
                                                                       const DataToUnit& to_unit);

std::string trim_decimal_zeros(std::string_view text);
std::string coefficient_text(double x);
std::string equation_terms(const std::vector<std::pair<double, std::string_view>>& terms);
std::string trendline_equation(const TrendFit& fit);
std::string r_squared_label(std::optional<double> r2);
std::string trendline_default_name(const TrendlineKind& kind, std::string_view series_name);

// Fits, samples, clips and appends the trendlines of one series; their label texts go to `labels`.
void draw_trendlines(SceneBuilder& b, const std::vector<SeriesTrendline>& trendlines,
                     const std::vector<DataPoint>& points, const DataToUnit& to_unit, const UnitToPlot& to_plot,
                     std::vector<std::string>& labels);

}  // namespace tabryn::chart
