// Trendlines. Fits are made in the normalised variable z = (v - center) / scale, which lies in -1..1
// whatever the magnitude of the data, so the normal equations stay well conditioned up to degree 6.
#include "tabryn/chart/trend.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "tabryn/chart/scene_builder.h"
#include "tabryn/chart/series_lines.h"
#include "tabryn/core/number_text.h"

namespace tabryn::chart {

namespace {

constexpr int kMinDegree = 2;
constexpr int kMaxDegree = 6;
constexpr uint32_t kMinPeriod = 2;
constexpr uint32_t kMaxPeriod = 255;
constexpr float kDefaultWidth = 1.5f;
constexpr float kMinWidth = 0.25f;
constexpr float kMaxWidth = 12.0f;
constexpr double kPointClamp = 1e9;

// Integer power by repeated multiplication; an n of 0 gives 1.
double ipow(double x, int n) {
  double r = 1;
  for (int i = 0; i < n; ++i) r *= x;
  return r;
}

// Evaluates c[0] + c[1]z + c[2]z^2 + ... starting from the highest coefficient.
double horner(const std::vector<double>& c, double z) {
  double y = 0;
  for (size_t i = c.size(); i-- > 0;) y = y * z + c[i];
  return y;
}

// Logarithmic and power fits regress on ln x; exponential and power fits regress on ln y.
bool uses_log_x(TrendFitKind k) { return k == TrendFitKind::Logarithmic || k == TrendFitKind::Power; }
bool uses_log_y(TrendFitKind k) { return k == TrendFitKind::Exponential || k == TrendFitKind::Power; }

}  // namespace

TrendFitKind fit_kind(const TrendlineKind& k) noexcept {
  return std::visit(
      [](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, TrendlineKind::Linear>) return TrendFitKind::Linear;
        if constexpr (std::is_same_v<T, TrendlineKind::Exponential>) return TrendFitKind::Exponential;
        if constexpr (std::is_same_v<T, TrendlineKind::Logarithmic>) return TrendFitKind::Logarithmic;
        if constexpr (std::is_same_v<T, TrendlineKind::Polynomial>) return TrendFitKind::Polynomial;
        if constexpr (std::is_same_v<T, TrendlineKind::Power>) return TrendFitKind::Power;
        if constexpr (std::is_same_v<T, TrendlineKind::MovingAverage>) return TrendFitKind::MovingAverage;
      },
      k.v);
}

// Polynomial order is clamped to 2..6; every other kind fits degree 1.
int trend_degree(const TrendlineKind& k) noexcept {
  if (const auto* p = k.get_if<TrendlineKind::Polynomial>()) return std::clamp<int>(p->order, kMinDegree, kMaxDegree);
  return 1;
}

// The period is clamped to 2..255; kinds other than moving average report 2.
uint32_t moving_average_period(const TrendlineKind& k) noexcept {
  if (const auto* p = k.get_if<TrendlineKind::MovingAverage>()) return std::clamp(p->period, kMinPeriod, kMaxPeriod);
  return kMinPeriod;
}

// Negative, zero or non-finite extensions become 0; larger ones are capped at kMaxTrendExtension.
double trend_extension(double v) noexcept { return v > 0 && std::isfinite(v) ? std::min(v, kMaxTrendExtension) : 0; }

// Moves points into the space where the fit is linear, dropping non-finite points and those whose
// needed logarithm is undefined; for a power fit, the point (e, e^2) becomes (1, 2).
std::vector<DataPoint> trendline_points(const std::vector<DataPoint>& points, TrendFitKind kind) {
  std::vector<DataPoint> out;
  out.reserve(points.size());
  for (const auto& [x, y] : points) {
    if (!std::isfinite(x) || !std::isfinite(y)) continue;
    if (uses_log_x(kind) && !(x > 0)) continue;
    if (uses_log_y(kind) && !(y > 0)) continue;
    out.emplace_back(uses_log_x(kind) ? std::log(x) : x, uses_log_y(kind) ? std::log(y) : y);
  }
  return out;
}

// Each output averages the y values of a window of period points and takes the x of the window's
// last point. 5 points with period 3 give 3 outputs, at the x of points 3, 4 and 5. Fewer points
// than the period give none.
std::vector<DataPoint> moving_average(const std::vector<DataPoint>& pts, uint32_t period) {
  std::vector<DataPoint> out;
  const size_t n = pts.size(), p = period;
  if (p == 0 || n < p) return out;
  out.reserve(n - p + 1);
  for (size_t g = 0; g + p <= n; ++g) {
    double sum = 0;
    for (size_t i = g; i < g + p; ++i) sum += pts[i].second;
    out.emplace_back(pts[g + p - 1].first, sum / double(p));
  }
  return out;
}

