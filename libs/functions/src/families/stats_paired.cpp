// Paired data (correlation, the regression line, covariance), the discrete distributions with PROB, and
// the hypothesis tests and confidence intervals. Sums and means are taken in index order, the means first.
#include <algorithm>
#include <cmath>
#include <utility>

#include "families/common.h"
#include "tabryn/functions/args.h"
#include "tabryn/functions/families/stats.h"
#include "tabryn/functions/numeric_kernels.h"

namespace tabryn::stats {

// Above this many trials the cumulative binomial comes from the incomplete beta function.
inline constexpr double kBinomialSumTrials = 10'000;
// BINOM.DIST.RANGE sums at most this many more terms than one; beyond, a difference of two cumulatives.
inline constexpr double kBinomialRangeTerms = 10'000;
// BINOM.DIST.RANGE returns #NUM! when the truncated trial count exceeds this.
inline constexpr double kBinomialMaxTrials = 1e15;
// Above this count the cumulative Poisson comes from the incomplete gamma function.
inline constexpr double kPoissonSumCount = 1000;
// The cumulative hypergeometric sum is refused beyond this many terms.
inline constexpr double kHypgeomSumTerms = 1'000'000;
// PROB's probabilities must sum to 1 within this.
inline constexpr double kProbSumTolerance = 1e-7;

// Reads arguments i and j as arrays and walks both in row-major order. Only the cell counts must
// match, so a 2x3 and a 3x2 range pair up cell by cell; a count mismatch gives #N/A. At each
// position an error in the first array is returned before one in the second, and the first error
// in scan order wins. A position is kept only when both cells are numbers, so text or blanks in
// either array drop the whole pair. An index past the argument list gives #VALUE!.
std::expected<Pairs, CellError> paired_numbers(std::span<const functions::Arg> args, size_t i, size_t j) {
  if (i >= args.size() || j >= args.size()) return std::unexpected(CellError::Value);
  const args::ArrayView a = args::as_array(args[i].value);
  const args::ArrayView b = args::as_array(args[j].value);
  const size_t n = a.rows * a.cols;
  if (n != b.rows * b.cols) return std::unexpected(CellError::NA);
  Pairs out;
  for (size_t p = 0; p < n; ++p) {
    // Row-major mapping of the flat index: with 3 columns, p = 4 is row 1, column 1.
    const Value& u = a.at(p / a.cols, p % a.cols);
    const Value& v = b.at(p / b.cols, p % b.cols);
    if (u.is_error()) return std::unexpected(u.as_error());
    if (v.is_error()) return std::unexpected(v.as_error());
    if (u.is_number() && v.is_number()) {
      out.x.push_back(u.as_number());
      out.y.push_back(v.as_number());
    }
  }
  return out;
}

namespace {

// An empty span gives 0/0, so every caller checks for emptiness or a minimum count first.
double mean(std::span<const double> xs) { return functions::fam::sum_in_order(xs) / static_cast<double>(xs.size()); }

// Holds the pair count, the two means and the centred sums of squares and cross products that
// every paired statistic below is built from.
struct Spread {
  double n = 0;
  double mx = 0;
  double my = 0;
  double sxx = 0;
  double syy = 0;
  double sxy = 0;
};

// Takes the means first and then sums squared deviations from them, rather than subtracting
// squared sums. With x = {1,2,3} and y = {2,4,6}: mx = 2 and my = 4, dx = -1,0,1 and dy = -2,0,2,
// so sxx = 2, syy = 8 and sxy = 4. Empty input leaves every field zero, so callers test n.
Spread spread(const Pairs& p) {
  Spread s;
  s.n = static_cast<double>(p.x.size());
  if (p.x.empty()) return s;
  s.mx = mean(p.x);
  s.my = mean(p.y);
  for (size_t i = 0; i < p.x.size(); ++i) {
    const double dx = p.x[i] - s.mx;
    const double dy = p.y[i] - s.my;
    s.sxx += dx * dx;
    s.syy += dy * dy;
    s.sxy += dx * dy;
  }
  return s;
}

}  // namespace

// The population form divides sxy by n and the sample form by n - 1. With the pairs above, sxy = 4
// and n = 3, giving 1.333 and 2. Sample covariance of a single pair is #DIV/0!.
std::expected<double, CellError> covariance(std::span<const functions::Arg> args, bool sample) {
  auto p = paired_numbers(args, 0, 1);
  if (!p) return std::unexpected(p.error());
  const Spread s = spread(*p);
  if (s.n == 0 || (sample && s.n < 2)) return std::unexpected(CellError::Div0);
  return s.sxy / (sample ? s.n - 1 : s.n);
}

// Log of the binomial coefficient through ln_gamma, so huge or non-integer arguments do not
// overflow. For a = 5 and b = 2 it gives ln 10.
double ln_choose(double a, double b) {
  return special::ln_gamma(a + 1) - special::ln_gamma(b + 1) - special::ln_gamma(a - b + 1);
}

// The p = 0 and p = 1 cases return before the logarithms, because log(0) is minus infinity and 0
// times that is NaN. Otherwise n!/(k!(n-k)!) p^k (1-p)^(n-k) is formed in log space.
double binom_pmf(double k, double n, double p) {
  if (k < 0 || k > n) return 0;
  if (p == 0) return k == 0 ? 1 : 0;
  if (p == 1) return k == n ? 1 : 0;
  return std::exp(special::ln_gamma(n + 1) - special::ln_gamma(k + 1) - special::ln_gamma(n - k + 1) +
                  k * std::log(p) + (n - k) * std::log(1 - p));
}

// k >= n returns exactly 1. Up to kBinomialSumTrials trials it sums the mass terms 0..k, clamping
// rounding excess at 1. Larger n uses the identity P(X <= k) = I_{1-p}(n-k, k+1).
double binom_cdf(double k, double n, double p) {
  if (k < 0) return 0;
  if (k >= n) return 1;
  if (n <= kBinomialSumTrials) {
    double sum = 0;
    for (double i = 0; i <= k; i += 1) sum += binom_pmf(i, n, p);
    return std::min(sum, 1.0);
  }
  // With p = 0 all mass sits on 0, so the CDF is 1. With p = 1 all mass sits on n, and k < n here,
  // so the CDF is 0. Both return before beta_inc sees an endpoint.
  if (p == 0) return 1;
  if (p == 1) return 0;
  return special::beta_inc(1 - p, n - k, k + 1);
}

// C(K,k)·C(N-K,n-k)/C(N,n) in log space. For K = 4, N = 10, n = 3, k = 1 it gives 4·15/120 = 0.5.
double hypgeom_pmf(double k, double big_k, double big_n, double n) {
  return std::exp(ln_choose(big_k, k) + ln_choose(big_n - big_k, n - k) - ln_choose(big_n, n));
}

}  // namespace tabryn::stats

