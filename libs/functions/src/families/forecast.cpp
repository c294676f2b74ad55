// The forecast family: timelines, series preparation, season detection and the additive exponential-
// smoothing fit behind FORECAST.ETS, FORECAST.ETS.CONFINT, FORECAST.ETS.SEASONALITY and FORECAST.ETS.STAT.
// Every call prepares and fits afresh; the work is bounded by the history limits and the iteration cap.
#include "tabryn/functions/forecast.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>

#include "families/common.h"
#include "tabryn/functions/args.h"
#include "tabryn/functions/numeric_kernels.h"

namespace tabryn::forecast {

namespace {

// Serves as the starting minimum gap in find_step, as the "nothing found yet" error sum in
// Weights, and (negated) as the missing neighbour in detect_season.
constexpr double kInf = std::numeric_limits<double>::infinity();
// The largest amount by which a gap divided by the smallest gap may differ from a whole number
// before the points stop counting as a numeric grid.
constexpr double kStepTolerance = 1e-6;
constexpr double kSmallestNormal = 2.2250738585072014e-308;  // 2^-1022

DateSystem system_of(bool uses_1904) { return uses_1904 ? DateSystem::D1904 : DateSystem::D1900; }

bool leap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Days in a month; February 1900 has 29 in the 1900 date system, whose calendar counts that day.
int32_t month_length(int64_t year, int64_t month, bool uses_1904) {
  static constexpr std::array<int32_t, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The 1900 system counts a 29 February 1900, so that month has 29 days there but only 28 in the
  // 1904 system.
  if (month == 2 && (leap(year) || (year == 1900 && !uses_1904))) return 29;
  // The month must lie in 1..12, because it indexes the table directly.
  return kDays[static_cast<size_t>(month - 1)];
}

// Rounded half away from zero; magnitudes beyond any history saturate, to be refused by the caller.
int64_t round_half_away(double x) {
  // NaN fails this comparison, so it saturates like a huge magnitude does. 9e18 stays below the
  // int64 maximum, so the cast that follows is always defined.
  if (!(std::fabs(x) < 9e18)) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(std::round(x));
}

// The regular grid through sorted distinct points, or none.
std::optional<Timeline> find_step(std::span<const double> xs, bool uses_1904) {
  // A grid needs at least two points.
  if (xs.size() <= 1) return std::nullopt;
  double c = kInf;
  // c is the smallest gap. Callers pass points that are sorted and distinct, so c is positive
  // unless the values overflow.
  for (size_t i = 1; i < xs.size(); ++i) c = std::min(c, xs[i] - xs[i - 1]);
  Timeline t;
  t.uses_1904 = uses_1904;
  if (c > 0 && std::isfinite(c)) {
    bool regular = true;
    for (size_t i = 1; i < xs.size() && regular; ++i) {
      const double g = (xs[i] - xs[i - 1]) / c;
      // Every gap must be a whole multiple of the smallest one. For the points 0, 2, 6 the gaps
      // are 1 and 2 steps of 2, which makes a numeric grid with one missing point at 4. For 0, 2,
      // 5 the second gap is 1.5 steps, so the code falls through to the monthly test.
      regular = std::fabs(g - std::round(g)) <= kStepTolerance;
    }
    if (regular) {
      t.kind = Timeline::Kind::Numeric;
      t.start = xs[0];
      t.step = c;
      return t;
    }
  }
  // Fallback to a monthly grid. Every point must be a whole-day serial, and either all points
  // share one day of the month or all points are month ends.
  std::vector<int64_t> months;
  months.reserve(xs.size());
  bool all_anchor = true;
  bool all_end = true;
  int32_t anchor = 0;
  for (size_t i = 0; i < xs.size(); ++i) {
    if (xs[i] != std::floor(xs[i])) return std::nullopt;
    auto parts = core::serial_to_datetime(system_of(uses_1904), xs[i]);
    if (!parts || parts->day == 0) return std::nullopt;
    if (i == 0) anchor = parts->day;
    // Months are counted from year 0. March 2020, for example, becomes 2020*12 + 2 = 24242.
    months.push_back(int64_t{parts->year} * 12 + parts->month - 1);
    all_anchor = all_anchor && parts->day == anchor;
    all_end = all_end && parts->day == month_length(parts->year, parts->month, uses_1904);
  }
  // For 31 Jan, 29 Feb and 31 Mar 2020 the days differ, but each one is a month end, so the result
  // is MonthlyEnd.
  if (!all_anchor && !all_end) return std::nullopt;
  int64_t g = 0;
  for (size_t i = 1; i < months.size(); ++i) {
    const int64_t d = months[i] - months[i - 1];
    if (d <= 0) return std::nullopt;
    // The step is the gcd of the month gaps. Months 0, 3 and 9 give gaps 3 and 6, so the step is
    // 3. Two points in the same month make d = 0, and the grid is refused.
    g = std::gcd(g, d);
  }
  // When both tests hold, as for points all on the 31st of 31-day months, the fixed day is
  // preferred.
  t.kind = all_anchor ? Timeline::Kind::MonthlyFixedDay : Timeline::Kind::MonthlyEnd;
  t.anchor_day = anchor;
  t.start_month = months[0];
  t.step_months = g;
  return t;
}

}  // namespace

// For a monthly grid, the position is the month offset from start_month plus the offset of the day
// from the anchor as a fraction of that month's length, all divided by step_months. With anchor
// 15, a monthly step and a January start, 15 March gives 2 and 20 March gives 2 + 5/31. The part
// of x below a whole day adds the time of day.
std::optional<double> Timeline::position_of(double x) const {
  if (kind == Kind::Numeric) return (x - start) / step;
  const double d = std::floor(x);
  auto parts = core::serial_to_datetime(system_of(uses_1904), d);
  if (!parts || parts->day == 0 || parts->month < 1 || parts->month > 12) return std::nullopt;
  const double days = month_length(parts->year, parts->month, uses_1904);
  // An anchor past the end of a short month moves to its last day, so an anchor of 31 becomes 30
  // in April.
  const double anchor = kind == Kind::MonthlyFixedDay ? std::min<double>(days, anchor_day) : days;
  const double month_index = static_cast<double>(int64_t{parts->year} * 12 + parts->month - 1 - start_month);
  return (month_index + (x - d + parts->day - anchor) / days) / static_cast<double>(step_months);
}

// Gives the grid point n steps after the last step. It returns nothing when the step index or the
// month count overflows, when a numeric point is not finite, or when the year falls outside
// 1900..INT32_MAX.
std::optional<double> Timeline::point_at(int64_t n) const {
  int64_t k = 0;
  if (__builtin_add_overflow(last, n, &k)) return std::nullopt;
  if (kind == Kind::Numeric) {
    const double v = start + static_cast<double>(k) * step;
    if (!std::isfinite(v)) return std::nullopt;
    return v;
  }
  int64_t offset = 0;
  int64_t i = 0;
  if (__builtin_mul_overflow(k, step_months, &offset) || __builtin_add_overflow(start_month, offset, &i)) {
    return std::nullopt;
  }
  // Floor division keeps negative month counts correct. For i = -1 the year is -1 and the month is
  // 12.
  const int64_t year = i >= 0 ? i / 12 : -((-i + 11) / 12);
  const int64_t month = i - 12 * year + 1;
  if (year < 1900 || year > std::numeric_limits<int32_t>::max()) return std::nullopt;
  const int32_t days = month_length(year, month, uses_1904);
  // The day is clamped the same way as in position_of, so positions and points agree.
  const int64_t day = kind == Kind::MonthlyFixedDay ? std::min<int64_t>(anchor_day, days) : days;
  return core::date_to_serial(system_of(uses_1904), year, month, day);
}

// Rejects non-finite input, then removes duplicate values before the grid is found. Take the
// points 0, 1 and 3 with a step of 1: p is 3, so there are 4 steps and 3 distinct points. The one
// missing step is refused if 1 > kMaxMissingShare * 4.
std::optional<Timeline> detect_timeline(std::span<const double> values, bool uses_1904) {
  for (double v : values) {
    if (!std::isfinite(v)) return std::nullopt;
  }
  std::vector<double> xs(values.begin(), values.end());
  std::sort(xs.begin(), xs.end());
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  auto t = find_step(xs, uses_1904);
  if (!t) return std::nullopt;
  auto pos = t->position_of(xs.back());
  if (!pos || !std::isfinite(*pos)) return std::nullopt;
  const int64_t p = round_half_away(*pos);
  if (p < 0 || p >= kMaxHistorySteps) return std::nullopt;
  const double steps = static_cast<double>(p + 1);
  if (steps - static_cast<double>(xs.size()) > kMaxMissingShare * steps) return std::nullopt;
  t->last = p;
  return t;
}

namespace {

// The least-squares line through (t, y_t), t = 0 .. n - 1.
std::pair<double, double> line_fit(std::span<const double> y) {
  // Returns (slope, intercept). Take y = {1, 3, 5}: tm is 1 and ym is 3, so sxy = 4 and sxx = 2,
  // giving slope 2 and intercept 1. A single value gives sxx = 0 and a flat line.
  const auto n = static_cast<double>(y.size());
  const double tm = (n - 1) / 2;
  double ym = 0;
  for (double v : y) ym += v;
  ym /= n;
  double sxy = 0;
  double sxx = 0;
  for (size_t t = 0; t < y.size(); ++t) {
    const double dt = static_cast<double>(t) - tm;
    sxy += dt * (y[t] - ym);
    sxx += dt * dt;
  }
  const double slope = sxx > 0 ? sxy / sxx : 0.0;
  return {slope, ym - slope * tm};
}

}  // namespace

// Returns 0 for no season. The series is detrended by line_fit, and the autocorrelations of the
// residuals are then searched for a peak.
size_t detect_season(std::span<const double> y) {
  const size_t n = y.size();
  if (n < 4) return 0;
  const auto [slope, intercept] = line_fit(y);
  std::vector<double> r(n);
  double big_r = 0;
  double big_y = 0;
  for (size_t t = 0; t < n; ++t) {
    r[t] = y[t] - (static_cast<double>(t) * slope + intercept);
    big_r += r[t] * r[t];
    big_y += y[t] * y[t];
  }
  // Residuals that are not finite, or that are negligible next to the data (as for an exact
  // straight line), leave no pattern to detect.
  if (!std::isfinite(big_r) || big_r <= 1e-20 * std::max(big_y, kSmallestNormal)) return 0;
  const size_t lmax = std::min<size_t>(n / 2, static_cast<size_t>(kMaxSeason));
  // kmax runs one lag past lmax so that the last candidate has a right-hand neighbour. It is
  // capped at n - 1 so that each sum still has at least one term.
  const size_t kmax = std::min(lmax + 1, n - 1);
  std::vector<double> rho(kmax + 1);
  for (size_t k = 0; k <= kmax; ++k) {
    double s = 0;
    for (size_t t = 0; t + k < n; ++t) s += r[t] * r[t + k];
    rho[k] = s / big_r;
  }
  // A candidate lag must be a local peak (strictly above lag k-1 and not below lag k+1) above
  // 2/sqrt(n), which is 0.5 for n = 16. Each accepted lag raises the bar to its own value, so the
  // highest peak wins, and the earliest one wins a tie.
  double threshold = 2 / std::sqrt(static_cast<double>(n));
  size_t best = 0;
  for (size_t k = 2; k <= lmax; ++k) {
    const double next = k + 1 <= kmax ? rho[k + 1] : -kInf;
    if (rho[k] > threshold && rho[k] > rho[k - 1] && rho[k] >= next) {
      best = k;
      threshold = rho[k];
    }
  }
  return best;
}

namespace {

// The error sum starts at infinity, so any finite fit beats a default Weights.
struct Weights {
  std::array<double, 3> w{0.5, 0.1, 0.1};  // alpha, beta, gamma
  double sse = kInf;
};

double clamp01(double x) { return std::clamp(x, 0.0, 1.0); }

// IEEE total order on the error sums: +inf last, NaN never arises (ets_sse gives +inf instead).
bool less_sse(const Weights& a, const Weights& b) { return a.sse < b.sse; }

}  // namespace

EtsModel fit_ets(std::span<const double> y, size_t m) {
  const size_t n = y.size();
  // A season of 0 or 1 means no seasonal component.
  if (m < 2) m = 0;
  EtsState init;
  // Initial seasonal offsets.
  if (m >= 2) {
    std::vector<double> raw(m, 0.0);
    std::vector<size_t> count(m, 0);
    if (n >= 2 * m) {
      // With at least two full seasons, offsets come from the gap between each value and a centred
      // moving average over at most the first four seasons.
      const size_t big_n = std::min(4 * m, n);
      const size_t h = m / 2;
      // The window t-h..t+h has to stay inside the first big_n values. For even m it spans m + 1
      // values, with half weight at both ends. With m = 4: (0.5 y[t-2] + y[t-1] + y[t] + y[t+1] +
      // 0.5 y[t+2]) / 4.
      for (size_t t = h; t + h < big_n; ++t) {
        double avg = 0;
        if (m % 2 == 1) {
          for (size_t i = t - h; i <= t + h; ++i) avg += y[i];
        } else {
          avg = 0.5 * y[t - h];
          for (size_t i = t - h + 1; i < t + h; ++i) avg += y[i];
          avg += 0.5 * y[t + h];
        }
        avg /= static_cast<double>(m);
        // Deviations are pooled by phase t % m and averaged below.
        raw[t % m] += y[t] - avg;
        ++count[t % m];
      }
    } else {
      // A short series is detrended by one straight line over all its values instead.
      const auto [slope, intercept] = line_fit(y);
      for (size_t t = 0; t < n; ++t) {
        raw[t % m] += y[t] - (intercept + slope * static_cast<double>(t));
        ++count[t % m];
      }
    }
    double mean = 0;
    for (size_t p = 0; p < m; ++p) {
      if (count[p] > 0) raw[p] /= static_cast<double>(count[p]);
      mean += raw[p];
    }
    mean /= static_cast<double>(m);
    // The offsets are centred to sum to zero, so the season does not shift the level.
    for (double& v : raw) v -= mean;
    init.season = std::move(raw);
  }
  // Initial level and trend from the first (at most 10) deseasonalised values.
  {
    const size_t k = std::min<size_t>(n, 10);
    double tm = 0;
    double dm = 0;
    std::vector<double> d(k);
    // Time runs from 1 here, so level is the intercept one step before y[0], and level + trend
    // predicts y[0] in the final pass.
    for (size_t t = 1; t <= k; ++t) {
      d[t - 1] = y[t - 1] - (m >= 2 ? init.season[(t - 1) % m] : 0.0);
      tm += static_cast<double>(t);
      dm += d[t - 1];
    }
    tm /= static_cast<double>(k);
    dm /= static_cast<double>(k);
    double sxy = 0;
    double sxx = 0;
    for (size_t t = 1; t <= k; ++t) {
      const double dt = static_cast<double>(t) - tm;
      sxy += dt * (d[t - 1] - dm);
      sxx += dt * dt;
    }
    init.trend = sxx > 0 ? sxy / sxx : 0.0;
    init.level = dm - tm * init.trend;
  }
  const size_t dims = m >= 2 ? 3 : 2;
  // Points are clamped into [0, 1] before scoring, and the clamped weights are stored back.
  // Nelder-Mead moves that leave the box are therefore scored at their projection. Without a
  // season, gamma is pinned to 0.
  auto evaluate = [&](Weights& p) {
    for (double& v : p.w) v = clamp01(v);
    if (dims == 2) p.w[2] = 0;
    p.sse = ets_sse(y, init, p.w[0], p.w[1], p.w[2]);
  };
  // Grid search; the earliest point wins a tie.
  static constexpr std::array<double, 5> kGrid = {0.05, 0.25, 0.5, 0.75, 0.95};
  Weights best;
  // The grid has 125 points with a season and 25 without. Because the test is strict, the earliest
  // point wins a tie.
  for (double a : kGrid) {
    for (double b : kGrid) {
      if (dims == 3) {
        for (double g : kGrid) {
          const double s = ets_sse(y, init, a, b, g);
          if (s < best.sse) best = Weights{{a, b, g}, s};
        }
      } else {
        const double s = ets_sse(y, init, a, b, 0);
        if (s < best.sse) best = Weights{{a, b, 0}, s};
      }
    }
  }
  if (dims == 2) best.w[2] = 0;
  // Nelder-Mead over [0, 1]^dims.
  std::vector<Weights> simplex{best};
  for (size_t i = 0; i < dims; ++i) {
    Weights v = best;
    v.w[i] += v.w[i] > 0.5 ? -0.1 : 0.1;
    evaluate(v);
    simplex.push_back(v);
  }
  auto point = [&](const std::array<double, 3>& base, const std::array<double, 3>& dir, double f) {
    Weights p;
    for (size_t i = 0; i < 3; ++i) p.w[i] = base[i] + f * dir[i];
    evaluate(p);
    return p;
  };
  // Both stops test the sorted simplex: the spread of error sums relative to the best (1e-300
  // covers an exact fit with sum 0), and every vertex lying within 1e-7 of the best in each used
  // weight.
  for (int iter = 0; iter < kNelderMeadIterations; ++iter) {
    std::stable_sort(simplex.begin(), simplex.end(), less_sse);
    const Weights& lo = simplex.front();
    const Weights& hi = simplex.back();
    if (std::fabs(hi.sse - lo.sse) <= 1e-12 * std::fabs(lo.sse) + 1e-300) break;
    bool flat = true;
    for (const Weights& v : simplex) {
      for (size_t i = 0; i < dims; ++i) flat = flat && std::fabs(v.w[i] - lo.w[i]) < 1e-7;
    }
    if (flat) break;
    std::array<double, 3> c{0, 0, 0};
    // This is the centroid of all vertices except the worst, which stays last after the stable
    // sort.
    for (size_t j = 0; j + 1 < simplex.size(); ++j) {
      for (size_t i = 0; i < 3; ++i) c[i] += simplex[j].w[i];
    }
    for (double& v : c) v /= static_cast<double>(simplex.size() - 1);
    std::array<double, 3> away{};  // c - worst
    for (size_t i = 0; i < 3; ++i) away[i] = c[i] - hi.w[i];
    // The worst vertex is reflected through the centroid. A reflection that beats the best is
    // stretched to twice the distance, and the better of the two is kept. One that beats only the
    // second worst is kept as is. Otherwise an inside contraction halfway back toward the worst is
    // tried, and if that fails every vertex shrinks halfway toward the best.
    const Weights r = point(c, away, 1);
    const double best_sse = lo.sse;
    const double second_sse = simplex[simplex.size() - 2].sse;
    if (r.sse < best_sse) {
      const Weights e = point(c, away, 2);
      simplex.back() = e.sse < r.sse ? e : r;
    } else if (r.sse < second_sse) {
      simplex.back() = r;
    } else {
      const Weights k = point(c, away, -0.5);
      if (k.sse < simplex.back().sse) {
        simplex.back() = k;
      } else {
        // The best weights are copied first because the loop below rewrites the other vertices in
        // place.
        const std::array<double, 3> b = simplex.front().w;
        for (size_t j = 1; j < simplex.size(); ++j) {
          std::array<double, 3> dir{};
          for (size_t i = 0; i < 3; ++i) dir[i] = simplex[j].w[i] - b[i];
          simplex[j] = point(b, dir, 0.5);
        }
      }
    }
  }
  std::stable_sort(simplex.begin(), simplex.end(), less_sse);
  EtsModel model;
  model.alpha = clamp01(simplex.front().w[0]);
  model.beta = clamp01(simplex.front().w[1]);
  model.gamma = dims == 3 ? clamp01(simplex.front().w[2]) : 0.0;
  model.m = m;
  model.n = n;
  // Final pass, keeping the errors and the state.
  model.season = init.season;
  double level = init.level;
  double trend = init.trend;
  model.errors.reserve(n);
  for (size_t t = 0; t < n; ++t) {
    const double s = m >= 2 ? model.season[t % m] : 0.0;
    const double e = y[t] - (level + trend + s);
    if (m >= 2) model.season[t % m] += model.gamma * e;
    level = level + trend + model.alpha * e;
    trend += model.alpha * model.beta * e;
    model.errors.push_back(e);
    model.sse += e * e;
  }
  // This is the state after the last value. A forecast j steps ahead starts from level + j*trend.
  model.level = level;
  model.trend = trend;
  return model;
}

}  // namespace tabryn::forecast

