/*
 * Reads a chart trendline's settings from a command's JSON parameters. Missing, mistyped or
 * out-of-range fields fall back to defaults or are clamped, not rejected. The only error is a type
 * string this code does not know, reported under the command's name. A non-object parameter value
 * yields the Trendline's own defaults.
 */
#include "tabryn/engine/ops/trendline_params.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace tabryn::cmd::extra {

namespace {

constexpr uint32_t kMinPolynomialOrder = 2;
constexpr uint32_t kMaxPolynomialOrder = 6;
constexpr uint32_t kMinMovingAveragePeriod = 2;
constexpr uint32_t kMaxMovingAveragePeriod = 255;
// "linearForecast" without its own forward periods extends the line this far.
constexpr double kForecastPeriods = 2;

// Missing keys, non-numbers, NaN, infinities and values of zero or less all become 0.
double positive_or_zero(const nlohmann::json& p, const char* key) {
  auto it = p.find(key);
  if (it == p.end() || !it->is_number()) return 0;
  const double v = it->get<double>();
  return std::isfinite(v) && v > 0 ? v : 0;
}

bool flag(const nlohmann::json& p, const char* key) {
  auto it = p.find(key);
  return it != p.end() && it->is_boolean() && it->get<bool>();
}

// A non-negative JSON integer clamped to [lo, hi]; `lo` when absent or of another kind.
uint32_t clamped_count(const nlohmann::json& p, const char* key, uint32_t lo, uint32_t hi) {
  auto it = p.find(key);
  if (it == p.end()) return lo;
  uint64_t v = 0;
  if (it->is_number_unsigned()) {
    v = it->get<uint64_t>();
  } else if (it->is_number_integer() && it->get<int64_t>() >= 0) {
    v = static_cast<uint64_t>(it->get<int64_t>());
  } else {
    return lo;
  }
  // An order of 9 becomes 6 and 0 becomes 2. A negative integer or a float such as 3.0 falls back
  // to `lo`.
  return static_cast<uint32_t>(std::clamp<uint64_t>(v, lo, hi));
}

}  // namespace

std::expected<Trendline, CmdError> parse_trendline_params(std::string_view command, const nlohmann::json& params) {
  Trendline t;
  // Not an error: the default-constructed Trendline is returned as it is.
  if (!params.is_object()) return t;
  t.forward = positive_or_zero(params, "forward");
  t.backward = positive_or_zero(params, "backward");
  t.display_equation = flag(params, "displayEquation");
  t.display_r_squared = flag(params, "displayRSquared");
  // A missing or non-string type means linear.
  std::string type = "linear";
  if (auto it = params.find("type"); it != params.end() && it->is_string()) type = it->get<std::string>();
  if (type == "linear") {
    t.kind = TrendlineKind::Linear{};
  } else if (type == "exponential") {
    t.kind = TrendlineKind::Exponential{};
  } else if (type == "logarithmic") {
    t.kind = TrendlineKind::Logarithmic{};
  } else if (type == "power") {
    t.kind = TrendlineKind::Power{};
  } else if (type == "polynomial") {
    t.kind = TrendlineKind::Polynomial{static_cast<uint8_t>(clamped_count(params, "order", kMinPolynomialOrder, kMaxPolynomialOrder))};
  } else if (type == "movingAverage") {
    t.kind = TrendlineKind::MovingAverage{clamped_count(params, "period", kMinMovingAveragePeriod, kMaxMovingAveragePeriod)};
  } else if (type == "linearForecast") {
    t.kind = TrendlineKind::Linear{};
    // The forecast default applies only when no positive forward value was given.
    if (t.forward == 0) t.forward = kForecastPeriods;
  } else {
    return std::unexpected(CmdError::invalid_params_with(command, fmt::format("unknown trendline type `{}`", type)));
  }
  return t;
}

}  // namespace tabryn::cmd::extra
