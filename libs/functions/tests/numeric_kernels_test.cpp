// The special-function kernels: the exact points, the domain edges, the region switches of the normal
// quantile, the searches' bracket rules and the iteration caps. Reference values were computed once with
// mpmath at 50 digits.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tabryn/functions/families/stats.h"
#include "tabryn/functions/numeric_kernels.h"

namespace tabryn {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

void expect_close(double got, double want, const char* what) {
  EXPECT_NEAR(got, want, 1e-12 * std::max(1.0, std::fabs(want))) << what;
  EXPECT_LE(std::fabs(got - want), 1e-12 * std::fabs(want)) << what << " (relative)";
}

TEST(Special, LnGammaExactPointsAndDomain) {
  EXPECT_EQ(special::ln_gamma(1), 0.0);
  EXPECT_EQ(special::ln_gamma(2), 0.0);
  EXPECT_EQ(special::ln_gamma(5), std::log(24.0));
  EXPECT_TRUE(std::isnan(special::ln_gamma(0)));
  EXPECT_TRUE(std::isnan(special::ln_gamma(-3)));
  EXPECT_TRUE(std::isnan(special::ln_gamma(kInf)));
  EXPECT_TRUE(std::isnan(special::ln_gamma(kNaN)));
  expect_close(special::ln_gamma(-2.5), -0.056243716497674051, "ln|gamma(-2.5)|");
  expect_close(special::ln_gamma(0.3), 1.0957979948180755, "ln gamma(0.3)");
  expect_close(special::ln_gamma(20.5), 40.831500974530798, "ln gamma(20.5)");
}

TEST(Special, GammaProductsPolesAndOverflow) {
  double product = 1;
  for (int k = 2; k <= 170; ++k) product *= k;
  EXPECT_EQ(special::gamma(171), product);
  EXPECT_EQ(special::gamma(172), kInf);
  EXPECT_EQ(special::gamma(1), 1.0);
  EXPECT_EQ(special::gamma(2), 1.0);
  EXPECT_TRUE(std::isnan(special::gamma(-1)));
  EXPECT_TRUE(std::isnan(special::gamma(0)));
  expect_close(special::gamma(-0.5), -2 * 1.7724538509055159, "gamma(-0.5)");
  expect_close(special::gamma(4.5), 11.631728396567449, "gamma(4.5)");
}

TEST(Special, IncompleteGammaAndBeta) {
  for (double a : {0.1, 1.0, 7.5}) {
    EXPECT_EQ(special::gamma_p(a, 0), 0.0);
    EXPECT_EQ(special::gamma_q(a, 0), 1.0);
    EXPECT_EQ(special::gamma_p(a, kInf), 1.0);
  }
  EXPECT_TRUE(std::isnan(special::gamma_p(0, 1)));
  EXPECT_TRUE(std::isnan(special::gamma_p(-0.0, 1)));
  EXPECT_TRUE(std::isnan(special::gamma_q(1, -1)));
  expect_close(special::gamma_p(2.5, 1.5), 0.30001416412137249, "P(2.5, 1.5), series");
  expect_close(special::gamma_q(2.5, 7), 0.015609416100266915, "Q(2.5, 7), continued fraction");

  EXPECT_EQ(special::beta_inc(0, 2, 3), 0.0);
  EXPECT_EQ(special::beta_inc(1, 2, 3), 1.0);
  EXPECT_NEAR(special::beta_inc(0.5, 3.7, 3.7), 0.5, 1e-15);
  EXPECT_TRUE(std::isnan(special::beta_inc(0.5, 0, 1)));
  EXPECT_TRUE(std::isnan(special::beta_inc(1.5, 1, 1)));
  expect_close(special::beta_inc(0.3, 2, 5), 0.579825, "I(0.3; 2, 5), direct");
  expect_close(special::beta_inc(0.9, 2.5, 0.5), 0.4895897445644275, "I(0.9; 2.5, 0.5), by symmetry");
}

TEST(Special, ErrorFunctionAndNormal) {
  EXPECT_EQ(special::erf(0), 0.0);
  EXPECT_EQ(special::erfc(0), 1.0);
  EXPECT_EQ(special::norm_s_cdf(0), 0.5);
  EXPECT_TRUE(std::isnan(special::norm_s_cdf(kNaN)));
  EXPECT_TRUE(std::isnan(special::erf(kNaN)));
  expect_close(special::norm_s_cdf(1.5), 0.93319279873114193, "Phi(1.5)");
  expect_close(special::norm_s_cdf(-3), 0.0013498980316300945, "Phi(-3)");
  // Just below the switch to the incomplete gamma function the series needs most of its terms.
  expect_close(special::erf(0.4999), 0.52041199516138658, "erf(0.4999)");
}

TEST(Special, NormalQuantileRegions) {
  EXPECT_EQ(special::norm_s_inv(0.5), 0.0);
  EXPECT_TRUE(std::isnan(special::norm_s_inv(0)));
  EXPECT_TRUE(std::isnan(special::norm_s_inv(1)));
  EXPECT_TRUE(std::isnan(special::norm_s_inv(kNaN)));
  struct Case {
    double p;
    double want;
  };
  const Case cases[] = {
      {0.001, -3.0902323061678135},          // lower tail
      {0.02425, -1.9729610513118849},        // the lower edge of the central region
      {std::nextafter(0.02425, 0.0), -1.9729610513118849},  // the lower tail's last point
      {0.3, -0.52440051270804078},
      {0.97575, 1.9729610513118849},         // the upper edge of the central region
      {std::nextafter(0.97575, 1.0), 1.9729610513118849},   // the upper tail's first point
      {0.999, 3.0902323061678135},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.p);
    EXPECT_NEAR(special::norm_s_inv(c.p), c.want, 1e-12 * std::fabs(c.want) + 1e-15);
  }
}