namespace tabryn::functions::fam {

namespace {

using forecast::Timeline;

enum class Seasonality { Automatic, None, Fixed };
enum class Aggregation { Average, Count, CountA, Max, Median, Min, Sum };

// The defaults are automatic season detection, interpolating missing steps, and averaging points
// that fall on the same step.
struct EtsOptions {
  Seasonality seasonality = Seasonality::Automatic;
  int64_t season = 0;
  bool zeros = false;
  Aggregation aggregation = Aggregation::Average;
};

// y holds one value per grid step, from step 0 to the last. season is 0 when there is none.
struct Series {
  std::vector<double> y;
  Timeline timeline;
  double step_size = 1;
  size_t season = 0;
};

// Marks an option position that a function does not take, and in fill_gaps a scan that has not yet
// met a held step.
constexpr size_t kNoPosition = static_cast<size_t>(-1);

// Non-finite options give #NUM!. Others are truncated toward zero, so 2.9 reads as 2.
std::expected<double, CellError> option_number(std::span<const Arg> args, size_t pos) {
  auto v = args::number_arg(args, pos);
  if (!v) return v;
  if (!std::isfinite(*v)) return std::unexpected(CellError::Num);
  return std::trunc(*v);
}

// Each function passes its own argument positions. Seasonality codes are 1 for automatic, 0 for
// none and 2..kMaxSeason for a fixed length. Completion codes are 1 to interpolate and 0 for
// zeros. Aggregation accepts 0..7.
std::expected<EtsOptions, CellError> read_options(std::span<const Arg> args, size_t seasonality_pos,
                                                  size_t completion_pos, size_t aggregation_pos) {
  EtsOptions o;
  if (seasonality_pos != kNoPosition && given(args, seasonality_pos)) {
    auto s = option_number(args, seasonality_pos);
    if (!s) return std::unexpected(s.error());
    if (*s == 1) {
      o.seasonality = Seasonality::Automatic;
    } else if (*s == 0) {
      o.seasonality = Seasonality::None;
    } else if (*s >= 2 && *s <= static_cast<double>(forecast::kMaxSeason)) {
      o.seasonality = Seasonality::Fixed;
      o.season = static_cast<int64_t>(*s);
    } else {
      return std::unexpected(CellError::Num);
    }
  }
  if (given(args, completion_pos)) {
    auto c = option_number(args, completion_pos);
    if (!c) return std::unexpected(c.error());
    if (*c != 0 && *c != 1) return std::unexpected(CellError::Num);
    o.zeros = *c == 0;
  }
  if (given(args, aggregation_pos)) {
    auto a = option_number(args, aggregation_pos);
    if (!a) return std::unexpected(a.error());
    if (*a < 0 || *a > 7) return std::unexpected(CellError::Num);
    // Indexed by code, so codes 0 and 1 both mean average.
    static constexpr Aggregation kByCode[] = {Aggregation::Average, Aggregation::Average, Aggregation::Count,
                                              Aggregation::CountA,  Aggregation::Max,     Aggregation::Median,
                                              Aggregation::Min,     Aggregation::Sum};
    o.aggregation = kByCode[static_cast<size_t>(*a)];
  }
  return o;
}

// Count and CountA give the group size even for an empty group, so a step whose points all have
// blank values holds 0 rather than staying missing. Every other aggregation leaves an empty group
// missing. Median sorts the caller's vector in place.
std::optional<double> aggregate_group(Aggregation how, std::vector<double>& values) {
  if (how == Aggregation::Count || how == Aggregation::CountA) return static_cast<double>(values.size());
  if (values.empty()) return std::nullopt;
  switch (how) {
    case Aggregation::Count:
    case Aggregation::CountA: break;  // answered above
    case Aggregation::Average: return sum_in_order(values) / static_cast<double>(values.size());
    case Aggregation::Sum: return sum_in_order(values);
    case Aggregation::Max: return *std::max_element(values.begin(), values.end());
    case Aggregation::Min: return *std::min_element(values.begin(), values.end());
    case Aggregation::Median: {
      std::sort(values.begin(), values.end());
      const size_t h = values.size() / 2;
      return values.size() % 2 == 1 ? values[h] : (values[h - 1] + values[h]) / 2;
    }
  }
  return static_cast<double>(values.size());
}

// Leading gaps copy the first held value, interior gaps are filled linearly, and trailing gaps
// copy the last held value. For example, [_, 2, _, _, 8, _] becomes [2, 2, 4, 6, 8, 8]. At least
// one step must be held, which prepare_series checks first.
void fill_gaps(std::vector<std::optional<double>>& steps) {
  const size_t n = steps.size();
  size_t prev = kNoPosition;
  for (size_t i = 0; i < n; ++i) {
    if (!steps[i]) continue;
    if (prev == kNoPosition) {
      for (size_t j = 0; j < i; ++j) steps[j] = steps[i];
    } else {
      const double va = *steps[prev];
      const double vb = *steps[i];
      for (size_t j = prev + 1; j < i; ++j) {
        steps[j] = va + static_cast<double>(j - prev) * (vb - va) / static_cast<double>(i - prev);
      }
    }
    prev = i;
  }
  for (size_t j = prev + 1; j < n; ++j) steps[j] = steps[prev];
}

std::expected<Series, CellError> prepare_series(std::span<const Arg> args, FunctionEnv& env, size_t values_pos,
                                                size_t timeline_pos, const EtsOptions& options) {
  if (values_pos >= args.size() || timeline_pos >= args.size()) return std::unexpected(CellError::Value);
  const bool uses_1904 = env.date_1904();
  const args::ArrayView vs = args::as_array(args[values_pos].value);
  const args::ArrayView ts = args::as_array(args[timeline_pos].value);
  const size_t count = vs.rows * vs.cols;
  // Only the cell counts must match, so a 3x1 range pairs with a 1x3 range. Both are read in
  // row-major order.
  if (count != ts.rows * ts.cols) return std::unexpected(CellError::NA);
  if (count > forecast::kMaxForecastElements) return std::unexpected(CellError::Num);
  struct Record {
    double point;
    std::optional<double> value;
  };
  std::vector<Record> records;
  records.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const Value& v = vs.at(i / vs.cols, i % vs.cols);
    const Value& t = ts.at(i / ts.cols, i % ts.cols);
    // A timeline error wins over a value error in the same pair. A pair where both cells are blank
    // is dropped, but a blank value with a number point still marks its step.
    if (t.is_error()) return std::unexpected(t.as_error());
    if (v.is_empty() && t.is_empty()) continue;
    if (v.is_error()) return std::unexpected(v.as_error());
    if (!t.is_number() || !(v.is_empty() || v.is_number())) return std::unexpected(CellError::Value);
    if (!std::isfinite(t.as_number())) return std::unexpected(CellError::Value);
    records.push_back({t.as_number(), v.is_number() ? std::optional(v.as_number()) : std::nullopt});
  }
  // The stable sort keeps points that are equal in input order, and it places records that round
  // to the same step next to each other.
  std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.point < b.point; });
  std::vector<double> distinct;
  for (const Record& r : records) {
    if (distinct.empty() || distinct.back() != r.point) distinct.push_back(r.point);
  }
  if (distinct.size() < 2) return std::unexpected(CellError::Num);
  auto timeline = forecast::find_step(distinct, uses_1904);
  if (!timeline) return std::unexpected(CellError::Num);
  auto last_pos = timeline->position_of(distinct.back());
  if (!last_pos || !std::isfinite(*last_pos)) return std::unexpected(CellError::Num);
  const int64_t last = forecast::round_half_away(*last_pos);
  // The last position must be at least 1, so the grid has at least two steps.
  if (last < 1 || last >= forecast::kMaxHistorySteps) return std::unexpected(CellError::Num);
  const auto n = static_cast<size_t>(last + 1);
  timeline->last = last;
  std::vector<std::optional<double>> steps(n);
  std::vector<double> group;
  int64_t group_step = -1;
  // Each run of records sharing a rounded step is aggregated into that step when the next step
  // begins, and the final run is handled after the loop.
  for (const Record& r : records) {
    auto pos = timeline->position_of(r.point);
    if (!pos || !std::isfinite(*pos)) return std::unexpected(CellError::Num);
    const int64_t s = forecast::round_half_away(*pos);
    if (s < 0 || s >= static_cast<int64_t>(n)) return std::unexpected(CellError::Num);
    if (s != group_step) {
      if (group_step >= 0) steps[static_cast<size_t>(group_step)] = aggregate_group(options.aggregation, group);
      group.clear();
      group_step = s;
    }
    if (r.value) group.push_back(*r.value);
  }
  if (group_step >= 0) steps[static_cast<size_t>(group_step)] = aggregate_group(options.aggregation, group);
  size_t held = 0;
  for (const auto& s : steps) held += s ? 1 : 0;
  if (held == 0) return std::unexpected(CellError::Num);
  // Refused when more than kMaxMissingShare of the steps hold no value.
  if (static_cast<double>(n - held) > forecast::kMaxMissingShare * static_cast<double>(n)) {
    return std::unexpected(CellError::Num);
  }
  if (options.zeros) {
    for (auto& s : steps) {
      if (!s) s = 0.0;
    }
  } else {
    fill_gaps(steps);
  }
  Series series;
  series.y.reserve(n);
  for (const auto& s : steps) series.y.push_back(*s);
  series.timeline = *timeline;
  // A monthly grid reports its average span per step. For the month ends 31 Jan, 29 Feb and 31 Mar
  // 2020, that is 60 / 2 = 30 days.
  series.step_size = timeline->kind == Timeline::Kind::Numeric
                         ? timeline->step
                         : (distinct.back() - distinct.front()) / static_cast<double>(last);
  if (options.seasonality == Seasonality::Fixed) {
    series.season = static_cast<size_t>(options.season);
  } else if (options.seasonality == Seasonality::Automatic) {
    // Automatic detection needs at least four steps. Otherwise it reports no season.
    series.season = n < 4 ? 0 : forecast::detect_season(series.y);
  }
  return series;
}

