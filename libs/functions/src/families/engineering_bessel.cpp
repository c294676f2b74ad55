// The error functions and the Bessel functions of integer order. The error functions share the kernels of
// the statistics family; the Bessel functions are summed here. BESSELJ is the rectangle rule over one
// period of Bessel's integral, exact to rounding for a periodic integrand once the points outnumber the
// frequencies present, with the asymptotic expansion beyond a point budget.
#include <cmath>
#include <utility>
#include <vector>

#include "families/common.h"
#include "families/conversion_rows.h"
#include "tabryn/functions/numeric_kernels.h"

namespace tabryn::engineering {

// Bessel orders above this are refused.
inline constexpr double kMaxBesselOrder = 100'000;
// BESSELJ's rectangle rule uses at most this many points per call; beyond, the asymptotic form.
inline constexpr double kBesselJMaxPoints = 4'000'000;
// BESSELI's power series stops after this many terms.
inline constexpr int kBesselITerms = 1'000'000;
// BESSELK's integral runs over t in [0, 800) in steps of 0.02: at most 40,000 steps.
inline constexpr double kBesselKStep = 0.02;
inline constexpr double kBesselKEnd = 800;
// The Hankel expansion stops after this many terms.
inline constexpr int kHankelTerms = 200;

namespace {

using functions::Arg;
using functions::FunctionDef;
using functions::FunctionEnv;
using functions::fam::err;
using functions::fam::num;

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kTwoOverPi = 0.6366197723675814;
constexpr double kEuler = 0.5772156649015329;

}  // namespace

// The sums P and Q of the asymptotic expansion of the Bessel functions of large argument t, mu = 4n^2.
// The series diverges; it is cut where its terms stop shrinking.
std::pair<double, double> hankel_pq(double mu, double t) {
  double p = 0;
  double q = 0;
  double term = 1;
  double previous = std::numeric_limits<double>::infinity();
  double w = 1;
  for (int j = 0; j < kHankelTerms; ++j) {
    if (std::fabs(term) > previous) break;
    const double signed_term = (j % 4 == 2 || j % 4 == 3) ? -term : term;
    if (j % 2 == 0) {
      p += signed_term;
    } else {
      q += signed_term;
    }
    if (std::fabs(term) < 1e-17) break;
    previous = std::fabs(term);
    const double w2 = static_cast<double>(static_cast<int64_t>(w) * static_cast<int64_t>(w));
    term = term * ((mu - w2) / (8 * (j + 1) * t));
    w += 2;
  }
  return {p, q};
}

namespace {

Value erf_impl(std::span<const Arg> args, FunctionEnv&) {
  auto a = args::number_arg(args, 0);
  if (!a) return err(a.error());
  if (args.size() >= 2 && (!args[1].value.is_empty() || args[1].from_ref)) {
    auto b = args::number_arg(args, 1);
    if (!b) return err(b.error());
    return num(special::erf(*b) - special::erf(*a));
  }
  return num(special::erf(*a));
}

Value erf_precise_impl(std::span<const Arg> args, FunctionEnv&) {
  auto x = args::number_arg(args, 0);
  if (!x) return err(x.error());
  return num(special::erf(*x));
}

Value erfc_impl(std::span<const Arg> args, FunctionEnv&) {
  auto x = args::number_arg(args, 0);
  if (!x) return err(x.error());
  return num(special::erfc(*x));
}

struct BesselArgs {
  double x = 0;
  int n = 0;
};

std::expected<BesselArgs, CellError> bessel_args(std::span<const Arg> args) {
  auto x = args::number_arg(args, 0);
  if (!x) return std::unexpected(x.error());
  auto n = args::number_arg(args, 1);
  if (!n) return std::unexpected(n.error());
  const double order = std::trunc(*n);
  if (std::isnan(order) || order < 0 || order > kMaxBesselOrder) return std::unexpected(CellError::Num);
  return BesselArgs{*x, static_cast<int>(order)};
}

Value besselj_impl(std::span<const Arg> args, FunctionEnv&) {
  auto in = bessel_args(args);
  if (!in) return err(in.error());
  const double x = in->x;
  const double n = in->n;
  const double points = std::ceil(2 * (std::fabs(x) + n) + 64);
  if (points <= kBesselJMaxPoints) {
    const auto count = static_cast<int64_t>(points);
    const double h = kTwoPi / points;
    double sum = 0;
    for (int64_t k = 0; k < count; ++k) {
      const double kh = static_cast<double>(k) * h;
      sum += std::cos(kh * n - x * std::sin(kh));
    }
    return num(sum / points);
  }
  const double t = std::fabs(x);
  const auto [p, q] = hankel_pq(4 * n * n, t);
  const double c = t - (n * 0.5 + 0.25) * kPi;
  const double amp = std::sqrt(2 / (t * kPi));
  const double j = amp * (p * std::cos(c) - q * std::sin(c));
  if (!std::isfinite(amp * (p * std::sin(c) + q * std::cos(c)))) return err(CellError::Num);
  return num(x < 0 && in->n % 2 == 1 ? -j : j);
}

// Y0 and Y1 of x > 0, or #NUM! when either is not finite.
std::expected<std::pair<double, double>, CellError> bessel_y01(double x) {
  double y0;
  double y1;
  if (x > 25) {
    const double amp = std::sqrt(2 / (kPi * x));
    auto [p0, q0] = hankel_pq(0, x);
    double c = x - 0.7853981633974483;
    y0 = amp * (p0 * std::sin(c) + q0 * std::cos(c));
    const double j0 = amp * (p0 * std::cos(c) - q0 * std::sin(c));
    auto [p1, q1] = hankel_pq(4, x);
    c = x - 2.356194490192345;
    y1 = amp * (p1 * std::sin(c) + q1 * std::cos(c));
    const double j1 = amp * (p1 * std::cos(c) - q1 * std::sin(c));
    if (!std::isfinite(j0) || !std::isfinite(j1)) return std::unexpected(CellError::Num);
  } else {
    // Miller's backward recurrence gives J_0 .. J_M normalised by 1 = J_0 + 2 (J_2 + J_4 + ...).
    int m = static_cast<int>(std::ceil(x) + std::trunc(std::sqrt(40 * std::max(x, 1.0)))) + 30;
    if (m % 2 == 1) m += 1;
    std::vector<double> j(static_cast<size_t>(m) + 2, 0.0);
    j[static_cast<size_t>(m)] = 1e-30;
    for (int k = m; k >= 1; --k) {
      double v = (2.0 * k / x) * j[static_cast<size_t>(k)] - j[static_cast<size_t>(k) + 1];
      if (std::fabs(v) > 1e250) {
        for (double& b : j) b *= 1e-250;
        v *= 1e-250;
      }
      j[static_cast<size_t>(k) - 1] = v;
    }
    double norm = j[0];
    double evens = 0;
    for (int k = 2; k <= m; k += 2) evens += j[static_cast<size_t>(k)];
    norm += 2 * evens;
    if (norm != 0) {
      for (double& b : j) b /= norm;
    }
    const double l = std::log(0.5 * x) + kEuler;
    double s0 = 0;
    double s1 = 0;
    for (int k = 1; k <= m / 2; ++k) {
      const double sign = k % 2 == 0 ? 1.0 : -1.0;
      const auto u = static_cast<size_t>(k);
      s0 += (sign * j[2 * u]) / k;
      s1 += (sign * (j[2 * u - 1] - j[2 * u + 1])) / k;
    }
    s0 *= 1.2732395447351628;
    s1 *= kTwoOverPi;
    y0 = (kTwoOverPi * l) * j[0] - s0;
    y1 = s1 + (j[0] / x - l * j[1]) * (-kTwoOverPi);
  }
  if (!std::isfinite(y0) || !std::isfinite(y1)) return std::unexpected(CellError::Num);
  return std::pair{y0, y1};
}

Value bessely_impl(std::span<const Arg> args, FunctionEnv&) {
  auto in = bessel_args(args);
  if (!in) return err(in.error());
  if (in->x <= 0) return err(CellError::Num);
  auto y01 = bessel_y01(in->x);
  if (!y01) return err(y01.error());
  auto [prev, cur] = *y01;
  if (in->n == 0) return num(prev);
  for (int k = 1; k < in->n; ++k) {
    const double next = (2.0 * k / in->x) * cur - prev;
    if (!std::isfinite(next)) return err(CellError::Num);
    prev = cur;
    cur = next;
  }
  return num(cur);
}

Value besseli_impl(std::span<const Arg> args, FunctionEnv&) {
  auto in = bessel_args(args);
  if (!in) return err(in.error());
  const double x = in->x;
  const double n = in->n;
  if (x == 0) return num(in->n == 0 ? 1.0 : 0.0);
  const double h = n * std::log(std::fabs(x) * 0.5) - special::ln_gamma(n + 1);
  double sum = 1;
  double r = 1;
  for (int k = 1; k - 1 < kBesselITerms; ++k) {
    r = r * ((x * x * 0.25) / ((k + n) * k));
    sum += r;
    if (!std::isfinite(sum)) return err(CellError::Num);
    if (r < sum * 1e-17) break;
  }
  const double v = std::exp(std::log(sum) + h);
  if (!std::isfinite(v)) return err(CellError::Num);
  return num(x < 0 && in->n % 2 == 1 ? -v : v);
}

// K_nu(x) = integral over t >= 0 of cosh(nu t) e^(-x cosh t), summed with the trapezoid rule.
double bessel_k_integral(double x, double nu) {
  double s = 0.5 * std::exp(-x);
  double t = kBesselKStep;
  while (true) {
    const double m = std::fabs(nu * t);
    const double cosh_t = std::cosh(t);
    const double u = std::exp(std::log1p(std::exp(-2 * m)) + m - 0.6931471805599453 - x * cosh_t);
    s += u;
    t += kBesselKStep;
    if (t >= kBesselKEnd) break;
    // Once the terms no longer change the sum and the exponent is deep, the rest is negligible.
    if (s * 1e-18 > u && cosh_t * x > 50) break;
  }
  return kBesselKStep * s;
}

Value besselk_impl(std::span<const Arg> args, FunctionEnv&) {
  auto in = bessel_args(args);
  if (!in) return err(in.error());
  const double x = in->x;
  if (x <= 0) return err(CellError::Num);
  double prev = bessel_k_integral(x, 0);
  if (in->n == 0) return num(prev);
  double cur = bessel_k_integral(x, 1);
  if (!std::isfinite(cur)) return err(CellError::Num);
  for (int k = 1; k < in->n; ++k) {
    const double next = prev + (2.0 * k / x) * cur;
    if (!std::isfinite(next)) return err(CellError::Num);
    prev = cur;
    cur = next;
  }
  return num(cur);
}

constexpr functions::ArgKind kS[] = {functions::ArgKind::Scalar};
constexpr auto E = functions::Category::Engineering;

constexpr FunctionDef kRows[] = {
    {"ERF", kS, "ERF(lower_limit, [upper_limit])",
     "Error function integrated from 0 to a limit, or between two limits.", 1, 2, &erf_impl, E, false},
    {"ERF.PRECISE", kS, "ERF.PRECISE(x)", "Error function integrated from 0 to x.", 1, 1, &erf_precise_impl, E,
     false},
    {"ERFC", kS, "ERFC(x)", "Complementary error function, 1 - ERF(x).", 1, 1, &erfc_impl, E, false},
    {"ERFC.PRECISE", kS, "ERFC.PRECISE(x)", "Complementary error function, 1 - ERF(x).", 1, 1, &erfc_impl, E,
     false},
    {"BESSELJ", kS, "BESSELJ(x, n)", "Bessel function of the first kind, J_n(x).", 2, 2, &besselj_impl, E, false},
    {"BESSELY", kS, "BESSELY(x, n)", "Bessel function of the second kind, Y_n(x).", 2, 2, &bessely_impl, E,
     false},
    {"BESSELI", kS, "BESSELI(x, n)", "Modified Bessel function of the first kind, I_n(x).", 2, 2, &besseli_impl,
     E, false},
    {"BESSELK", kS, "BESSELK(x, n)", "Modified Bessel function of the second kind, K_n(x).", 2, 2, &besselk_impl,
     E, false},
};

}  // namespace

}  // namespace tabryn::engineering

namespace tabryn::functions::fam {

std::span<const FunctionDef> bessel_rows() { return engineering::kRows; }

}  // namespace tabryn::functions::fam
