// Number text of axis and data labels, and value-axis scales: round major units, tick lists and the
// mapping of a value onto the plot.
#include "tabryn/chart/axis.h"

#include <algorithm>
#include <cmath>

#include "tabryn/core/cast.h"
#include "tabryn/core/number_text.h"
#include "tabryn/core/text.h"
#include "tabryn/core/value.h"
#include "tabryn/numfmt/format_cache.h"
#include "tabryn/numfmt/format_value.h"

namespace tabryn::chart {

namespace {

// Bound applied to every incoming value before any arithmetic, so that later spans and sums of two
// values cannot overflow to infinity.
constexpr double kClamp = 1e300;
constexpr int kMaxStepDecimals = 10;

// Non-finite values become 0; finite ones are clamped to plus or minus 1e300.
double sanitise(double v) { return std::isfinite(v) ? std::clamp(v, -kClamp, kClamp) : 0.0; }

bool positive_finite(double v) { return v > 0 && std::isfinite(v); }

}  // namespace

// An empty or all-white-space code, or "General" in any letter case, gives the General format with
// is_general set; any other code is compiled as written.
LabelFormat label_format(std::string_view code) {
  const std::string_view t = core::trim_white_space(code);
  if (t.empty() || (t.size() == 7 && core::ascii_iequals(t, "General")))
    return {numfmt::compile_cached("General"), true};
  return {numfmt::compile_cached(t), false};
}

std::string format_axis_value(const LabelFormat& f, double value, std::optional<double> step) {
  double v = sanitise(value);
  // Snaps values that are tiny against the step to exactly 0. For example, 5.5e-17 left by summing
  // 0.1 steps, with step 0.1, becomes 0 and prints as "0".
  if (step && *step > 0 && std::fabs(v / *step) < 1e-9) v = 0;
  if (!f.is_general && f.format) {
    std::string text = numfmt::format_value(Value::number(v), *f.format, DateSystem::D1900).text;
    // Truncation counts UTF-8 scalars and cuts at a scalar boundary, so a multi-byte character is
    // never split.
    if (core::utf8_scalar_count(text) > kMaxFormattedLabelChars)
      text.resize(core::utf8_offset_of_scalar(text, kMaxFormattedLabelChars));
    return text;
  }
  if (v == 0) return "0";
  const double mag = std::fabs(v);
  if (step && positive_finite(*step) && mag >= 1e-9 && mag < 1e11) {
    // Decimals follow the step's magnitude, limited to 0..10. For step 0.05, floor(log10 0.05) is
    // -2, giving 2 decimals; for step 5 the result -0 clamps to 0 decimals.
    const int d = std::clamp(core::sat_cast<int>(-std::floor(std::log10(*step))), 0, kMaxStepDecimals);
    std::string text = core::format_fixed(v, d);
    // A rounded result made only of zeros and a point, after an optional minus, such as "-0.00",
    // is reported as plain "0".
    const size_t digits = text.find_first_not_of('-');
    if (text.find_first_not_of("0.", digits == std::string::npos ? text.size() : digits) == std::string::npos)
      return "0";
    return text;
  }
  return core::format_general_number(v);
}

bool AxisScale::usable() const noexcept {
  const double span = max - min;
  return positive_finite(span) && positive_finite(major_unit);
}

AxisScale nice_scale(double low, double high, bool include_zero) {
  const double a = sanitise(low), b = sanitise(high);
  double lo = std::min(a, b), hi = std::max(a, b);
  if (include_zero) {
    lo = std::min(lo, 0.0);
    hi = std::max(hi, 0.0);
  } else {
    // Without include_zero, a positive range still starts at 0 unless its low end is at least 5/6
    // of its high end. So 10..50 becomes 0..50, while 45..50 keeps 45. A single positive value
    // always starts at 0.
    if (lo > 0 && (a == b || lo < 5 * hi / 6)) lo = 0;
    if (hi < 0 && (lo == hi || hi > 5 * lo / 6)) hi = 0;
  }
  // Reached when both ends are equal, for instance both 0; the fixed 0..1 scale avoids a zero
  // span.
  if (lo == hi) return {0, 1, 0.2};
  // Padding of 5 % is added only on a side that lies away from zero, so an axis that starts at 0
  // keeps 0 as its edge.
  const double pad = (hi - lo) * 0.05;
  const double top = hi > 0 ? hi + pad : hi;
  const double bottom = lo < 0 ? lo - pad : lo;
  const double span = top - bottom;
  if (!positive_finite(span)) return {0, 1, 0.2};
  // Candidate units are 1, 2 and 5 times the powers 10^(e-1) to 10^(e+2), tried from smallest to
  // largest; the first that needs at most 8 intervals wins. For 0..50, top is 52.5, e is 0, and 10
  // is the first candidate to fit: 0..60 in 6 steps.
  const double e = std::floor(std::log10(span * 0.125));
  double u = span;
  bool found = false;
  for (int p = -1; p <= 2 && !found; ++p) {
    const double base = std::pow(10.0, e + p);
    for (double m : {1.0, 2.0, 5.0}) {
      const double c = m * base;
      if (!positive_finite(c)) continue;
      if (std::ceil(top / c - 1e-9) - std::floor(bottom / c + 1e-9) <= 8) {
        u = c;
        found = true;
        break;
      }
    }
  }
  double mn = std::floor(bottom / u + 1e-9) * u;
  double mx = std::ceil(top / u - 1e-9) * u;
  if (std::fabs(mn) < 1e-9 * u) mn = 0;
  if (std::fabs(mx) < 1e-9 * u) mx = 0;
  // If rounding to the unit failed, the padded range is returned with its whole span as the single
  // unit.
  if (!std::isfinite(mn) || !std::isfinite(mx) || mn >= mx) return {bottom, top, span};
  return {mn, mx, u};
}

std::vector<double> axis_ticks(const AxisScale& s) {
  // An unusable scale yields a single tick at its minimum.
  if (!s.usable()) return {s.min};
  const int64_t n = std::clamp<int64_t>(core::sat_cast<int64_t>(std::round((s.max - s.min) / s.major_unit)), 1,
                                        kMaxTickIntervals);
  std::vector<double> ticks;
  ticks.reserve(size_t(n) + 1);
  for (int64_t i = 0; i <= n; ++i) {
    // Each tick is rounded to an integer multiple of the unit, so accumulated float error does not
    // drift the ticks.
    double t = std::round((s.min + double(i) * s.major_unit) / s.major_unit) * s.major_unit;
    if (std::fabs(t) < s.major_unit * 1e-9) t = 0;
    ticks.push_back(t);
  }
  return ticks;
}

float value_fraction(double value, double min, double max) {
  const double span = max - min;
  if (!std::isfinite(value) || !positive_finite(span)) return 0;
  // Values outside the axis are clamped to -0.5..1.5 of the span, so their positions stay near the
  // plot.
  return float(std::clamp((value - min) / span, -0.5, 1.5));
}

}  // namespace tabryn::chart