std::expected<double, CellError> scalar_number(const Value& v) { return v.to_scalar().to_number_1900(); }

// Steps after the last step of the series for a target, or #NUM!.
std::expected<double, CellError> steps_ahead(const Series& s, double target) {
  auto p = s.timeline.position_of(target);
  if (!p) return std::unexpected(CellError::Num);
  // Steps are counted from the last step, index size - 1. A target more than 1e-9 steps before
  // that point is refused.
  const double h = *p - static_cast<double>(s.y.size() - 1);
  if (!std::isfinite(h) || h < -1e-9) return std::unexpected(CellError::Num);
  return h;
}

// Between whole steps the forecast is linear. With n = 12, m = 4 and h = 2.5, f(2) takes the
// season slot (11 + 2) % 4 = 1 and f(3) takes slot 2. The result is f(2) + 0.5 * (f(3) - f(2)).
Value forecast_ets(std::span<const Arg> args, FunctionEnv& env) {
  if (args.empty()) return err(CellError::Value);
  auto target = scalar_number(args[0].value);
  if (!target) return err(target.error());
  auto options = read_options(args, 3, 4, 5);
  if (!options) return err(options.error());
  auto series = prepare_series(args, env, 1, 2, *options);
  if (!series) return err(series.error());
  auto h = steps_ahead(*series, *target);
  if (!h) return err(h.error());
  const auto model = forecast::fit_ets(series->y, series->season);
  // The small negative h that steps_ahead allows is clamped to 0 here.
  const double a = std::max(*h, 0.0);
  const double b = std::floor(a);
  const auto n = static_cast<double>(model.n);
  auto f = [&](double j) {
    double s = 0;
    if (model.m >= 2) {
      const double md = static_cast<double>(model.m);
      double i = std::fmod(n - 1 + j, md);
      if (i < 0) i += md;
      if (i >= 0 && i < md) s = model.season[static_cast<size_t>(i)];
    }
    return model.level + j * model.trend + s;
  };
  const double result = a == b ? f(b) : f(b) + (a - b) * (f(b + 1) - f(b));
  return num(result);
}

