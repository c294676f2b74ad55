// The special-function kernels, the inverse searches and the smoothing error sum. Everything is built on
// the platform's log, exp, sin, sqrt and floor only, so that results do not depend on a library's gamma.
#include "tabryn/functions/numeric_kernels.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tabryn::special {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kPi = 3.141592653589793;
constexpr double kSqrtPi = 1.7724538509055159;
constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kSqrt2Pi = 2.5066282746310002;
constexpr double kHalfLn2Pi = 0.9189385332046727;

// Lanczos, g = 7, nine coefficients.
constexpr double kLanczos[9] = {0.99999999999980993,  676.5203681218851,     -1259.1392167224028,
                                771.32342877765313,   -176.61502916214059,   12.507343278686905,
                                -0.13857109526572012, 9.9843695780195716e-6, 1.5056327351493116e-7};

// Acklam's rational approximation of the normal quantile.
constexpr double kA[6] = {-3.969683028665376e+01, 2.209460984245205e+02, -2.759285104469687e+02,
                          1.383577518672690e+02,  -3.066479806614716e+01, 2.506628277459239e+00};
constexpr double kB[5] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                          6.680131188771972e+01, -1.328068155288572e+01};
constexpr double kC[6] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                          -2.549732539343734e+00, 4.374664141464968e+00,  2.938163982698783e+00};
constexpr double kD[4] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                          3.754408661907416e+00};
constexpr double kAcklamLow = 0.02425;
constexpr double kAcklamHigh = 1 - kAcklamLow;  // 0.97575

bool whole(double x) noexcept { return x == std::floor(x); }

// The product 2 * 3 * ... * (x - 1) in floating point, from 2 upward.
double factorial_product(double x) noexcept {
  double p = 1;
  for (double k = 2; k < x; k += 1) p *= k;
  return p;
}

enum class Tail { Lower, Upper };

double incomplete_gamma(double a, double x, Tail tail) noexcept {
  if (std::isnan(a) || std::isinf(a) || a <= 0) return kNaN;
  if (std::isnan(x) || x < 0) return kNaN;
  if (x == 0) return tail == Tail::Lower ? 0.0 : 1.0;
  if (std::isinf(x)) return tail == Tail::Lower ? 1.0 : 0.0;
  // The prefactor x^a e^-x / Γ(a) is built in logs, so a large a or x does not overflow before the
  // division by Γ(a).
  const double e = std::exp(a * std::log(x) - x - ln_gamma(a));
  // Below a + 1 the power series converges fast; at and above it the continued fraction is used,
  // and each branch yields its own tail directly and the other as one minus it.
  if (x < a + 1) {
    double sum = 1 / a;
    double term = sum;
    double d = a;
    for (int n = 0; n < kGammaSeriesTerms; ++n) {
      d += 1;
      term = term * x / d;
      sum += term;
      // Stops once a term no longer changes the sum at double precision; otherwise it runs the
      // full kGammaSeriesTerms.
      if (std::fabs(term) < std::fabs(sum) * 1e-17) break;
    }
    return tail == Tail::Lower ? sum * e : 1 - sum * e;
  }
  double b = x + 1 - a;
  // Modified Lentz evaluation: c starts huge in place of a zero leading term, and kFpMin replaces
  // any divisor that falls to near zero.
  double c = 1 / kFpMin;
  double d = 1 / b;
  double h = d;
  for (int i = 1; i <= kGammaFractionSteps; ++i) {
    // The i-th partial numerator of the fraction, -i(i - a); b grows by 2 each step.
    const double an = -i * (i - a);
    b += 2;
    d = an * d + b;
    if (std::fabs(d) < kFpMin) d = kFpMin;
    d = 1 / d;
    c = b + an / c;
    if (std::fabs(c) < kFpMin) c = kFpMin;
    const double delta = d * c;
    h *= delta;
    if (std::fabs(delta - 1) < 1e-17) break;
  }
  return tail == Tail::Upper ? e * h : 1 - e * h;
}