// Least-squares polynomial fit in z. Moving averages are not fitted here, and at least max(2, d +
// 1) usable points are needed.
std::optional<TrendFit> series_trendline(const Trendline& t, const std::vector<DataPoint>& points) {
  const TrendFitKind kind = fit_kind(t.kind);
  if (kind == TrendFitKind::MovingAverage) return std::nullopt;
  const int d = trend_degree(t.kind);
  const std::vector<DataPoint> vw = trendline_points(points, kind);
  const size_t n = vw.size();
  if (n < 2 || n <= size_t(d)) return std::nullopt;

  // A fixed intercept applies only to linear, polynomial and exponential fits, the last in log
  // space; power and logarithmic fits ignore it.
  std::optional<double> fixed;
  if (t.intercept && (kind == TrendFitKind::Linear || kind == TrendFitKind::Polynomial) &&
      std::isfinite(*t.intercept))
    fixed = *t.intercept;
  if (t.intercept && kind == TrendFitKind::Exponential && *t.intercept > 0 && std::isfinite(std::log(*t.intercept)))
    fixed = std::log(*t.intercept);
  const double b = fixed.value_or(0.0);
  double center = 0;
  // With a fixed intercept the center stays 0, so z is 0 at v = 0 and the intercept is exactly the
  // z^0 coefficient.
  if (!fixed) {
    for (const auto& p : vw) center += p.first;
    center /= double(n);
  }
  // With a fixed intercept the unknowns start at z^1 (h = 1) and the fit targets w - b, leaving d
  // unknowns; otherwise there are d + 1 unknowns starting at z^0.
  const int h = fixed ? 1 : 0;
  const int m = fixed ? d : d + 1;
  double scale = 0;
  for (const auto& p : vw) scale = std::max(scale, std::fabs(p.first - center));
  // If all usable x are equal (after any log transform), the scale is 0 and there is no fit.
  if (!(scale > 0) || !std::isfinite(scale)) return std::nullopt;

  double A[7][7] = {};
  double r[7] = {};
  double e[7];
  // Builds the normal equations: A sums the outer products of the power vector e, and r sums e
  // times the target.
  for (const auto& [v, w] : vw) {
    const double z = (v - center) / scale;
    for (int j = 0; j < m; ++j) e[j] = ipow(z, h + j);
    for (int j = 0; j < m; ++j) {
      r[j] += e[j] * (w - b);
      for (int k = 0; k < m; ++k) A[j][k] += e[j] * e[k];
    }
  }
  double amax = 0;
  for (int j = 0; j < m; ++j)
    for (int k = 0; k < m; ++k) amax = std::max(amax, std::fabs(A[j][k]));
  if (!(amax > 0) || !std::isfinite(amax)) return std::nullopt;
  // Pivots at or below 1e-13 of the largest entry count as singular and yield no fit.
  const double tol = amax * 1e-13;
  for (int c = 0; c < m; ++c) {
    int piv = c;
    for (int row = c + 1; row < m; ++row)
      if (std::fabs(A[row][c]) >= std::fabs(A[piv][c])) piv = row;
    if (piv != c) {
      std::swap(A[piv], A[c]);
      std::swap(r[piv], r[c]);
    }
    if (!std::isfinite(A[c][c]) || std::fabs(A[c][c]) <= tol) return std::nullopt;
    for (int i = c + 1; i < m; ++i) {
      const double f = A[i][c] / A[c][c];
      for (int j = c; j < m; ++j) A[i][j] -= f * A[c][j];
      r[i] -= f * r[c];
    }
  }
  double s[7];
  // Back-substitution on the upper-triangular system left by elimination.
  for (int c = m - 1; c >= 0; --c) {
    double acc = r[c];
    for (int j = c + 1; j < m; ++j) acc -= A[c][j] * s[j];
    s[c] = acc / A[c][c];
    if (!std::isfinite(s[c])) return std::nullopt;
  }
  TrendFit fit;
  fit.kind = kind;
  fit.center = center;
  fit.scale = scale;
  // normalized holds z-coefficients indexed by power, with the fixed intercept at index 0 when
  // there is one, so it has d + 1 entries either way.
  if (fixed) fit.normalized.push_back(b);
  for (int j = 0; j < m; ++j) fit.normalized.push_back(s[j]);
  fit.coefficients.assign(size_t(d) + 1, 0.0);
  // Expands the sum of n_U ((v - center) / scale)^U into powers of v: the v^i coefficient collects
  // n_U / scale^U * C(U, i) * (-center)^(U - i) over U >= i. The binomial is stepped as C(U, i) =
  // C(U - 1, i) * U / (U - i); for i 1 it goes from 1 at U 1 to 2 at U 2.
  for (int i = 0; i <= d; ++i) {
    double binom = 1;  // C(U, i), advanced from U = i
    double a = 0;
    for (int U = i; U <= d; ++U) {
      if (U > i) binom = binom * double(U) / double(U - i);
      a += fit.normalized[size_t(U)] / ipow(scale, U) * binom * ipow(-center, U - i);
    }
    if (!std::isfinite(a)) return std::nullopt;
    fit.coefficients[size_t(i)] = a;
  }
  // The total sum of squares is taken about the mean y, or about the fixed intercept when one is
  // set, all in the transformed space.
  double sse = 0, sst = 0, ref = b;
  if (!fixed) {
    ref = 0;
    for (const auto& p : vw) ref += p.second;
    ref /= double(n);
  }
  for (const auto& [v, w] : vw) {
    const double pred = horner(fit.normalized, (v - center) / scale);
    sse += (w - pred) * (w - pred);
    sst += (w - ref) * (w - ref);
  }
  // r_squared stays unset when the y values do not vary or the sums are not finite.
  if (std::isfinite(sse) && sst > 0 && std::isfinite(sst)) fit.r_squared = 1 - sse / sst;
  return fit;
}