Value forecast_ets_confint(std::span<const Arg> args, FunctionEnv& env) {
  if (args.empty()) return err(CellError::Value);
  auto target = scalar_number(args[0].value);
  if (!target) return err(target.error());
  double c = 0.95;
  if (given(args, 3)) {
    auto level = scalar_number(args[3].value);
    if (!level) return err(level.error());
    c = *level;
  }
  // The confidence level must lie strictly between 0 and 1, and NaN fails this test as well.
  if (!(c > 0 && c < 1)) return err(CellError::Num);
  auto options = read_options(args, 4, 5, 6);
  if (!options) return err(options.error());
  auto series = prepare_series(args, env, 1, 2, *options);
  if (!series) return err(series.error());
  auto h = steps_ahead(*series, *target);
  if (!h) return err(h.error());
  // z is the two-sided normal quantile. For c = 0.95 it is taken at 0.975, which is about 1.96.
  const double z = special::norm_s_inv((1 + c) / 2);
  const auto model = forecast::fit_ets(series->y, series->season);
  // The horizon is rounded up to whole steps, with a minimum of 1. cc counts the steps after the
  // first. For h = 1, cc and the season count j are both 0, the sum is 0, and the result is z
  // times the root mean squared one-step error.
  const double big_h = std::max(std::ceil(std::max(*h, 0.0)), 1.0);
  const double cc = big_h - 1;
  const double al = model.alpha;
  const double d = al * model.beta;
  double sum = cc * al * al + al * d * cc * (cc + 1) + d * d * cc * (cc + 1) * (2 * cc + 1) / 6;
  if (model.m >= 2) {
    const double md = static_cast<double>(model.m);
    const double j = std::floor(cc / md);
    const double g = model.gamma;
    sum += g * g * j + 2 * g * (al * j + d * md * j * (j + 1) / 2);
  }
  const double sigma2 = model.sse / std::max(static_cast<double>(model.n), 1.0);
  return num(z * std::sqrt(std::max((1 + sum) * sigma2, 0.0)));
}