// The Maclaurin series of erf without the factor 2/sqrt(pi).
double erf_series(double x) noexcept {
  double sum = x;
  double term = x;
  for (int n = 1; n <= kErfSeriesTerms; ++n) {
    // Each term is the previous one times -x²/n, giving x^(2n+1)(-1)^n/n!, then divided by 2n + 1.
    const double factor = (-x * x) / n;
    term = factor * term;
    const double add = term / (2 * n + 1);
    sum += add;
    if (std::fabs(add) < std::fabs(sum) * 1e-18) break;
  }
  return sum;
}

double acklam_tail(double q) noexcept {
  // The same rational form serves both tails: the caller passes sqrt(-2 ln p) and negates the
  // result for the upper tail.
  return (((((kC[0] * q + kC[1]) * q + kC[2]) * q + kC[3]) * q + kC[4]) * q + kC[5]) /
         ((((kD[0] * q + kD[1]) * q + kD[2]) * q + kD[3]) * q + 1);
}

double halley_step(double x, double p) noexcept {
  // e is Φ(x) - p, and dividing it by the normal density gives u; the return is the Halley update
  // for Φ(x) = p.
  const double e = 0.5 * erfc(-x / kSqrt2) - p;
  const double u = e * kSqrt2Pi * std::exp(x * x / 2);
  return x - u / (1 + x * u / 2);
}

}  // namespace

double ln_gamma(double x) noexcept {
  if (std::isnan(x) || std::isinf(x)) return kNaN;
  if (x <= 0 && whole(x)) return kNaN;
  // Reflection, ln|Γ(x)| = ln(π / |sin πx|) - lnΓ(1 - x), moves arguments below 0.5 to 1 - x above
  // 0.5.
  if (x < 0.5) return std::log(kPi / std::fabs(std::sin(kPi * x))) - ln_gamma(1 - x);
  // Small whole numbers take the exact factorial, for example x = 5 gives ln(2·3·4) = ln 24.
  if (x < 15 && whole(x)) {
    if (x == 1 || x == 2) return 0;
    return std::log(factorial_product(x));
  }
  const double y = x - 1;
  double a = kLanczos[0];
  for (int k = 1; k <= 8; ++k) a += kLanczos[k] / (y + k);
  const double t = y + 7.5;
  return (y + 0.5) * std::log(t) + kHalfLn2Pi - t + std::log(a);
}

double gamma(double x) noexcept {
  if (std::isnan(x) || std::isinf(x)) return kNaN;
  if (x <= 0 && whole(x)) return kNaN;
  // Whole x up to 171 takes the exact product (x - 1)!, and 1 for x = 1 or 2, since the loop is
  // empty there.
  if (whole(x) && x <= 171) return x <= 2 ? 1.0 : factorial_product(x);
  if (x < 0.5) return kPi / (std::sin(kPi * x) * gamma(1 - x));
  // Past this point Γ(x) lies beyond the double range, so infinity is returned without calling
  // exp.
  if (x > 171.7) return kInf;
  return std::exp(ln_gamma(x));
}

double gamma_p(double a, double x) noexcept { return incomplete_gamma(a, x, Tail::Lower); }
double gamma_q(double a, double x) noexcept { return incomplete_gamma(a, x, Tail::Upper); }

double beta_inc(double x, double a, double b) noexcept {
  if (std::isnan(x) || std::isnan(a) || std::isnan(b)) return kNaN;
  if (a <= 0 || b <= 0 || x < 0 || x > 1) return kNaN;
  if (x == 0) return 0;
  if (x == 1) return 1;
  // f is x^a (1-x)^b / B(a, b), formed in logs.
  const double f =
      std::exp(a * std::log(x) + b * std::log(1 - x) - (ln_gamma(a) + ln_gamma(b) - ln_gamma(a + b)));
  // The fraction converges quickly for x below (a+1)/(a+b+2); above it the symmetry I_x(a,b) = 1 -
  // I_{1-x}(b,a) is used.
  if ((a + 1) / (a + b + 2) > x) return f * beta_cf(a, b, x) / a;
  return 1 - f * beta_cf(b, a, 1 - x) / b;
}