// Takes kTrendSamples evenly spaced x from lo to hi inclusive, evaluates the fit in z and undoes
// any log on y. Samples that are undefined (x <= 0 on a log-x fit) or not finite are left empty,
// so the drawn line breaks there.
std::vector<std::optional<std::pair<double, double>>> sample_trendline(const TrendFit& fit, double lo, double hi,
                                                                       const DataToUnit& to_unit) {
  std::vector<std::optional<std::pair<double, double>>> out;
  out.reserve(kTrendSamples);
  for (int i = 0; i < kTrendSamples; ++i) {
    const double x = lo + (double(i) * (hi - lo)) / double(kTrendSamples - 1);
    double v = x;
    if (uses_log_x(fit.kind)) {
      if (!(x > 0)) {
        out.emplace_back();
        continue;
      }
      v = std::log(x);
    }
    double y = horner(fit.normalized, (v - fit.center) / fit.scale);
    if (uses_log_y(fit.kind)) y = std::exp(y);
    if (!std::isfinite(y)) {
      out.emplace_back();
      continue;
    }
    out.emplace_back(to_unit(x, y));
  }
  return out;
}

// Only text with a decimal point is trimmed: 12.5000 gives 12.5, 3.0000 gives 3, and 100 is kept.
std::string trim_decimal_zeros(std::string_view text) {
  std::string s(text);
  if (s.find('.') == std::string::npos) return s;
  while (!s.empty() && s.back() == '0') s.pop_back();
  while (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

std::string coefficient_text(double x) {
  if (!std::isfinite(x)) return "#NUM!";
  if (x == 0) return "0";
  const double mag = std::fabs(x);
  // Magnitudes from 1e-4 up to 1e11 print in fixed form with at most 4 decimals after trimming;
  // all other magnitudes print in scientific form.
  if (mag >= 1e-4 && mag < 1e11) {
    std::string t = trim_decimal_zeros(core::format_fixed(x, 4));
    return t == "-0" ? "0" : t;
  }
  const std::string sci = core::format_scientific(x, 4);  // "d.dddde+XX"
  const size_t epos = sci.find_first_of("eE");
  if (epos == std::string::npos) return sci;
  // The mantissa is trimmed, and the exponent is rewritten with an explicit sign and at least two
  // digits, so 1.5000e-07 becomes 1.5E-07.
  const std::string mantissa = trim_decimal_zeros(sci.substr(0, epos));
  int exp = 0;
  std::string_view es(sci);
  es.remove_prefix(epos + 1);
  const bool neg = !es.empty() && es[0] == '-';
  if (!es.empty() && (es[0] == '-' || es[0] == '+')) es.remove_prefix(1);
  std::from_chars(es.data(), es.data() + es.size(), exp);
  std::string digits = std::to_string(exp);
  if (digits.size() < 2) digits.insert(0, "0");
  return mantissa + "E" + (neg ? "-" : "+") + digits;
}

// Terms whose magnitude prints as 0 are skipped. The first written term carries a bare minus and
// later ones a spaced sign, and a coefficient of 1 before a suffix is left out. Terms (1, x) and
// (-2.5, empty) give y = x - 2.5; if no term is written the result is y = 0.
std::string equation_terms(const std::vector<std::pair<double, std::string_view>>& terms) {
  std::string out = "y = ";
  bool written = false;
  for (const auto& [c, suffix] : terms) {
    const std::string t = coefficient_text(std::fabs(c));
    if (t == "0") continue;
    if (!written) {
      if (c < 0) out += "-";
    } else {
      out += c < 0 ? " - " : " + ";
    }
    if (!(t == "1" && !suffix.empty())) out += t;
    out += suffix;
    written = true;
  }
  if (!written) out += "0";
  return out;
}

std::string trendline_equation(const TrendFit& fit) {
  const auto& c = fit.coefficients;
  const double c0 = c.size() > 0 ? c[0] : 0, c1 = c.size() > 1 ? c[1] : 0;
  switch (fit.kind) {
    // Exponential and power coefficients were fitted on ln y, so the multiplier is exp(c0).
    case TrendFitKind::Exponential:
      return "y = " + coefficient_text(std::exp(c0)) + "e^(" + coefficient_text(c1) + "x)";
    case TrendFitKind::Power:
      return "y = " + coefficient_text(std::exp(c0)) + "x^" + coefficient_text(c1);
    case TrendFitKind::Logarithmic:
      return equation_terms({{c1, "ln(x)"}, {c0, ""}});
    case TrendFitKind::Linear:
    case TrendFitKind::Polynomial:
    case TrendFitKind::MovingAverage: {
      static constexpr std::string_view kSuffix[] = {"", "x", "x\u00B2", "x\u00B3", "x\u2074", "x\u2075", "x\u2076"};
      std::vector<std::pair<double, std::string_view>> terms;
      // Polynomial terms are listed from the highest power down, up to the sixth.
      for (size_t i = std::min<size_t>(c.size(), 7); i-- > 0;) terms.emplace_back(c[i], kSuffix[i]);
      return equation_terms(terms);
    }
  }
  return "y = 0";
}

std::string r_squared_label(std::optional<double> r2) {
  return "R\u00B2 = " + (r2 ? coefficient_text(*r2) : std::string("#N/A"));
}

// A moving average of period 3 on series Sales is named 3 per. Mov. Avg. (Sales).
std::string trendline_default_name(const TrendlineKind& kind, std::string_view series_name) {
  std::string word;
  switch (fit_kind(kind)) {
    case TrendFitKind::Linear: word = "Linear"; break;
    case TrendFitKind::Exponential: word = "Expon."; break;
    case TrendFitKind::Logarithmic: word = "Log."; break;
    case TrendFitKind::Polynomial: word = "Poly."; break;
    case TrendFitKind::Power: word = "Power"; break;
    case TrendFitKind::MovingAverage: word = std::to_string(moving_average_period(kind)) + " per. Mov. Avg."; break;
  }
  return word + " (" + std::string(series_name) + ")";
}

namespace {

using UnitPoint = std::optional<std::pair<double, double>>;

// Liang-Barsky: the parameter interval of a->b inside the closed unit square.
std::optional<std::pair<double, double>> clip_unit(double ax, double ay, double bx, double by) {
  // te is the latest entering parameter and tf the earliest leaving one. A segment parallel to an
  // edge and outside it (q < 0) misses the square, and te > tf means it misses as well.
  const double dx = bx - ax, dy = by - ay;
  double te = 0, tf = 1;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {ax, 1 - ax, ay, 1 - ay};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return std::nullopt;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0)
      te = std::max(te, t);
    else
      tf = std::min(tf, t);
    if (te > tf) return std::nullopt;
  }
  return std::pair{te, tf};
}

// Splits sampled unit points into visible runs by clipping each segment between two finite
// neighbours to the unit square. A segment entering from outside (te > 0) starts a new run and one
// leaving (tf < 1) ends it, so a curve that exits and re-enters draws as separate polylines. Runs
// of fewer than two points are dropped.
std::vector<std::vector<std::pair<double, double>>> unit_runs(const std::vector<UnitPoint>& pts) {
  std::vector<std::vector<std::pair<double, double>>> runs;
  std::vector<std::pair<double, double>> run;
  auto end_run = [&] {
    if (run.size() >= 2) runs.push_back(std::move(run));
    run.clear();
  };
  auto fin = [](const UnitPoint& p) { return p && std::isfinite(p->first) && std::isfinite(p->second); };
  for (size_t i = 0; i + 1 < pts.size(); ++i) {
    if (!fin(pts[i]) || !fin(pts[i + 1])) {
      end_run();
      continue;
    }
    // Clamping to plus or minus 1e9 keeps the differences and products in clip_unit finite for
    // far-off samples.
    const double ax = std::clamp(pts[i]->first, -kPointClamp, kPointClamp);
    const double ay = std::clamp(pts[i]->second, -kPointClamp, kPointClamp);
    const double bx = std::clamp(pts[i + 1]->first, -kPointClamp, kPointClamp);
    const double by = std::clamp(pts[i + 1]->second, -kPointClamp, kPointClamp);
    const auto t = clip_unit(ax, ay, bx, by);
    if (!t) {
      end_run();
      continue;
    }
    const auto [te, tf] = *t;
    if (te > 0) end_run();
    if (run.empty()) run.emplace_back(ax + te * (bx - ax), ay + te * (by - ay));
    run.emplace_back(ax + tf * (bx - ax), ay + tf * (by - ay));
    if (tf < 1) end_run();
  }
  end_run();
  return runs;
}

}  // namespace