namespace tabryn::functions::fam {

namespace {

using stats::Pairs;

const Value kNumErr = Value::error(CellError::Num);
const Value kDiv0 = Value::error(CellError::Div0);

// Each READ macro declares var_r and var and returns early on failure. Argument errors are
// therefore reported in the order the READs appear in a function.
#define READ(var, i)                          \
  auto var##_r = args::number_arg(args, i);   \
  if (!var##_r) return err(var##_r.error()); \
  const double var = *var##_r
// Truncates toward zero: 2.9 becomes 2 and -2.9 becomes -2. Range checks then see the truncated
// value.
#define READ_WHOLE(var, i)                    \
  auto var##_r = args::number_arg(args, i);   \
  if (!var##_r) return err(var##_r.error()); \
  const double var = std::trunc(*var##_r)
// Reads a logical argument such as the cumulative flag.
#define READ_FLAG(var, i)                   \
  auto var##_r = args::bool_arg(args, i);   \
  if (!var##_r) return err(var##_r.error()); \
  const bool var = *var##_r
// Binds a reference to the pairs held in var_r, which stays alive for the rest of the function.
#define READ_PAIRS(var, i, j)                    \
  auto var##_r = stats::paired_numbers(args, i, j); \
  if (!var##_r) return err(var##_r.error());     \
  const Pairs& var = *var##_r
// Holds the swapped pairs by value, so x is the second argument and y the first.
#define READ_YX(var, i, j)                           \
  auto var##_r = stats::paired_numbers(args, i, j); \
  if (!var##_r) return err(var##_r.error());     \
  const Pairs var = swapped(std::move(*var##_r))

// ---- Paired data.

Value correl(std::span<const Arg> args, FunctionEnv&) {
  // r = sxy / sqrt(sxx·syy). For the example pairs this is 4 / sqrt(2·8) = 1. Fewer than two
  // pairs, or zero spread in either set, gives #DIV/0!.
  READ_PAIRS(p, 0, 1);
  const auto s = stats::spread(p);
  if (s.n < 2 || s.sxx == 0 || s.syy == 0) return kDiv0;
  return num(s.sxy / std::sqrt(s.sxx * s.syy));
}

// The (y, x) pairs of the regression rows: known_ys first, known_xs second.
Value rsq(std::span<const Arg> args, FunctionEnv&) {
  // r is symmetric in x and y, so the pairs are not swapped here.
  READ_PAIRS(p, 0, 1);
  const auto s = stats::spread(p);
  if (s.n < 2 || s.sxx == 0 || s.syy == 0) return kDiv0;
  const double r = s.sxy / std::sqrt(s.syy * s.sxx);
  return num(r * r);
}

// The regression rows read (known_ys, known_xs) pairs, errors in known_ys first; the line is fitted
// with known_xs as x.
Pairs swapped(Pairs p) { return Pairs{std::move(p.y), std::move(p.x)}; }

// b = sxy / sxx, with known_xs as x. For ys {2,4,6} and xs {1,2,3}, b = 4/2 = 2. A single pair has
// sxx = 0 and so gives #DIV/0!.
Value slope(std::span<const Arg> args, FunctionEnv&) {
  READ_YX(p, 0, 1);
  const auto s = stats::spread(p);
  if (s.n == 0 || s.sxx == 0) return kDiv0;
  return num(s.sxy / s.sxx);
}

Value intercept(std::span<const Arg> args, FunctionEnv&) {
  READ_YX(p, 0, 1);
  const auto s = stats::spread(p);
  if (s.n == 0 || s.sxx == 0) return kDiv0;
  // a = my - b·mx. In the example this is 4 - 2·2 = 0.
  return num(s.my - (s.sxy / s.sxx) * s.mx);
}

// Needs three pairs, because the residual variance divides by n - 2.
Value steyx(std::span<const Arg> args, FunctionEnv&) {
  READ_YX(p, 0, 1);
  const auto s = stats::spread(p);
  if (s.n < 3 || s.sxx == 0) return kDiv0;
  // syy - sxy²/sxx is the residual sum of squares. For collinear points, rounding can make it
  // slightly negative, so it is clamped at 0 before the root. The example line gives 8 - 16/2 = 0.
  return num(std::sqrt(std::max(0.0, (s.syy - s.sxy * s.sxy / s.sxx) / (s.n - 2))));
}

// x is read before the ranges, so a bad x is reported ahead of errors in the data.
Value forecast_linear(std::span<const Arg> args, FunctionEnv&) {
  READ(x, 0);
  READ_YX(p, 1, 2);
  const auto s = stats::spread(p);
  if (s.n == 0 || s.sxx == 0) return kDiv0;
  const double b = s.sxy / s.sxx;
  // b·x + (my - mx·b). With the example and x = 5: 10 + (4 - 4) = 10.
  return num(x * b + (s.my - s.mx * b));
}

// COVAR reuses the population form.
Value covariance_p(std::span<const Arg> args, FunctionEnv&) { return num(stats::covariance(args, false)); }
Value covariance_s(std::span<const Arg> args, FunctionEnv&) { return num(stats::covariance(args, true)); }

// ---- Discrete distributions.

Value binom_dist(std::span<const Arg> args, FunctionEnv&) {
  // Both counts are truncated before k > n is checked, so k = 3.7 with n = 3 passes as 3. All four
  // arguments are read before any range check, so a bad flag is reported before an out-of-range
  // value.
  READ_WHOLE(k, 0);
  READ_WHOLE(n, 1);
  READ(p, 2);
  READ_FLAG(cumulative, 3);
  if (k < 0 || k > n || p < 0 || p > 1) return kNumErr;
  return num(cumulative ? stats::binom_cdf(k, n, p) : stats::binom_pmf(k, n, p));
}

// Without number_s2 the range collapses to the single term P(X = s1). For n = 10, p = 0.5 and s1 =
// 5 this is about 0.2461.
Value binom_dist_range(std::span<const Arg> args, FunctionEnv&) {
  READ_WHOLE(n, 0);
  READ(p, 1);
  READ_WHOLE(s1, 2);
  double s2 = s1;
  if (given(args, 3)) {
    READ_WHOLE(v, 3);
    s2 = v;
  }
  if (n < 0 || n > stats::kBinomialMaxTrials || s2 > n || s1 > n || p < 0 || p > 1 || s1 < 0 || s1 > s2) {
    return kNumErr;
  }
  // For long ranges it takes a difference of two cumulatives. When s1 = 0, s1 - 1 = -1, and
  // binom_cdf returns 0 for that.
  if (s2 - s1 > stats::kBinomialRangeTerms) return num(stats::binom_cdf(s2, n, p) - stats::binom_cdf(s1 - 1, n, p));
  double sum = 0;
  for (double i = s1; i <= s2; i += 1) sum += stats::binom_pmf(i, n, p);
  return num(sum);
}

// Returns the smallest k with CDF(k) >= alpha. The answer 0 is tested first.
Value binom_inv(std::span<const Arg> args, FunctionEnv&) {
  READ_WHOLE(n, 0);
  READ(p, 1);
  READ(alpha, 2);
  if (n < 0 || p < 0 || p > 1 || alpha < 0 || alpha > 1) return kNumErr;
  if (stats::binom_cdf(0, n, p) >= alpha) return num(0.0);
  // Bisection keeps CDF(lo) < alpha <= CDF(hi). hi starts at n, where the CDF is 1, and the search
  // stops when hi = lo + 1. Example: n = 10, p = 0.5, alpha = 0.5. m = 5 (0.623) sets hi = 5, then
  // m = 2, 3 and 4 (0.055, 0.172, 0.377) raise lo, and the result is 5.
  double hi = n;
  double lo = 0;
  if (n > 1) {
    while (hi - lo > 1) {
      const double m = std::floor((lo + hi) / 2);
      if (stats::binom_cdf(m, n, p) >= alpha) {
        hi = m;
      } else {
        lo = m;
      }
    }
  }
  return num(hi);
}

// λ^i e^-λ / i! in log space. λ must be positive for the log, which is why callers handle λ = 0
// first.
double poisson_term(double i, double lambda) {
  return std::exp(i * std::log(lambda) - lambda - special::ln_gamma(i + 1));
}

Value poisson_dist(std::span<const Arg> args, FunctionEnv&) {
  READ_WHOLE(x, 0);
  READ(lambda, 1);
  READ_FLAG(cumulative, 2);
  if (x < 0 || lambda < 0) return kNumErr;
  if (cumulative) {
    // With mean 0 all mass sits on 0, so any x >= 0 has CDF 1.
    if (lambda == 0) return num(1.0);
    // For large x, Q(x+1, λ) equals P(X <= x). Below that the terms are summed directly. For x = 2
    // and λ = 1 the sum is e^-1·(1 + 1 + 0.5) ≈ 0.9197.
    if (x > stats::kPoissonSumCount) return num(special::gamma_q(x + 1, lambda));
    double sum = 0;
    for (double i = 0; i <= x; i += 1) sum += poisson_term(i, lambda);
    return num(std::min(sum, 1.0));
  }
  if (lambda == 0) return num(x == 0 ? 1.0 : 0.0);
  return num(poisson_term(x, lambda));
}

// f failures before the s-th success. The flag is read only when a fourth argument exists, so the
// three-argument NEGBINOMDIST gets the mass function.
Value negbinom_dist(std::span<const Arg> args, FunctionEnv&) {
  READ_WHOLE(f, 0);
  READ_WHOLE(s, 1);
  READ(p, 2);
  bool cumulative = false;
  if (args.size() >= 4) {
    READ_FLAG(c, 3);
    cumulative = c;
  }
  if (f < 0 || s < 1 || p < 0 || p > 1) return kNumErr;
  // The CDF is I_p(s, f+1). For p = 0 no success ever comes, so it is 0.
  if (cumulative) return num(p == 0 ? 0.0 : special::beta_inc(p, s, f + 1));
  // The edge probabilities are settled before the logarithms. p = 1 puts all mass at f = 0.
  if (p == 0 || p == 1) return num(f == 0 && p == 1 ? 1.0 : 0.0);
  // C(f+s-1, s-1)·p^s·(1-p)^f. For f = 2, s = 3 and p = 0.5: 6·0.125·0.25 = 0.1875.
  return num(std::exp(stats::ln_choose(f + s - 1, s - 1) + s * std::log(p) + f * std::log(1 - p)));
}

Value hypgeom_dist(std::span<const Arg> args, FunctionEnv&) {
  READ_WHOLE(k, 0);
  READ_WHOLE(n, 1);
  READ_WHOLE(big_k, 2);
  READ_WHOLE(big_n, 3);
  bool cumulative = false;
  // The flag is optional, so HYPGEOMDIST with four arguments returns the exact-count probability.
  if (args.size() >= 5) {
    READ_FLAG(c, 4);
    cumulative = c;
  }
  if (k > std::min(n, big_k) || big_k > big_n || n > big_n || k < 0 || n <= 0 || big_k <= 0 || big_n <= 0) {
    return kNumErr;
  }
  // m is the fewest successes the sample can hold once all N - K failures are drawn. For N = 10, K
  // = 8 and n = 5, m = 3, so k < 3 gives #NUM!.
  const double m = std::max(0.0, n - big_n + big_k);
  if (k < m) return kNumErr;
  if (!cumulative) return num(stats::hypgeom_pmf(k, big_k, big_n, n));
  // m + 1 == m catches magnitudes where adding 1 no longer changes a double, which would stop the
  // loop below from advancing. The term cap bounds the work.
  if (k - m > stats::kHypgeomSumTerms || m + 1 == m) return kNumErr;
  double sum = 0;
  for (double i = m; i <= k; i += 1) sum += stats::hypgeom_pmf(i, big_k, big_n, n);
  return num(std::min(sum, 1.0));
}

// Pairs x_range with prob_range cell by cell, keeping only positions where both are numbers.
Value prob(std::span<const Arg> args, FunctionEnv&) {
  READ_PAIRS(p, 0, 1);
  READ(lower, 2);
  // Without upper_limit only x values equal to lower count. If lower > upper, no x qualifies and
  // the result is 0.
  double upper = lower;
  if (given(args, 3)) {
    READ(u, 3);
    upper = u;
  }
  if (p.y.empty()) return kNumErr;
  for (double q : p.y) {
    // Each probability must lie in (0, 1], so a zero entry is refused as well.
    if (q <= 0 || q > 1) return kNumErr;
  }
  if (std::fabs(sum_in_order(p.y) - 1) > stats::kProbSumTolerance) return kNumErr;
  double sum = 0;
  for (size_t i = 0; i < p.x.size(); ++i) {
    // With x {1,2,3}, probabilities {0.2,0.3,0.5}, lower 2 and upper 3, the sum is 0.8.
    if (lower <= p.x[i] && p.x[i] <= upper) sum += p.y[i];
  }
  return num(sum);
}

// ---- Hypothesis tests and confidence intervals.

double t_two_tail(double t, double nu) { return special::beta_inc(nu / (nu + t * t), nu / 2, 0.5); }

// tails and type are read before the data, so their errors win. t_two_tail computes
// I_{ν/(ν+t²)}(ν/2, 1/2), the two-tailed p-value, which ignores the sign of t. The final result
// halves it for one tail.
Value t_test(std::span<const Arg> args, FunctionEnv&) {
  READ_WHOLE(tails, 2);
  READ_WHOLE(type, 3);
  if (tails != 1 && tails != 2) return kNumErr;
  if (type < 1 || type > 3) return kNumErr;
  double t;
  double nu;
  if (type == 1) {
    READ_PAIRS(p, 0, 1);
    const size_t n = p.x.size();
    if (n < 2) return kDiv0;
    std::vector<double> d(n);
    // Type 1 tests the paired differences. For x {5,7,9} and y {4,5,6}: d = {1,2,3}, mean 2,
    // variance 1, t = 2·√3 ≈ 3.464, and ν = 2.
    for (size_t i = 0; i < n; ++i) d[i] = p.x[i] - p.y[i];
    const double dm = stats::mean(d);
    double ss = 0;
    for (double v : d) ss += (v - dm) * (v - dm);
    const double s2 = ss / static_cast<double>(n - 1);
    if (s2 == 0) return kDiv0;
    t = dm / (std::sqrt(s2) / std::sqrt(static_cast<double>(n)));
    nu = static_cast<double>(n - 1);
  } else {
    // Types 2 and 3 read each array on its own, so the lengths may differ and a text cell drops
    // only itself.
    auto x = args::value_numbers(args[0]);
    if (!x) return err(x.error());
    auto y = args::value_numbers(args[1]);
    if (!y) return err(y.error());
    auto v1 = stats::sample_variance(*x);
    if (!v1) return err(v1.error());
    auto v2 = stats::sample_variance(*y);
    if (!v2) return err(v2.error());
    const auto n1 = static_cast<double>(x->size());
    const auto n2 = static_cast<double>(y->size());
    double s2;
    if (type == 2) {
      nu = n1 + n2 - 2;
      // Pooled variance assuming equal variances, with n1 + n2 - 2 degrees of freedom.
      s2 = (1 / n1 + 1 / n2) * ((n1 - 1) * *v1 + (n2 - 1) * *v2) / nu;
    } else {
      const double a = *v1 / n1;
      const double b = *v2 / n2;
      s2 = a + b;
      // Welch–Satterthwaite degrees of freedom, usually fractional. beta_inc takes non-integer
      // shape values.
      nu = s2 * s2 / (a * a / (n1 - 1) + b * b / (n2 - 1));
    }
    if (s2 == 0) return kDiv0;
    t = (stats::mean(*x) - stats::mean(*y)) / std::sqrt(s2);
  }
  return num(tails * t_two_tail(t, nu) / 2);
}

Value f_test(std::span<const Arg> args, FunctionEnv&) {
  auto x = args::value_numbers(args[0]);
  if (!x) return err(x.error());
  auto y = args::value_numbers(args[1]);
  if (!y) return err(y.error());
  auto v1 = stats::sample_variance(*x);
  if (!v1) return err(v1.error());
  auto v2 = stats::sample_variance(*y);
  if (!v2) return err(v2.error());
  // A zero variance in either sample would make F or its reciprocal infinite.
  if (*v1 == 0 || *v2 == 0) return kDiv0;
  const double f = *v1 / *v2;
  const auto d1 = static_cast<double>(x->size() - 1);
  const auto d2 = static_cast<double>(y->size() - 1);
  // u is the F-distribution CDF at f, with d1 and d2 degrees of freedom.
  const double u = f <= 0 ? 0.0 : special::beta_inc(f * d1 / (f * d1 + d2), d1 / 2, d2 / 2);
  // The two-sided p-value doubles the smaller tail, capped at 1.
  return num(std::min(2 * std::min(u, 1 - u), 1.0));
}

// Unlike paired_numbers, this requires the exact same shape. Errors are reported in row-major
// order, with the actual cell before the expected cell. Cells where either side is not a number
// are skipped.
Value chisq_test(std::span<const Arg> args, FunctionEnv&) {
  const args::ArrayView a = args::as_array(args[0].value);
  const args::ArrayView e = args::as_array(args[1].value);
  if (a.rows != e.rows || a.cols != e.cols) return err(CellError::NA);
  double chi2 = 0;
  for (size_t r = 0; r < a.rows; ++r) {
    for (size_t c = 0; c < a.cols; ++c) {
      const Value& u = a.at(r, c);
      const Value& v = e.at(r, c);
      if (u.is_error()) return u;
      if (v.is_error()) return v;
      if (u.is_number() && v.is_number()) {
        if (v.as_number() == 0) return kDiv0;
        const double d = u.as_number() - v.as_number();
        chi2 += d * d / v.as_number();
      }
    }
  }
  const auto rows = static_cast<double>(a.rows);
  const auto cols = static_cast<double>(a.cols);
  // A table uses (rows-1)(cols-1) degrees of freedom, and a single row or column uses cells-1. For
  // example, 2x3 gives 2 and 1x4 gives 3. A 1x1 range gives 0 and so #N/A.
  const double df = (rows >= 2 && cols >= 2) ? (rows - 1) * (cols - 1) : rows * cols - 1;
  if (df == 0) return err(CellError::NA);
  // Q(df/2, χ²/2) is the upper-tail chi-square probability.
  return num(special::gamma_q(df / 2, chi2 / 2));
}

Value z_test(std::span<const Arg> args, FunctionEnv&) {
  auto xs = args::value_numbers(args[0]);
  if (!xs) return err(xs.error());
  READ(x, 1);
  if (xs->empty()) return err(CellError::NA);
  const double m = stats::mean(*xs);
  const auto n = static_cast<double>(xs->size());
  double sigma;
  // A supplied sigma replaces the sample standard deviation, which needs two values and nonzero
  // spread.
  if (given(args, 2)) {
    READ(s, 2);
    if (s <= 0) return kNumErr;
    sigma = s;
  } else {
    if (xs->size() == 1) return kDiv0;
    double ss = 0;
    for (double v : *xs) ss += (v - m) * (v - m);
    if (ss == 0) return kDiv0;
    sigma = std::sqrt(ss / (n - 1));
  }
  const double z = (m - x) / (sigma / std::sqrt(n));
  // 0.5·erfc(-z/√2) is the normal CDF, so the result is P(Z > z). For xs {1,2,3}, x = 1 and sigma
  // = 1: z = √3 ≈ 1.732, giving about 0.0416.
  return num(1 - 0.5 * special::erfc(-z / 1.4142135623730951));
}

Value confidence_norm(std::span<const Arg> args, FunctionEnv&) {
  READ(alpha, 0);
  READ(sd, 1);
  READ_WHOLE(size, 2);
  // The size is truncated, so 1.9 counts as 1.
  if (!(alpha > 0 && alpha < 1) || sd <= 0 || size < 1) return kNumErr;
  // Half-width sd·z_{1-α/2}/√size. For α = 0.05, sd = 2.5 and size = 50: 1.96·2.5/7.071 ≈ 0.693.
  return num(sd * special::norm_s_inv(1 - alpha / 2) / std::sqrt(size));
}

Value confidence_t(std::span<const Arg> args, FunctionEnv&) {
  READ(alpha, 0);
  READ(sd, 1);
  READ_WHOLE(size, 2);
  if (!(alpha > 0 && alpha < 1) || sd <= 0 || size < 1) return kNumErr;
  // A size of 1 leaves zero degrees of freedom for the t critical value.
  if (size == 1) return kDiv0;
  // The critical value comes from stats::t_inv_search with size - 1 degrees of freedom and tail
  // probability alpha/2.
  const double t = stats::t_inv_search(size - 1, alpha / 2, 0, 1, 1e60);
  return num(sd * t / std::sqrt(size));
}

#undef READ_YX
#undef READ_PAIRS
#undef READ_FLAG
#undef READ_WHOLE
#undef READ

constexpr ArgKind kS[] = {ArgKind::Scalar};
constexpr ArgKind kW[] = {ArgKind::Whole};
constexpr ArgKind kSWW[] = {ArgKind::Scalar, ArgKind::Whole, ArgKind::Whole};
constexpr ArgKind kWWS[] = {ArgKind::Whole, ArgKind::Whole, ArgKind::Scalar};
constexpr ArgKind kWS[] = {ArgKind::Whole, ArgKind::Scalar};
constexpr auto S = Category::Statistical;
constexpr auto C = Category::Compatibility;

// Legacy names share their function with the newer ones and differ only in category. For
// NEGBINOMDIST and HYPGEOMDIST they also have smaller argument counts, which leave out the
// cumulative flag, so the flag defaults to false.
constexpr FunctionDef kRows[] = {
    {"CORREL", kW, "CORREL(array1, array2)", "Correlation coefficient of two data sets.", 2, 2, &correl, S, false},
    {"PEARSON", kW, "PEARSON(array1, array2)", "Pearson product-moment correlation coefficient.", 2, 2, &correl, S,
     false},
    {"RSQ", kW, "RSQ(known_ys, known_xs)", "Square of the correlation coefficient.", 2, 2, &rsq, S, false},
    {"SLOPE", kW, "SLOPE(known_ys, known_xs)", "Slope of the least-squares regression line.", 2, 2, &slope, S,
     false},
    {"INTERCEPT", kW, "INTERCEPT(known_ys, known_xs)", "Y-intercept of the least-squares regression line.", 2, 2,
     &intercept, S, false},
    {"STEYX", kW, "STEYX(known_ys, known_xs)", "Standard error of predicted y values in a regression.", 2, 2, &steyx,
     S, false},
    {"FORECAST", kSWW, "FORECAST(x, known_ys, known_xs)", "Predicts a value along a linear trend.", 3, 3,
     &forecast_linear, C, false},
    {"FORECAST.LINEAR", kSWW, "FORECAST.LINEAR(x, known_ys, known_xs)", "Predicts a value along a linear trend.", 3,
     3, &forecast_linear, S, false},
    {"COVARIANCE.P", kW, "COVARIANCE.P(array1, array2)", "Population covariance of paired values.", 2, 2,
     &covariance_p, S, false},
    {"COVARIANCE.S", kW, "COVARIANCE.S(array1, array2)", "Sample covariance of paired values.", 2, 2, &covariance_s,
     S, false},
    {"COVAR", kW, "COVAR(array1, array2)", "Population covariance of paired values.", 2, 2, &covariance_p, C, false},
    {"PROB", kWWS, "PROB(x_range, prob_range, lower_limit, [upper_limit])",
     "Probability that values fall between two limits.", 3, 4, &prob, S, false},
    {"BINOM.DIST", kS, "BINOM.DIST(number_s, trials, probability_s, cumulative)", "Binomial probability.", 4, 4,
     &binom_dist, S, false},
    {"BINOMDIST", kS, "BINOMDIST(number_s, trials, probability_s, cumulative)", "Binomial probability.", 4, 4,
     &binom_dist, C, false},
    {"BINOM.DIST.RANGE", kS, "BINOM.DIST.RANGE(trials, probability_s, number_s, [number_s2])",
     "Probability of a number of successes falling in a range.", 3, 4, &binom_dist_range, S, false},
    {"BINOM.INV", kS, "BINOM.INV(trials, probability_s, alpha)",
     "Smallest success count whose cumulative binomial probability reaches alpha.", 3, 3, &binom_inv, S, false},
    {"CRITBINOM", kS, "CRITBINOM(trials, probability_s, alpha)",
     "Smallest success count whose cumulative binomial probability reaches alpha.", 3, 3, &binom_inv, C, false},
    {"POISSON.DIST", kS, "POISSON.DIST(x, mean, cumulative)", "Poisson probability.", 3, 3, &poisson_dist, S, false},
    {"POISSON", kS, "POISSON(x, mean, cumulative)", "Poisson probability.", 3, 3, &poisson_dist, C, false},
    {"NEGBINOM.DIST", kS, "NEGBINOM.DIST(number_f, number_s, probability_s, cumulative)",
     "Negative binomial probability.", 4, 4, &negbinom_dist, S, false},
    {"NEGBINOMDIST", kS, "NEGBINOMDIST(number_f, number_s, probability_s)", "Negative binomial probability.", 3, 3,
     &negbinom_dist, C, false},
    {"HYPGEOM.DIST", kS, "HYPGEOM.DIST(sample_s, number_sample, population_s, number_pop, cumulative)",
     "Hypergeometric probability.", 5, 5, &hypgeom_dist, S, false},
    {"HYPGEOMDIST", kS, "HYPGEOMDIST(sample_s, number_sample, population_s, number_pop)",
     "Hypergeometric probability of an exact count.", 4, 4, &hypgeom_dist, C, false},
    {"T.TEST", kWWS, "T.TEST(array1, array2, tails, type)", "Probability from Student's t-test.", 4, 4, &t_test, S,
     false},
    {"TTEST", kWWS, "TTEST(array1, array2, tails, type)", "Probability from Student's t-test.", 4, 4, &t_test, C,
     false},
    {"F.TEST", kW, "F.TEST(array1, array2)", "Two-tailed probability that two variances do not differ.", 2, 2,
     &f_test, S, false},
    {"FTEST", kW, "FTEST(array1, array2)", "Two-tailed probability that two variances do not differ.", 2, 2, &f_test,
     C, false},
    {"CHISQ.TEST", kW, "CHISQ.TEST(actual_range, expected_range)", "Chi-squared test of independence.", 2, 2,
     &chisq_test, S, false},
    {"CHITEST", kW, "CHITEST(actual_range, expected_range)", "Chi-squared test of independence.", 2, 2, &chisq_test,
     C, false},
    {"Z.TEST", kWS, "Z.TEST(array, x, [sigma])", "One-tailed probability of a z-test.", 2, 3, &z_test, S, false},
    {"ZTEST", kWS, "ZTEST(array, x, [sigma])", "One-tailed probability of a z-test.", 2, 3, &z_test, C, false},
    {"CONFIDENCE", kS, "CONFIDENCE(alpha, standard_dev, size)",
     "Confidence interval half-width using the normal distribution.", 3, 3, &confidence_norm, C, false},
    {"CONFIDENCE.NORM", kS, "CONFIDENCE.NORM(alpha, standard_dev, size)",
     "Confidence interval half-width using the normal distribution.", 3, 3, &confidence_norm, S, false},
    {"CONFIDENCE.T", kS, "CONFIDENCE.T(alpha, standard_dev, size)",
     "Confidence interval half-width using Student's t distribution.", 3, 3, &confidence_t, S, false},
};

}  // namespace

// The span views a static table, so it stays valid for the life of the program.
std::span<const FunctionDef> stats_paired_rows() { return kRows; }

}  // namespace tabryn::functions::fam