double beta_cf(double a, double b, double x) noexcept {
  const double s = a + b;
  const double u = a + 1;
  const double w = a - 1;
  double c = 1;
  double d = 1 - s * x / u;
  d = std::fabs(d) < kFpMin ? 1 / kFpMin : 1 / d;
  double h = d;
  // One modified Lentz step with partial numerator alpha; d and c are kept away from zero by
  // kFpMin, as in the gamma fraction.
  auto step = [&](double alpha) {
    d = 1 + alpha * d;
    c = 1 + alpha / c;
    d = std::fabs(d) < kFpMin ? 1 / kFpMin : 1 / d;
    if (std::fabs(c) < kFpMin) c = kFpMin;
    h *= d * c;
  };
  for (int m = 1; m <= kBetaFractionSteps; ++m) {
    const double m2 = 2.0 * m;
    // Each m takes two steps: the even coefficient m(b - m)x / ((a + 2m - 1)(a + 2m)) and then the
    // odd one.
    step(m * (b - m) * x / ((w + m2) * (a + m2)));
    step(-(a + m) * (s + m) * x / ((a + m2) * (u + m2)));
    if (std::fabs(d * c - 1) < 1e-16) break;
  }
  return h;
}

double ln_beta(double a, double b) noexcept { return ln_gamma(a) + ln_gamma(b) - ln_gamma(a + b); }

double erf(double x) noexcept {
  if (std::isnan(x)) return kNaN;
  if (x == 0) return 0;
  // Near zero the series avoids the gamma kernel; beyond it erf(|x|) = P(1/2, x²), with the sign
  // restored.
  if (std::fabs(x) < 0.5) return 2 * erf_series(x) / kSqrtPi;
  const double g = gamma_p(0.5, x * x);
  return x < 0 ? -g : g;
}

double erfc(double x) noexcept {
  if (std::isnan(x)) return kNaN;
  if (std::fabs(x) < 0.5) return x == 0 ? 1.0 : 1 - 2 * erf_series(x) / kSqrtPi;
  if (x >= 0.5) return gamma_q(0.5, x * x);
  // Reached only for x ≤ -0.5, where erfc(x) = 1 + erf(|x|).
  return 1 + gamma_p(0.5, x * x);
}

double norm_s_cdf(double z) noexcept {
  // Φ(z) = erfc(-z/√2)/2; the NaN test covers a NaN z.
  const double u = z / -kSqrt2;
  if (std::isnan(u)) return kNaN;
  return 0.5 * erfc(u);
}

double norm_s_inv(double p) noexcept {
  // Both endpoints are refused, so 0 and 1 give NaN rather than an infinite quantile.
  if (std::isnan(p) || p <= 0 || p >= 1) return kNaN;
  double x0;
  // The starting value comes from one of three rational pieces: the low tail, the centre around p
  // = 0.5, or the high tail.
  if (p < kAcklamLow) {
    x0 = acklam_tail(std::sqrt(-2 * std::log(p)));
  } else if (p <= kAcklamHigh) {
    const double q = p - 0.5;
    const double r = q * q;
    x0 = (((((kA[0] * r + kA[1]) * r + kA[2]) * r + kA[3]) * r + kA[4]) * r + kA[5]) * q /
         (((((kB[0] * r + kB[1]) * r + kB[2]) * r + kB[3]) * r + kB[4]) * r + 1);
  } else {
    x0 = -acklam_tail(std::sqrt(-2 * std::log(1 - p)));
  }
  const double x1 = halley_step(x0, p);
  // Two refinements follow, and each falls back to the previous value when exp(x²/2) or the step
  // stops being finite.
  if (!std::isfinite(x1)) return x0;
  const double x2 = halley_step(x1, p);
  return std::isfinite(x2) ? x2 : x1;
}

}  // namespace tabryn::special