Value forecast_ets_seasonality(std::span<const Arg> args, FunctionEnv& env) {
  // The seasonality option is not read here, so the default automatic detection always runs.
  auto options = read_options(args, kNoPosition, 2, 3);
  if (!options) return err(options.error());
  auto series = prepare_series(args, env, 0, 1, *options);
  if (!series) return err(series.error());
  return num(static_cast<double>(series->season));
}

Value forecast_ets_stat(std::span<const Arg> args, FunctionEnv& env) {
  if (args.size() < 3) return err(CellError::Value);
  auto type_r = scalar_number(args[2].value);
  if (!type_r) return err(type_r.error());
  if (!std::isfinite(*type_r)) return err(CellError::Num);
  const double type = std::trunc(*type_r);
  if (type < 1 || type > 8) return err(CellError::Num);
  auto options = read_options(args, 3, 4, 5);
  if (!options) return err(options.error());
  auto series = prepare_series(args, env, 0, 1, *options);
  if (!series) return err(series.error());
  // Step size needs only the prepared grid, so no model is fitted for it.
  if (type == 8) return num(series->step_size);
  const auto model = forecast::fit_ets(series->y, series->season);
  const auto n = static_cast<double>(model.n);
  double abs_sum = 0;
  for (double e : model.errors) abs_sum += std::fabs(e);
  const double mae = abs_sum / std::max(n, 1.0);
  switch (static_cast<int>(type)) {
    case 1: return num(model.alpha);
    case 2: return num(model.beta);
    case 3: return num(model.gamma);
    // The mean absolute error is divided by the mean absolute change between neighbouring values.
    // A constant series has no change, so it gives #DIV/0!.
    case 4: {
      double change = 0;
      for (size_t t = 1; t < series->y.size(); ++t) change += std::fabs(series->y[t] - series->y[t - 1]);
      change /= std::max(n - 1, 1.0);
      if (change == 0) return err(CellError::Div0);
      return num(mae / change);
    }
    case 5: {
      double s = 0;
      size_t k = 0;
      for (size_t t = 0; t < series->y.size(); ++t) {
        const double y = series->y[t];
        const double e = model.errors[t];
        // y - e is the one-step forecast, so d averages the magnitudes of the forecast and the
        // actual value. Steps where both are 0 are skipped, and if every step is skipped the
        // result is 0.
        const double d = (std::fabs(y - e) + std::fabs(y)) / 2;
        if (d > 0) {
          s += std::fabs(e) / d;
          ++k;
        }
      }
      return num(k == 0 ? 0.0 : s / static_cast<double>(k));
    }
    case 6: return num(mae);
  }
  return num(std::sqrt(model.sse / std::max(n, 1.0)));  // 7, RMSE
}

