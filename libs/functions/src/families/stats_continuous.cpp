// The continuous distributions of the statistics family: normal, lognormal, exponential, Weibull, gamma,
// beta, Student's t, chi-squared and F, the gamma function rows and the Fisher transformation. Arguments
// are read one after the other and the first error is returned; every domain failure is #NUM!.
#include <cmath>

#include "families/common.h"
#include "tabryn/functions/args.h"
#include "tabryn/functions/numeric_kernels.h"

namespace tabryn::functions::fam {

namespace {

using R = std::expected<double, CellError>;

// Each handler reads its numbers and flags with the READ macros, which leave the handler with the
// first argument error. It then checks the domain, returning the shared kNumErr on failure, and
// evaluates a closed form or a special:: kernel. Densities with gamma or beta normalisers are
// built as the exponential of a sum of logs, after any point that would take the log of zero has
// been handled on its own. Inverse distributions pin the end probabilities to fixed answers and
// hand the rest to stats:: searches. kRows maps modern and compatibility names onto shared
// handlers, and some handlers use the argument count to default an optional flag.
constexpr double kSqrt2Pi = 2.5066282746310002;
constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kPi = 3.141592653589793;
constexpr double kLn2 = 0.6931471805599453;
// Passed as the last argument to the gamma, t, chi-squared and F inverse searches.
constexpr double kSearchCap = 1e60;
// Largest chi-squared degrees of freedom (accepted); F refuses this value and above.
constexpr double kMaxDegrees = 1e10;

// Declares var_r and the const double var, and returns the argument error from the enclosing
// handler, so each var must be a fresh name in its scope.
#define READ(var, i)                          \
  auto var##_r = args::number_arg(args, i);   \
  if (!var##_r) return err(var##_r.error()); \
  const double var = *var##_r
#define READ_FLAG(var, i)                   \
  auto var##_r = args::bool_arg(args, i);   \
  if (!var##_r) return err(var##_r.error()); \
  const bool var = *var##_r

// The one #NUM! value that every domain check returns.
const Value kNumErr = Value::error(CellError::Num);

// The standard normal density exp(-z²/2) / sqrt(2π), about 0.3989 at z = 0.
double std_density(double z) { return std::exp(-z * z / 2) / kSqrt2Pi; }

// ---- Normal and lognormal.

Value norm_dist(std::span<const Arg> args, FunctionEnv&) {
  READ(x, 0);
  READ(mean, 1);
  READ(sd, 2);
  READ_FLAG(cumulative, 3);
  // A standard deviation of zero or less is #NUM!. The density is divided by sd to rescale from z,
  // so x = 1, mean 0 and sd 2 give std_density(0.5) / 2.
  if (sd <= 0) return kNumErr;
  const double z = (x - mean) / sd;
  return num(cumulative ? special::norm_s_cdf(z) : std_density(z) / sd);
}

Value norm_inv(std::span<const Arg> args, FunctionEnv&) {
  READ(p, 0);
  READ(mean, 1);
  READ(sd, 2);
  // p must lie strictly between 0 and 1, because the standard normal inverse is unbounded at both
  // ends.
  if (!(p > 0 && p < 1) || sd <= 0) return kNumErr;
  return num(mean + sd * special::norm_s_inv(p));
}

Value norm_s_dist(std::span<const Arg> args, FunctionEnv&) {
  READ(z, 0);
  bool cumulative = true;
  // The flag is optional and defaults to cumulative, which lets NORMSDIST, registered with one
  // argument, share this handler.
  if (args.size() >= 2) {
    READ_FLAG(c, 1);
    cumulative = c;
  }
  return num(cumulative ? special::norm_s_cdf(z) : std_density(z));
}

Value norm_s_inv(std::span<const Arg> args, FunctionEnv&) {
  READ(p, 0);
  if (!(p > 0 && p < 1)) return kNumErr;
  return num(special::norm_s_inv(p));
}

Value lognorm_dist(std::span<const Arg> args, FunctionEnv&) {
  READ(x, 0);
  READ(mean, 1);
  READ(sd, 2);
  bool cumulative = true;
  // The same default serves LOGNORMDIST, which takes three arguments.
  if (args.size() >= 4) {
    READ_FLAG(c, 3);
    cumulative = c;
  }
  if (x <= 0 || sd <= 0) return kNumErr;
  const double z = (std::log(x) - mean) / sd;
  // 0.5 * erfc(-z / sqrt 2) is the standard normal cumulative at z; the density of ln x picks up
  // the 1 / x of the change of variable.
  return num(cumulative ? 0.5 * special::erfc(-z / kSqrt2) : std_density(z) / (x * sd));
}

Value lognorm_inv(std::span<const Arg> args, FunctionEnv&) {
  READ(p, 0);
  READ(mean, 1);
  READ(sd, 2);
  if (!(p > 0 && p < 1) || sd <= 0) return kNumErr;
  return num(std::exp(mean + sd * special::norm_s_inv(p)));
}

// ---- Exponential and Weibull.

Value expon_dist(std::span<const Arg> args, FunctionEnv&) {
  READ(x, 0);
  READ(lambda, 1);
  READ_FLAG(cumulative, 2);
  if (x < 0 || lambda <= 0) return kNumErr;
  // -expm1(-λx) is 1 - exp(-λx) without the cancellation that plain subtraction suffers when λx is
  // tiny, such as 1e-10.
  return num(cumulative ? -std::expm1(-lambda * x) : lambda * std::exp(-lambda * x));
}

Value weibull_dist(std::span<const Arg> args, FunctionEnv&) {
  READ(x, 0);
  READ(alpha, 1);
  READ(beta, 2);
  READ_FLAG(cumulative, 3);
  if (x < 0 || alpha <= 0 || beta <= 0) return kNumErr;
  // c = (x / β)^α feeds both branches: the cumulative is 1 - exp(-c) and the density is α / β^α ·
  // x^(α-1) · exp(-c).
  const double c = std::pow(x / beta, alpha);
  if (cumulative) return num(-std::expm1(-c));
  return num((alpha / std::pow(beta, alpha)) * std::pow(x, alpha - 1) * std::exp(-c));
}

// ---- Gamma.

Value gamma_fn(std::span<const Arg> args, FunctionEnv&) {
  READ(x, 0);
  // There is no domain check here; any handling of special inputs is left to special::gamma.
  return num(special::gamma(x));
}

Value gammaln(std::span<const Arg> args, FunctionEnv&) {
  READ(x, 0);
  if (x <= 0) return kNumErr;
  return num(special::ln_gamma(x));
}

Value gamma_dist(std::span<const Arg> args, FunctionEnv&) {
  READ(x, 0);
  READ(alpha, 1);
  READ(beta, 2);
  READ_FLAG(cumulative, 3);
  if (x < 0 || alpha <= 0 || beta <= 0) return kNumErr;
  // The cumulative is the regularized lower incomplete gamma of alpha at x / beta.
  if (cumulative) return num(special::gamma_p(alpha, x / beta));
  // At x = 0 the log form below would take log 0. The density there is infinite for alpha below 1
  // (#NUM!), 1 / beta for alpha 1, and 0 above.
  if (x == 0) {
    if (alpha < 1) return kNumErr;
    return num(alpha == 1 ? 1 / beta : 0.0);
  }
  return num(std::exp((alpha - 1) * std::log(x) - x / beta - alpha * std::log(beta) - special::ln_gamma(alpha)));
}

Value gamma_inv(std::span<const Arg> args, FunctionEnv&) {
  READ(p, 0);
  READ(alpha, 1);
  READ(beta, 2);
  // p = 1 is refused and p = 0 maps straight to 0. Other values are searched with 0, the mean αβ
  // (no less than 0.001) and kSearchCap as the remaining arguments.
  if (p < 0 || p >= 1 || alpha <= 0 || beta <= 0) return kNumErr;
  if (p == 0) return num(0.0);
  return num(stats::gamma_inv_search(alpha, beta, p, 0, std::max(alpha * beta, 0.001), kSearchCap));
}

// ---- Beta. The optional bounds A and B start at argument `first`.

struct Bounds {
  // Without A or B the beta rows work on the unit interval.
  double a = 0;
  double b = 1;
};

std::expected<Bounds, CellError> read_bounds(std::span<const Arg> args, size_t first) {
  Bounds out;
  if (given(args, first)) {
    auto a = args::number_arg(args, first);
    if (!a) return std::unexpected(a.error());
    out.a = *a;
  }
  if (given(args, first + 1)) {
    auto b = args::number_arg(args, first + 1);
    if (!b) return std::unexpected(b.error());
    out.b = *b;
  }
  // The order test runs whenever any argument exists at or past first, even if only A is given:
  // BETA.DIST(x, α, β, TRUE, 2) keeps B = 1 and is #NUM!.
  if (args.size() > first && out.a >= out.b) return std::unexpected(CellError::Num);
  return out;
}

Value beta_dist(std::span<const Arg> args, FunctionEnv&) {
  READ(x, 0);
  READ(alpha, 1);
  READ(beta, 2);
  READ_FLAG(cumulative, 3);
  auto bounds = read_bounds(args, 4);
  if (!bounds) return err(bounds.error());
  const auto [lo, hi] = *bounds;
  // x must lie within [A, B], and u rescales it to the unit interval, so A = 0, B = 2 and x = 1
  // give u = 0.5.
  if (x > hi || alpha <= 0 || beta <= 0 || x < lo) return kNumErr;
  const double u = (x - lo) / (hi - lo);
  if (cumulative) return num(special::beta_inc(u, alpha, beta));
  double density;
  // At an end point the log form fails. The shape that matters there (alpha at 0, beta at 1) is
  // #NUM! below 1, gives 1 / B(alpha, beta) at exactly 1, and gives 0 above 1.
  if (u == 0 || u == 1) {
    const double shape = u == 0 ? alpha : beta;
    if (shape < 1) return kNumErr;
    density = shape == 1 ? std::exp(-special::ln_beta(alpha, beta)) : 0.0;
  } else {
    density = std::exp((alpha - 1) * std::log(u) + (beta - 1) * std::log(1 - u) - special::ln_beta(alpha, beta));
  }
  // Dividing by B - A turns the density on the unit interval into one on [A, B].
  return num(density / (hi - lo));
}

Value betadist(std::span<const Arg> args, FunctionEnv&) {
  READ(x, 0);
  READ(alpha, 1);
  READ(beta, 2);
  auto bounds = read_bounds(args, 3);
  if (!bounds) return err(bounds.error());
  const auto [lo, hi] = *bounds;
  if (x > hi || alpha <= 0 || beta <= 0 || x < lo) return kNumErr;
  return num(special::beta_inc((x - lo) / (hi - lo), alpha, beta));
}

Value beta_inv(std::span<const Arg> args, FunctionEnv&) {
  READ(p, 0);
  READ(alpha, 1);
  READ(beta, 2);
  auto bounds = read_bounds(args, 3);
  if (!bounds) return err(bounds.error());
  const auto [lo, hi] = *bounds;
  if (alpha <= 0 || beta <= 0 || p < 0 || p > 1) return kNumErr;
  double x;
  // The end probabilities map to A and B without a search. The search works on the unit interval,
  // and its result is scaled back.
  if (p == 0) {
    x = 0;
  } else if (p == 1) {
    x = 1;
  } else {
    x = stats::beta_inv_search(alpha, beta, p, 0, 1, 1);
  }
  return num(lo + (hi - lo) * x);
}

// ---- Fisher, PHI, GAUSS.

Value fisher(std::span<const Arg> args, FunctionEnv&) {
  READ(x, 0);
  if (std::fabs(x) >= 1) return kNumErr;
  // This equals atanh(x); FISHERINV's row reuses tanh_impl.
  return num(0.5 * std::log((1 + x) / (1 - x)));
}

Value phi(std::span<const Arg> args, FunctionEnv&) {
  READ(x, 0);
  return num(std_density(x));
}

Value gauss(std::span<const Arg> args, FunctionEnv&) {
  READ(z, 0);
  // 0.5 * erf(z / sqrt 2) is the standard normal cumulative minus one half.
  return num(0.5 * special::erf(z / kSqrt2));
}

// ---- Student's t.

// The two-tailed probability that |T| >= |x|.
double t_two_tail(double x, double nu) { return special::beta_inc(nu / (nu + x * x), nu / 2, 0.5); }
// Splits the two-tailed mass by the sign of x: x = 0 gives h = 1 and so 0.5, and a positive x
// gives 1 - h / 2.
double t_left(double x, double nu) {
  const double h = t_two_tail(x, nu);
  return x >= 0 ? 1 - h / 2 : h / 2;
}

// Degrees of freedom truncated; below 1 is #NUM!.
#define READ_DF(var, i)                      \
  READ(var##_raw, i);                        \
  const double var = std::trunc(var##_raw); \
  if (!(var >= 1)) return kNumErr

Value t_dist(std::span<const Arg> args, FunctionEnv&) {
  READ(x, 0);
  // Truncation makes 1.9 degrees of freedom count as 1, while 0.5 truncates to 0 and NaN fails the
  // negated test; both of those are #NUM!.
  READ_DF(nu, 1);
  READ_FLAG(cumulative, 2);
  if (cumulative) return num(t_left(x, nu));
  // Student's t density Γ((ν+1)/2) / (Γ(ν/2) √(πν)) · (1 + x²/ν)^(-(ν+1)/2), evaluated through
  // ln_gamma and logs.
  return num(std::exp(special::ln_gamma((nu + 1) / 2) - special::ln_gamma(nu / 2) - 0.5 * std::log(kPi * nu) -
                      ((nu + 1) / 2) * std::log(1 + x * x / nu)));
}

Value t_dist_2t(std::span<const Arg> args, FunctionEnv&) {
  READ(x, 0);
  READ_DF(nu, 1);
  if (x < 0) return kNumErr;
  return num(t_two_tail(x, nu));
}

Value t_dist_rt(std::span<const Arg> args, FunctionEnv&) {
  READ(x, 0);
  READ_DF(nu, 1);
  // There is no sign check, because the right tail is the complement of the left one for any x.
  return num(1 - t_left(x, nu));
}

Value tdist(std::span<const Arg> args, FunctionEnv&) {
  READ(x, 0);
  READ_DF(nu, 1);
  READ(tails_raw, 2);
  const double tails = std::trunc(tails_raw);
  if (x < 0 || (tails != 1 && tails != 2)) return kNumErr;
  // tails * h / 2 gives h / 2 for one tail and the whole two-tailed mass h for two.
  return num(tails * t_two_tail(x, nu) / 2);
}

Value t_inv(std::span<const Arg> args, FunctionEnv&) {
  READ(p, 0);
  READ_DF(nu, 1);
  if (!(p > 0 && p < 1)) return kNumErr;
  // By symmetry about 0, the search always gets the smaller tail mass: p itself below 0.5, with
  // the result negated, or 1 - p above it, so T.INV(0.975, ν) searches with 0.025.
  if (p < 0.5) return num(-stats::t_inv_search(nu, p, 0, 1, kSearchCap));
  if (p == 0.5) return num(0.0);
  return num(stats::t_inv_search(nu, 1 - p, 0, 1, kSearchCap));
}

Value t_inv_2t(std::span<const Arg> args, FunctionEnv&) {
  READ(p, 0);
  READ_DF(nu, 1);
  if (!(p > 0 && p <= 1)) return kNumErr;
  if (p == 1) return num(0.0);
  // A two-tailed p splits into two equal tails of p / 2; p = 1 leaves no tail beyond 0 and gives
  // 0.
  return num(stats::t_inv_search(nu, p / 2, 0, 1, kSearchCap));
}

// ---- Chi-squared.

Value chisq_dist(std::span<const Arg> args, FunctionEnv&) {
  READ(x, 0);
  READ_DF(k, 1);
  READ_FLAG(cumulative, 2);
  if (x < 0 || k > kMaxDegrees) return kNumErr;
  // The cumulative is the regularized lower incomplete gamma at k / 2 and x / 2.
  if (cumulative) return num(special::gamma_p(k / 2, x / 2));
  // At x = 0 the log form would fail. Since k is a whole number, k = 1 is #NUM! (infinite
  // density), k = 2 gives 1/2 and larger k give 0.
  if (x == 0) {
    if (k < 2) return kNumErr;
    return num(k == 2 ? 0.5 : 0.0);
  }
  return num(std::exp((k / 2 - 1) * std::log(x) - x / 2 - (k / 2) * kLn2 - special::ln_gamma(k / 2)));
}

Value chisq_dist_rt(std::span<const Arg> args, FunctionEnv&) {
  READ(x, 0);
  READ_DF(k, 1);
  if (x < 0 || k > kMaxDegrees) return kNumErr;
  // The right tail uses the upper regularized gamma directly instead of 1 minus the lower one.
  return num(special::gamma_q(k / 2, x / 2));
}

Value chisq_inv(std::span<const Arg> args, FunctionEnv&) {
  READ(p, 0);
  READ_DF(k, 1);
  if (p < 0 || p >= 1 || k > kMaxDegrees) return kNumErr;
  if (p == 0) return num(0.0);
  // p = 1 is refused and p = 0 gives 0. The search gets k, never less than 1, where gamma_inv
  // passes the mean αβ.
  return num(stats::chisq_inv_search(k, p, 0, std::max(k, 1.0), kSearchCap));
}

Value chisq_inv_rt(std::span<const Arg> args, FunctionEnv&) {
  READ(p, 0);
  READ_DF(k, 1);
  if (p <= 0 || p > 1 || k > kMaxDegrees) return kNumErr;
  // Mirrors CHISQ.INV: here p = 0 is refused and p = 1, the whole right tail, gives 0.
  if (p == 1) return num(0.0);
  return num(stats::chisq_inv_rt_search(k, p, 0, std::max(k, 1.0), kSearchCap));
}

// ---- F.

#define READ_F_DF(d1, d2)                                                                         \
  READ(d1##_raw, 1);                                                                              \
  READ(d2##_raw, 2);                                                                              \
  const double d1 = std::trunc(d1##_raw);                                                         \
  const double d2 = std::trunc(d2##_raw);                                                         \
  if (!(d1 >= 1 && d2 >= 1) || d1 >= kMaxDegrees || d2 >= kMaxDegrees) return kNumErr

Value f_dist(std::span<const Arg> args, FunctionEnv&) {
  READ(x, 0);
  // Reads the degrees of freedom from arguments 1 and 2 whatever the macro's parameter names,
  // truncates both, and requires each to lie in [1, 1e10).
  READ_F_DF(d1, d2);
  READ_FLAG(cumulative, 3);
  if (x < 0) return kNumErr;
  // The cumulative maps x to d1·x / (d1·x + d2) and takes the regularized incomplete beta with
  // shapes d1/2 and d2/2; x = 0 gives 0 without calling it.
  if (cumulative) return num(x == 0 ? 0.0 : special::beta_inc(d1 * x / (d1 * x + d2), d1 / 2, d2 / 2));
  // At x = 0, d1 = 1 is #NUM! (infinite density), d1 = 2 gives 1 and larger d1 give 0.
  if (x == 0) {
    if (d1 < 2) return kNumErr;
    return num(d1 == 2 ? 1.0 : 0.0);
  }
  return num(std::exp((d1 / 2 - 1) * std::log(x) + (d1 / 2) * std::log(d1 / d2) -
                      ((d1 + d2) / 2) * std::log(1 + d1 * x / d2) - special::ln_beta(d1 / 2, d2 / 2)));
}

Value f_dist_rt(std::span<const Arg> args, FunctionEnv&) {
  READ(x, 0);
  READ_F_DF(d1, d2);
  if (x < 0) return kNumErr;
  if (x == 0) return num(1.0);
  // The right tail swaps the shapes and uses d2 / (d1·x + d2), the complement of the cumulative's
  // argument, instead of 1 minus the left tail; x = 0 gives the whole mass 1.
  return num(special::beta_inc(d2 / (d1 * x + d2), d2 / 2, d1 / 2));
}

Value f_inv(std::span<const Arg> args, FunctionEnv&) {
  READ(p, 0);
  READ_F_DF(d1, d2);
  if (p < 0 || p >= 1) return kNumErr;
  if (p == 0) return num(0.0);
  // For the left-tailed inverse, p = 1 is refused and p = 0 gives 0.
  return num(stats::f_inv_search(d1, d2, p, 0, 1, kSearchCap));
}

Value f_inv_rt(std::span<const Arg> args, FunctionEnv&) {
  READ(p, 0);
  READ_F_DF(d1, d2);
  // The right-tailed inverse refuses p = 0 instead and maps p = 1 to 0.
  if (p <= 0 || p > 1) return kNumErr;
  if (p == 1) return num(0.0);
  return num(stats::f_inv_rt_search(d1, d2, p, 0, 1, kSearchCap));
}

#undef READ_F_DF
#undef READ_DF
#undef READ_FLAG
#undef READ

constexpr ArgKind kS[] = {ArgKind::Scalar};
constexpr auto S = Category::Statistical;
constexpr auto C = Category::Compatibility;

// Compatibility rows reuse the modern handlers. NORMSDIST and LOGNORMDIST rely on the default
// cumulative flag, BETADIST reads A from argument 3, TINV is two-tailed, and CHIDIST, FDIST and
// FINV are right-tailed.
constexpr FunctionDef kRows[] = {
    {"NORM.DIST", kS, "NORM.DIST(x, mean, standard_dev, cumulative)",
     "Normal distribution density or cumulative probability.", 4, 4, &norm_dist, S, false},
    {"NORMDIST", kS, "NORMDIST(x, mean, standard_dev, cumulative)",
     "Normal distribution density or cumulative probability.", 4, 4, &norm_dist, C, false},
    {"NORM.INV", kS, "NORM.INV(probability, mean, standard_dev)", "Inverse of the normal cumulative distribution.",
     3, 3, &norm_inv, S, false},
    {"NORMINV", kS, "NORMINV(probability, mean, standard_dev)", "Inverse of the normal cumulative distribution.", 3,
     3, &norm_inv, C, false},
    {"NORM.S.DIST", kS, "NORM.S.DIST(z, cumulative)", "Standard normal density or cumulative probability.", 2, 2,
     &norm_s_dist, S, false},
    {"NORMSDIST", kS, "NORMSDIST(z)", "Standard normal cumulative probability.", 1, 1, &norm_s_dist, C, false},
    {"NORM.S.INV", kS, "NORM.S.INV(probability)", "Inverse of the standard normal cumulative distribution.", 1, 1,
     &norm_s_inv, S, false},
    {"NORMSINV", kS, "NORMSINV(probability)", "Inverse of the standard normal cumulative distribution.", 1, 1,
     &norm_s_inv, C, false},
    {"LOGNORM.DIST", kS, "LOGNORM.DIST(x, mean, standard_dev, cumulative)", "Lognormal density or probability.", 4,
     4, &lognorm_dist, S, false},
    {"LOGNORMDIST", kS, "LOGNORMDIST(x, mean, standard_dev)", "Cumulative lognormal probability.", 3, 3,
     &lognorm_dist, C, false},
    {"LOGNORM.INV", kS, "LOGNORM.INV(probability, mean, standard_dev)",
     "Inverse of the cumulative lognormal distribution.", 3, 3, &lognorm_inv, S, false},
    {"LOGINV", kS, "LOGINV(probability, mean, standard_dev)", "Inverse of the cumulative lognormal distribution.", 3,
     3, &lognorm_inv, C, false},
    {"EXPON.DIST", kS, "EXPON.DIST(x, lambda, cumulative)", "Exponential distribution density or probability.", 3, 3,
     &expon_dist, S, false},
    {"EXPONDIST", kS, "EXPONDIST(x, lambda, cumulative)", "Exponential distribution density or probability.", 3, 3,
     &expon_dist, C, false},
    {"WEIBULL.DIST", kS, "WEIBULL.DIST(x, alpha, beta, cumulative)", "Weibull density or probability.", 4, 4,
     &weibull_dist, S, false},
    {"WEIBULL", kS, "WEIBULL(x, alpha, beta, cumulative)", "Weibull density or probability.", 4, 4, &weibull_dist, C,
     false},
    {"GAMMA", kS, "GAMMA(number)", "The gamma function.", 1, 1, &gamma_fn, S, false},
    {"GAMMALN", kS, "GAMMALN(x)", "Natural log of the gamma function.", 1, 1, &gammaln, S, false},
    {"GAMMALN.PRECISE", kS, "GAMMALN.PRECISE(x)", "Natural log of the gamma function.", 1, 1, &gammaln, S, false},
    {"GAMMA.DIST", kS, "GAMMA.DIST(x, alpha, beta, cumulative)", "Gamma distribution density or probability.", 4, 4,
     &gamma_dist, S, false},
    {"GAMMADIST", kS, "GAMMADIST(x, alpha, beta, cumulative)", "Gamma distribution density or probability.", 4, 4,
     &gamma_dist, C, false},
    {"GAMMA.INV", kS, "GAMMA.INV(probability, alpha, beta)", "Inverse of the gamma cumulative distribution.", 3, 3,
     &gamma_inv, S, false},
    {"GAMMAINV", kS, "GAMMAINV(probability, alpha, beta)", "Inverse of the gamma cumulative distribution.", 3, 3,
     &gamma_inv, C, false},
    {"BETA.DIST", kS, "BETA.DIST(x, alpha, beta, cumulative, [A], [B])", "Beta distribution density or probability.",
     4, 6, &beta_dist, S, false},
    {"BETADIST", kS, "BETADIST(x, alpha, beta, [A], [B])", "Cumulative beta probability.", 3, 5, &betadist, C,
     false},
    {"BETA.INV", kS, "BETA.INV(probability, alpha, beta, [A], [B])", "Inverse of the cumulative beta distribution.",
     3, 5, &beta_inv, S, false},
    {"BETAINV", kS, "BETAINV(probability, alpha, beta, [A], [B])", "Inverse of the cumulative beta distribution.", 3,
     5, &beta_inv, C, false},
    {"FISHER", kS, "FISHER(x)", "Fisher transformation.", 1, 1, &fisher, S, false},
    {"FISHERINV", kS, "FISHERINV(y)", "Inverse of the Fisher transformation.", 1, 1, &tanh_impl, S, false},
    {"PHI", kS, "PHI(x)", "Standard normal density.", 1, 1, &phi, S, false},
    {"GAUSS", kS, "GAUSS(z)", "Probability that a standard normal value falls between the mean and z.", 1, 1, &gauss,
     S, false},
    {"T.DIST", kS, "T.DIST(x, deg_freedom, cumulative)", "Student's t density or left-tailed probability.", 3, 3,
     &t_dist, S, false},
    {"T.DIST.2T", kS, "T.DIST.2T(x, deg_freedom)", "Two-tailed Student's t probability.", 2, 2, &t_dist_2t, S,
     false},
    {"T.DIST.RT", kS, "T.DIST.RT(x, deg_freedom)", "Right-tailed Student's t probability.", 2, 2, &t_dist_rt, S,
     false},
    {"TDIST", kS, "TDIST(x, deg_freedom, tails)", "One- or two-tailed Student's t probability.", 3, 3, &tdist, C,
     false},
    {"T.INV", kS, "T.INV(probability, deg_freedom)", "Left-tailed inverse of Student's t distribution.", 2, 2, &t_inv,
     S, false},
    {"T.INV.2T", kS, "T.INV.2T(probability, deg_freedom)", "Two-tailed inverse of Student's t distribution.", 2, 2,
     &t_inv_2t, S, false},
    {"TINV", kS, "TINV(probability, deg_freedom)", "Two-tailed inverse of Student's t distribution.", 2, 2, &t_inv_2t,
     C, false},
    {"CHISQ.DIST", kS, "CHISQ.DIST(x, deg_freedom, cumulative)", "Chi-squared density or left-tailed probability.",
     3, 3, &chisq_dist, S, false},
    {"CHISQ.DIST.RT", kS, "CHISQ.DIST.RT(x, deg_freedom)", "Right-tailed chi-squared probability.", 2, 2,
     &chisq_dist_rt, S, false},
    {"CHIDIST", kS, "CHIDIST(x, deg_freedom)", "Right-tailed chi-squared probability.", 2, 2, &chisq_dist_rt, C,
     false},
    {"CHISQ.INV", kS, "CHISQ.INV(probability, deg_freedom)", "Inverse of the left-tailed chi-squared distribution.",
     2, 2, &chisq_inv, S, false},
    {"CHISQ.INV.RT", kS, "CHISQ.INV.RT(probability, deg_freedom)",
     "Inverse of the right-tailed chi-squared distribution.", 2, 2, &chisq_inv_rt, S, false},
    {"CHIINV", kS, "CHIINV(probability, deg_freedom)", "Inverse of the right-tailed chi-squared distribution.", 2, 2,
     &chisq_inv_rt, C, false},
    {"F.DIST", kS, "F.DIST(x, deg_freedom1, deg_freedom2, cumulative)", "F distribution density or left-tailed probability.",
     4, 4, &f_dist, S, false},
    {"F.DIST.RT", kS, "F.DIST.RT(x, deg_freedom1, deg_freedom2)", "Right-tailed F probability.", 3, 3, &f_dist_rt, S,
     false},
    {"FDIST", kS, "FDIST(x, deg_freedom1, deg_freedom2)", "Right-tailed F probability.", 3, 3, &f_dist_rt, C, false},
    {"F.INV", kS, "F.INV(probability, deg_freedom1, deg_freedom2)", "Inverse of the left-tailed F distribution.", 3, 3,
     &f_inv, S, false},
    {"F.INV.RT", kS, "F.INV.RT(probability, deg_freedom1, deg_freedom2)", "Inverse of the right-tailed F distribution.",
     3, 3, &f_inv_rt, S, false},
    {"FINV", kS, "FINV(probability, deg_freedom1, deg_freedom2)", "Inverse of the right-tailed F distribution.", 3, 3,
     &f_inv_rt, C, false},
};

}  // namespace

std::span<const FunctionDef> stats_continuous_rows() { return kRows; }

}  // namespace tabryn::functions::fam