namespace tabryn::stats {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Bracketing and bisection over f(x) = F(x) - p. The kept end is the one whose sign matches f at the
// starting lo, so rising and falling search functions are handled alike.
template <typename F>
double search(F&& fn, double p, double lo, double hi, double cap) {
  auto f = [&](double x) { return fn(x) - p; };
  double flo = f(lo);
  double fhi = f(hi);
  // Widens the bracket by doubling hi, capped at cap, while both ends share a sign; for example lo
  // = 0, hi = 1, cap = 100 tries 2, 4, 8 and so on, up to 100.
  for (int i = 0; i < kSearchDoublings && cap > hi && flo * fhi > 0; ++i) {
    lo = hi;
    hi = std::min(2 * hi, cap);
    fhi = f(hi);
  }
  // Recomputed because the widening loop may have moved lo to an earlier hi.
  flo = f(lo);
  if (flo == 0) return lo;
  if (fhi == 0) return hi;
  if (std::isnan(flo) || std::isnan(fhi) || flo * fhi > 0) return kNaN;
  for (int i = 0; i < kSearchHalvings; ++i) {
    const double mid = (lo + hi) / 2;
    // Once mid cannot fall strictly between lo and hi, the doubles are adjacent and no further
    // halving helps.
    if (mid <= lo || mid >= hi) return mid;
    const double fm = f(mid);
    if (fm == 0) return mid;
    if ((fm < 0) == (flo < 0)) {
      lo = mid;
    } else {
      hi = mid;
    }
    // Relative tolerance; the 1e-300 floor keeps a root at zero from demanding an exact zero
    // width.
    if (std::fabs(hi - lo) <= std::max(std::fabs(mid), 1e-300) * 1e-15) return (lo + hi) / 2;
  }
  return (lo + hi) / 2;
}

}  // namespace

double chisq_inv_rt_search(double k, double p, double lo, double hi, double cap) noexcept {
  // The upper chi-square tail Q(k/2, x/2), which falls as x grows.
  return search([k](double x) { return special::gamma_q(k / 2, x / 2); }, p, lo, hi, cap);
}
double chisq_inv_search(double k, double p, double lo, double hi, double cap) noexcept {
  return search([k](double x) { return special::gamma_p(k / 2, x / 2); }, p, lo, hi, cap);
}
double t_inv_search(double nu, double p, double lo, double hi, double cap) noexcept {
  // For x ≥ 0 this is the t distribution's upper tail, P(T > x), which falls as x grows.
  return search([nu](double x) { return 0.5 * special::beta_inc(nu / (nu + x * x), nu / 2, 0.5); }, p, lo, hi,
                cap);
}
double f_inv_search(double d1, double d2, double p, double lo, double hi, double cap) noexcept {
  return search(
      [d1, d2](double x) { return x <= 0 ? 0.0 : special::beta_inc(d1 * x / (d1 * x + d2), d1 / 2, d2 / 2); }, p,
      lo, hi, cap);
}
double f_inv_rt_search(double d1, double d2, double p, double lo, double hi, double cap) noexcept {
  return search(
      [d1, d2](double x) { return x <= 0 ? 1.0 : special::beta_inc(d2 / (d2 + d1 * x), d2 / 2, d1 / 2); }, p,
      lo, hi, cap);
}
double beta_inv_search(double alpha, double beta, double p, double lo, double hi, double cap) noexcept {
  return search([alpha, beta](double x) { return special::beta_inc(x, alpha, beta); }, p, lo, hi, cap);
}
double gamma_inv_search(double alpha, double beta, double p, double lo, double hi, double cap) noexcept {
  // beta acts as a scale, so x is divided by it before the regularized lower gamma.
  return search([alpha, beta](double x) { return special::gamma_p(alpha, x / beta); }, p, lo, hi, cap);
}

}  // namespace tabryn::stats

namespace tabryn::forecast {

double ets_sse(std::span<const double> y, const EtsState& state, double alpha, double beta, double gamma) {
  // The seasonal state is a local copy, so the caller's EtsState keeps its starting values across
  // calls.
  std::vector<double> s = state.season;
  const size_t m = s.size();
  double level = state.level;
  double trend = state.trend;
  double sse = 0;
  for (size_t i = 0; i < y.size(); ++i) {
    const double next = level + trend;
    double e;
    if (m > 0) {
      // Season slot i mod m is updated in place through this reference after its one-step error is
      // known.
      double& sj = s[i % m];
      e = y[i] - (next + sj);
      sj += gamma * e;
    } else {
      e = y[i] - next;
    }
    level = next + alpha * e;
    // The trend moves by alpha·beta times the error, the same error that corrected the level.
    trend += alpha * beta * e;
    sse += e * e;
  }
  // A non-finite sum is reported as +infinity, so a NaN from diverging parameters still compares
  // as worst.
  return std::isfinite(sse) ? sse : std::numeric_limits<double>::infinity();
}

}  // namespace tabryn::forecast