// The values and the timeline are taken as whole ranges, and the target as a scalar.
constexpr ArgKind kEtsKinds[] = {ArgKind::Scalar, ArgKind::Whole, ArgKind::Whole, ArgKind::Scalar};
constexpr ArgKind kSeasonKinds[] = {ArgKind::Whole, ArgKind::Whole, ArgKind::Scalar};
constexpr auto S = Category::Statistical;

// Each row gives the name, the argument kinds, the signature, the description, the minimum and
// maximum argument counts, the implementation and the category.
constexpr FunctionDef kRows[] = {
    {"FORECAST.ETS", kEtsKinds,
     "FORECAST.ETS(target_date, values, timeline, [seasonality], [data_completion], [aggregation])",
     "Forecasts a value by additive (AAA) exponential smoothing.", 3, 6, &forecast_ets, S, false},
    {"FORECAST.ETS.CONFINT", kEtsKinds,
     "FORECAST.ETS.CONFINT(target_date, values, timeline, [confidence_level], [seasonality], [data_completion], "
     "[aggregation])",
     "Half-width of the confidence interval around a FORECAST.ETS value.", 3, 7, &forecast_ets_confint, S, false},
    {"FORECAST.ETS.SEASONALITY", kSeasonKinds,
     "FORECAST.ETS.SEASONALITY(values, timeline, [data_completion], [aggregation])",
     "Length of the repeating pattern detected in a time series.", 2, 4, &forecast_ets_seasonality, S, false},
    {"FORECAST.ETS.STAT", kSeasonKinds,
     "FORECAST.ETS.STAT(values, timeline, statistic_type, [seasonality], [data_completion], [aggregation])",
     "A statistic of the FORECAST.ETS model: 1 alpha, 2 beta, 3 gamma, 4 MASE, 5 SMAPE, 6 MAE, 7 RMSE, 8 step "
     "size.",
     3, 6, &forecast_ets_stat, S, false},
};

}  // namespace

std::span<const FunctionDef> forecast_rows() { return kRows; }
// The forecast family is a single part.
std::vector<std::span<const FunctionDef>> forecast_parts() { return {forecast_rows()}; }

}  // namespace tabryn::functions::fam

namespace tabryn::functions {

std::span<const FunctionDef> definitions_forecast() { return fam::forecast_rows(); }

}  // namespace tabryn::functions