TEST(Special, SearchesBracketAndFail) {
  // The target at the starting lo: the right tail of chi-squared is 1 at 0.
  EXPECT_EQ(stats::chisq_inv_rt_search(3, 1, 0, 3, 1e60), 0.0);
  // No sign change up to the cap (a probability above 1 is never reached): NaN.
  EXPECT_TRUE(std::isnan(stats::chisq_inv_search(3, 1.5, 0, 3, 1e60)));
  EXPECT_TRUE(std::isnan(stats::t_inv_search(5, -0.1, 0, 1, 1e60)));
  // The beta bracket never grows.
  EXPECT_TRUE(std::isnan(stats::beta_inv_search(2, 3, 1.5, 0, 1, 1)));
  // A found quantile reproduces its probability.
  const double x = stats::chisq_inv_rt_search(4, 0.05, 0, 4, 1e60);
  EXPECT_NEAR(special::gamma_q(2, x / 2), 0.05, 1e-15);
  const double g = stats::gamma_inv_search(2, 3, 0.4, 0, 6, 1e60);
  EXPECT_NEAR(special::gamma_p(2, g / 3), 0.4, 1e-15);
  const double f = stats::f_inv_rt_search(3, 7, 0.1, 0, 1, 1e60);
  EXPECT_NEAR(special::beta_inc(7 / (7 + 3 * f), 3.5, 1.5), 0.1, 1e-15);
}

TEST(Special, CapsReturnTheirValueWithoutSignal) {
  // P(1e9, 1e9) needs far more than 10,000 series terms: the capped sum is finite and well short of 0.5.
  const double p = special::gamma_p(1e9, 1e9);
  EXPECT_TRUE(std::isfinite(p));
  EXPECT_LT(p, 0.2);
  // The continued fractions stop at their caps with a finite value.
  EXPECT_TRUE(std::isfinite(special::gamma_q(1e9, 1e9 + 2)));
  EXPECT_TRUE(std::isfinite(special::beta_inc(0.5, 1e9, 1e9)));
}

TEST(Special, SmoothingErrorSum) {
  const forecast::EtsState none{{}, 0, 1};
  EXPECT_EQ(forecast::ets_sse({}, none, 0.5, 0.1, 0.1), 0.0);
  // Level and trend alone: 1, 2 are predicted exactly, 4 misses by 1.
  const std::vector<double> y = {1, 2, 4};
  EXPECT_EQ(forecast::ets_sse(y, none, 0.5, 0.1, 0.1), 1.0);
  // With two seasonal offsets the first step misses by y0 - (level + trend + s0).
  const forecast::EtsState seasonal{{1, -1}, 0, 0};
  const std::vector<double> one = {3};
  EXPECT_EQ(forecast::ets_sse(one, seasonal, 0.5, 0.1, 0.1), 4.0);
  EXPECT_EQ(seasonal.season[0], 1.0);  // the caller's state is left alone
  const std::vector<double> huge = {1e200, -1e200};
  EXPECT_EQ(forecast::ets_sse(huge, none, 0.5, 0.1, 0.1), kInf);
}

}  // namespace
}  // namespace tabryn

namespace tabryn {
namespace {

TEST(Special, BinomialCumulativeSwitchesToTheBetaFunction) {
  // Up to 10,000 trials a sum of terms, beyond it the incomplete beta function itself.
  EXPECT_EQ(stats::binom_cdf(5000, 10001, 0.5), special::beta_inc(0.5, 5001, 5001));
  EXPECT_NEAR(stats::binom_cdf(5000, 10001, 0.5), 0.5, 1e-10);
  double sum = 0;
  for (int i = 0; i <= 3; ++i) sum += stats::binom_pmf(i, 10000, 0.0003);
  EXPECT_EQ(stats::binom_cdf(3, 10000, 0.0003), sum);
  EXPECT_EQ(stats::binom_cdf(10, 10, 0.3), 1.0);
  EXPECT_EQ(stats::binom_cdf(-1, 10, 0.3), 0.0);
}

}  // namespace
}  // namespace tabryn
