// The numerical kernels under the distributions, the tests, the combinatorial, error and Bessel functions
// and the smoothing forecasts. Plain functions of doubles: a value outside the domain is NaN (the error sum
// +infinity), never an error code; the worksheet rows turn a result that is not finite into #NUM!. An
// iteration that reaches its cap returns its value at that point.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace tabryn::special {

// Iteration caps.
inline constexpr int kGammaSeriesTerms = 10'000;
inline constexpr int kGammaFractionSteps = 9'999;
inline constexpr int kBetaFractionSteps = 9'999;
inline constexpr int kErfSeriesTerms = 59;
// Guards the continued fractions against division by zero.
inline constexpr double kFpMin = 1e-300;

// ln |gamma(x)|; NaN for NaN, infinities, 0 and the negative integers.
double ln_gamma(double x) noexcept;
// gamma(x); NaN for NaN, infinities, 0 and the negative integers; +infinity above 171.7.
double gamma(double x) noexcept;
// Regularised lower and upper incomplete gamma; NaN unless a is finite and above 0 and x >= 0.
double gamma_p(double a, double x) noexcept;
double gamma_q(double a, double x) noexcept;
// Regularised incomplete beta I_x(a, b) (the point first); NaN unless a > 0, b > 0, 0 <= x <= 1.
double beta_inc(double x, double a, double b) noexcept;
// The continued fraction behind beta_inc (modified Lentz).
double beta_cf(double a, double b, double x) noexcept;
double ln_beta(double a, double b) noexcept;
double erf(double x) noexcept;
double erfc(double x) noexcept;
// The standard normal cumulative probability; exactly 0.5 at 0.
double norm_s_cdf(double z) noexcept;
// The standard normal quantile: Acklam's estimate refined by two Halley steps; NaN unless 0 < p < 1.
double norm_s_inv(double p) noexcept;

}  // namespace tabryn::special

namespace tabryn::stats {

// Bracket growth and bisection caps of the inverse searches.
inline constexpr int kSearchDoublings = 200;
inline constexpr int kSearchHalvings = 300;

// The x at which the search function of a distribution equals p, searched from the bracket [lo, hi]
// grown by doubling up to `cap`; NaN without a sign change or on a NaN end.
double chisq_inv_rt_search(double k, double p, double lo, double hi, double cap) noexcept;
double chisq_inv_search(double k, double p, double lo, double hi, double cap) noexcept;
double t_inv_search(double nu, double p, double lo, double hi, double cap) noexcept;
double f_inv_search(double d1, double d2, double p, double lo, double hi, double cap) noexcept;
double f_inv_rt_search(double d1, double d2, double p, double lo, double hi, double cap) noexcept;
double beta_inv_search(double alpha, double beta, double p, double lo, double hi, double cap) noexcept;
double gamma_inv_search(double alpha, double beta, double p, double lo, double hi, double cap) noexcept;

}  // namespace tabryn::stats

namespace tabryn::forecast {

// The starting state of the additive level, trend and season recursion.
struct EtsState {
  std::vector<double> season;  // m offsets, m >= 0
  double level = 0;
  double trend = 0;
};

// The sum of squared one-step errors of the recursion over y with weights alpha, beta, gamma; +infinity
// when the sum is not finite. The state is not changed.
double ets_sse(std::span<const double> y, const EtsState& state, double alpha, double beta, double gamma);

}  // namespace tabryn::forecast
