// Forecast timelines: a regular grid of points (a numeric step, or a whole number of months on a fixed
// day or at month ends) found from a history's timeline values. The forecast functions place their points
// on it; the forecast-sheet command uses detect_timeline and point_at to extend a history.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tabryn/core/date.h"

namespace tabryn::forecast {

// Limits of a history: range elements, steps, season length, and the share of steps that may be missing.
inline constexpr size_t kMaxForecastElements = 200'000;
inline constexpr int64_t kMaxHistorySteps = 200'000;
inline constexpr int64_t kMaxSeason = 8'760;
inline constexpr double kMaxMissingShare = 0.3;
// The Nelder-Mead refinement of the smoothing weights stops after this many iterations.
inline constexpr int kNelderMeadIterations = 400;

struct Timeline {
  enum class Kind : uint8_t { Numeric, MonthlyFixedDay, MonthlyEnd };
  Kind kind = Kind::Numeric;
  int32_t anchor_day = 1;  // monthly kinds: the first point's day of the month
  double start = 0;        // numeric: the first point's value
  int64_t start_month = 0;  // monthly: year * 12 + month - 1 of the first point
  double step = 1;          // numeric step
  int64_t step_months = 1;  // monthly step
  bool uses_1904 = false;
  int64_t last = 0;  // the step index of the history's last point

  // The step index of x (possibly fractional), or none.
  std::optional<double> position_of(double x) const;
  // The value of the point n steps after the history's last point, or none.
  std::optional<double> point_at(int64_t n) const;
};

// The timeline of a list of values (any order, repeats allowed), with `last` set; none when a value is not
// finite, no regular step exists, the history is too long or more than 30% of its steps would be missing.
std::optional<Timeline> detect_timeline(std::span<const double> values, bool uses_1904);

// The additive level, trend and season model fitted to y with season length m (below 2: none).
struct EtsModel {
  std::vector<double> season;
  double level = 0;
  double trend = 0;
  double sse = 0;
  std::vector<double> errors;
  double alpha = 0;
  double beta = 0;
  double gamma = 0;
  size_t m = 0;
  size_t n = 0;
};
EtsModel fit_ets(std::span<const double> y, size_t m);

// The season length detected in completed values (0 for none).
size_t detect_season(std::span<const double> y);

}  // namespace tabryn::forecast