// The x range is taken over non-NaN x. Each of up to kMaxTrendlinesPerSeries trendlines is either
// a moving average over the finite points, or a fitted curve sampled across the x range widened by
// its backward and forward extensions. For fits that succeed, equation and R squared labels are
// appended to labels in that order.
void draw_trendlines(SceneBuilder& b, const std::vector<SeriesTrendline>& trendlines,
                     const std::vector<DataPoint>& points, const DataToUnit& to_unit, const UnitToPlot& to_plot,
                     std::vector<std::string>& labels) {
  if (points.empty()) return;
  double xmin = std::numeric_limits<double>::infinity(), xmax = -xmin;
  for (const auto& p : points) {
    if (std::isnan(p.first)) continue;
    xmin = std::min(xmin, p.first);
    xmax = std::max(xmax, p.first);
  }
  const size_t count = std::min(trendlines.size(), kMaxTrendlinesPerSeries);
  for (size_t ti = 0; ti < count; ++ti) {
    const Trendline& t = trendlines[ti].trendline;
    std::vector<UnitPoint> unit;
    if (fit_kind(t.kind) == TrendFitKind::MovingAverage) {
      std::vector<DataPoint> finite;
      for (const auto& p : points)
        if (std::isfinite(p.first) && std::isfinite(p.second)) finite.push_back(p);
      for (const auto& [x, y] : moving_average(finite, moving_average_period(t.kind))) unit.emplace_back(to_unit(x, y));
    } else {
      const auto fit = series_trendline(t, points);
      if (!fit) continue;
      const double lo = xmin - trend_extension(t.backward), hi = xmax + trend_extension(t.forward);
      if (t.display_equation) labels.push_back(trendline_equation(*fit));
      if (t.display_r_squared) labels.push_back(r_squared_label(fit->r_squared));
      unit = sample_trendline(*fit, lo, hi, to_unit);
    }
    // Missing or non-finite widths use 1.5, and every width is then kept within 0.25..12; any dash
    // other than solid draws dashed.
    float width = t.width && std::isfinite(*t.width) ? *t.width : kDefaultWidth;
    width = std::clamp(width, kMinWidth, kMaxWidth);
    const bool dashed = t.dash && *t.dash != LineDash::Solid;
    for (const auto& run : unit_runs(unit)) {
      std::vector<PointF> pts;
      pts.reserve(run.size());
      // Each visible run is mapped to plot space and thinned before it becomes a polyline.
      for (const auto& [u, v] : run) pts.push_back(to_plot(u, v));
      pts = thin_polyline(pts, kTrendRunBudget);
      if (pts.size() >= 2) b.push(Polyline{std::move(pts), trendlines[ti].color, width, dashed});
    }
  }
}

}  // namespace tabryn::chart
