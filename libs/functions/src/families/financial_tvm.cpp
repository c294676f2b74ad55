// Time value of money: annuity payments, present and future values, periods and rates (PMT, IPMT, PPMT,
// PV, FV, NPER, RATE, CUMIPMT, CUMPRINC), simple rate conversions (ISPMT, PDURATION, RRI, EFFECT, NOMINAL,
// FVSCHEDULE), fractional prices (DOLLARDE, DOLLARFR) and the rate search that RATE, IRR and XIRR share.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "families/finance_rows.h"
#include "families/financial_common.h"
#include "tabryn/functions/args.h"

namespace tabryn::financial {

namespace {

// Newton starts after the caller's guess, which comes first; the guess may repeat one of them.
constexpr std::array<double, 9> kFixedStarts = {0.1, 0.01, 0.5, -0.5, 1, 0.001, 5, -0.9, 10};
// Points scanned for a sign change, lowest first, when no start converges.
constexpr std::array<double, 16> kScanPoints = {-0.999999, -0.99, -0.9, -0.5, -0.2, 0,  0.05,  0.1,
                                                0.2,       0.5,   1,    2,    5,    10, 100, 1000};
constexpr double kStepTolerance = 1e-12;
constexpr double kResidualTolerance = 1e-7;
constexpr double kResidualScaleCap = 1e12;
// CUMIPMT and CUMPRINC sum at most this many periods past the first.
constexpr double kMaxCumulativeSpan = 10'000'000;
constexpr double kMaxCumulativePeriods = 1e15;

struct Converged {
  double root = 0;
  double residual = 0;  // f at the root
};

// Newton from x: the point where the steps became negligible and f there, or nothing when this start gives
// up (f or its slope not finite, a flat slope, or no convergence within the step limit).
std::optional<Converged> newton(const RateFunction& f, double x) {
  for (int step = 0; step < kMaxNewtonSteps; ++step) {
    const double v = f(x);
    if (!std::isfinite(v)) return std::nullopt;
    const double h = std::max(std::fabs(x), 0.001) * 1e-6;
    const double s = (f(x + h) - f(x - h)) / (2 * h);
    if (s == 0 || !std::isfinite(s)) return std::nullopt;
    double next = x - v / s;
    if (next <= -1) {
      next = (x - 1) / 2;
      if (next <= -1) next = -0.999999999;
    }
    if (std::fabs(next - x) >= kStepTolerance * std::max(std::fabs(next), 1.0)) {
      x = next;
      continue;
    }
    const double w = f(next);
    if (!std::isfinite(w)) return std::nullopt;
    return Converged{next, w};
  }
  return std::nullopt;
}

}  // namespace

Number solve_rate(const RateFunction& f, double guess) {
  // The residual a converged start must reach scales with f at the guess, computed when first needed.
  // fmin passes over a NaN, so a guess at which f is not defined leaves the largest scale instead of
  // rejecting every start.
  std::optional<double> limit;
  for (size_t i = 0; i <= kFixedStarts.size(); ++i) {
    auto c = newton(f, i == 0 ? guess : kFixedStarts[i - 1]);
    if (!c) continue;
    if (!limit) limit = kResidualTolerance * (1 + std::fmin(std::fabs(f(guess)), kResidualScaleCap));
    if (std::fabs(c->residual) < *limit) return c->root;
  }
  double fa = f(kScanPoints[0]);
  for (size_t i = 0; i + 1 < kScanPoints.size(); ++i) {
    const double fb = f(kScanPoints[i + 1]);
    // A pair whose values differ in sign, or hold a zero, encloses a root.
    const bool encloses = std::isfinite(fa) && std::isfinite(fb) && !(fa > 0 && fb > 0) && !(fa < 0 && fb < 0);
    if (encloses) {
      const bool first_negative = fa < 0;
      return bisect(kScanPoints[i], kScanPoints[i + 1], kBisections,
                    [&](double m) { return (f(m) < 0) == first_negative; });
    }
    fa = fb;
  }
  return std::unexpected(CellError::Num);
}

namespace {

using functions::FunctionEnv;

// Payments at the start of each period unless the type is 0 (NaN counts as not 0).
double type_flag(double type) { return type == 0 ? 0.0 : 1.0; }

double payment(double r, double n, double pv, double fv, double t) {
  if (r == 0) return -(pv + fv) / n;
  const double c = std::pow(1 + r, n);
  return -(pv * c + fv) * r / ((c - 1) * (t * r + 1));
}

// The interest part of payment number `per`.
double interest_part(double r, double per, double n, double pv, double fv, double t) {
  if (t == 1 && per == 1) return 0;
  double interest = 0;
  if (r != 0) {
    const double q = 1 + r;
    const double c = std::pow(q, n);
    const double h = std::pow(q, per - 1);
    const double l = t * r + 1;
    const double p = (fv + pv * c) * r / ((c - 1) * l);
    interest = -(pv * h - (h - 1) * p * l / r) * r;
  } else {
    interest = -(pv - (per - 1) * (fv + pv) / n) * r;
  }
  return t == 1 ? interest / (1 + r) : interest;
}

Value pmt_impl(std::span<const Arg> args, FunctionEnv&) {
  auto a = numbers<5>(args, {0, 0, 0, 0, 0}, 3);
  if (!a) return Value::error(a.error());
  const auto [r, n, pv, fv, type] = *a;
  if (n == 0) return Value::error(CellError::Num);
  return result(payment(r, n, pv, fv, type_flag(type)));
}

template <bool Principal>
Value period_part_impl(std::span<const Arg> args, FunctionEnv&) {
  auto a = numbers<6>(args, {0, 0, 0, 0, 0, 0}, 4);
  if (!a) return Value::error(a.error());
  const auto [r, per, n, pv, fv, type] = *a;
  if (n == 0 || per < 1 || per > n) return Value::error(CellError::Num);
  const double t = type_flag(type);
  const double interest = interest_part(r, per, n, pv, fv, t);
  return result(Principal ? payment(r, n, pv, fv, t) - interest : interest);
}

Value pv_impl(std::span<const Arg> args, FunctionEnv&) {
  auto a = numbers<5>(args, {0, 0, 0, 0, 0}, 3);
  if (!a) return Value::error(a.error());
  const auto [r, n, pmt, fv, type] = *a;
  if (r == 0) return result(-(n * pmt + fv));
  const double c = std::pow(1 + r, n);
  return result(-(fv + (c - 1) * pmt * (type_flag(type) * r + 1) / r) / c);
}

Value fv_impl(std::span<const Arg> args, FunctionEnv&) {
  auto a = numbers<5>(args, {0, 0, 0, 0, 0}, 3);
  if (!a) return Value::error(a.error());
  const auto [r, n, pmt, pv, type] = *a;
  if (r == 0) return result(-(n * pmt + pv));
  const double g = std::pow(1 + r, n);
  return result(-((g - 1) * pmt * (type_flag(type) * r + 1) / r + pv * g));
}

Value nper_impl(std::span<const Arg> args, FunctionEnv&) {
  auto a = numbers<5>(args, {0, 0, 0, 0, 0}, 3);
  if (!a) return Value::error(a.error());
  const auto [r, pmt, pv, fv, type] = *a;
  if (r == 0) {
    if (pmt == 0) return Value::error(CellError::Num);
    return result(-(pv + fv) / pmt);
  }
  const double f = type_flag(type) * r + 1;
  const double g = pv * r + pmt * f;
  if (g == 0 || r <= -1) return Value::error(CellError::Num);
  const double x = (pmt * f - fv * r) / g;
  if (x <= 0) return Value::error(CellError::Num);
  return result(std::log(x) / std::log(1 + r));
}

// The value of an annuity at rate x, zero at the rate RATE looks for.
struct AnnuityBalance final : RateFunction {
  double n = 0, pmt = 0, pv = 0, fv = 0, t = 0;
  double operator()(double x) const override {
    // Near 0 the quotient loses every digit; its limit stands in.
    if (std::fabs(x) < 1e-12) return pmt * n + pv + fv;
    const double c = std::pow(1 + x, n);
    return pv * c + pmt * (t * x + 1) * (c - 1) / x + fv;
  }
};

Value rate_impl(std::span<const Arg> args, FunctionEnv&) {
  auto a = numbers<6>(args, {0, 0, 0, 0, 0, 0.1}, 3);
  if (!a) return Value::error(a.error());
  const auto [n, pmt, pv, fv, type, guess] = *a;
  if (n <= 0) return Value::error(CellError::Num);
  AnnuityBalance f;
  f.n = n;
  f.pmt = pmt;
  f.pv = pv;
  f.fv = fv;
  f.t = type_flag(type);
  return result(solve_rate(f, guess));
}

template <bool Principal>
Value cumulative_impl(std::span<const Arg> args, FunctionEnv&) {
  auto a = numbers<6>(args, {}, 6);
  if (!a) return Value::error(a.error());
  const auto [r, nper, pv, start_period, end_period, type] = *a;
  const double n = std::trunc(nper);
  const double s = std::trunc(start_period);
  const double e = std::trunc(end_period);
  if (e > n || r <= 0 || n <= 0 || pv <= 0 || s < 1 || s > e || (type != 0 && type != 1) ||
      n > kMaxCumulativePeriods || e - s > kMaxCumulativeSpan) {
    return Value::error(CellError::Num);
  }
  const double q = 1 + r;
  const double c = std::pow(q, n);
  const double p = -pv * c * r / ((c - 1) * (r * type + 1));
  const double u = (r * type + 1) * p;
  double sum = 0;
  for (double per = s; per <= e; ++per) {
    const double h = std::pow(q, per - 1);
    const double balance = (h - 1) * u / r + pv * h;
    double interest = -balance * r;
    if (type == 1) interest = per == 1 ? 0 : -balance * r / q;
    sum += Principal ? (type == 1 ? p - interest : balance * r + p) : interest;
  }
  return result(sum);
}

Value ispmt_impl(std::span<const Arg> args, FunctionEnv&) {
  auto a = numbers<4>(args, {}, 4);
  if (!a) return Value::error(a.error());
  const auto [rate, per, nper, pv] = *a;
  if (nper == 0) return Value::error(CellError::Div0);
  return result((per / nper - 1) * (rate * pv));
}

Value pduration_impl(std::span<const Arg> args, FunctionEnv&) {
  auto a = numbers<3>(args, {}, 3);
  if (!a) return Value::error(a.error());
  const auto [rate, pv, fv] = *a;
  if (rate <= 0 || pv <= 0 || fv <= 0) return Value::error(CellError::Num);
  return result((std::log(fv) - std::log(pv)) / std::log(1 + rate));
}

Value rri_impl(std::span<const Arg> args, FunctionEnv&) {
  auto a = numbers<3>(args, {}, 3);
  if (!a) return Value::error(a.error());
  const auto [n, pv, fv] = *a;
  if (n <= 0 || pv == 0) return Value::error(CellError::Num);
  return result(std::pow(fv / pv, 1 / n) - 1);
}

Value effect_impl(std::span<const Arg> args, FunctionEnv&) {
  auto a = numbers<2>(args, {}, 2);
  if (!a) return Value::error(a.error());
  const double nominal = (*a)[0];
  const double k = std::trunc((*a)[1]);
  if (nominal <= 0 || k < 1) return Value::error(CellError::Num);
  return result(std::pow(1 + nominal / k, k) - 1);
}

Value nominal_impl(std::span<const Arg> args, FunctionEnv&) {
  auto a = numbers<2>(args, {}, 2);
  if (!a) return Value::error(a.error());
  const double effect = (*a)[0];
  const double k = std::trunc((*a)[1]);
  if (effect <= 0 || k < 1) return Value::error(CellError::Num);
  return result((std::pow(1 + effect, 1 / k) - 1) * k);
}

Value fvschedule_impl(std::span<const Arg> args, FunctionEnv&) {
  auto principal = args::number_arg(args, 0);
  if (!principal) return Value::error(principal.error());
  double x = *principal;
  for (const Value& v : args::flatten_values(args.subspan(1, 1))) {
    switch (v.kind()) {
      case ValueKind::Empty: break;
      case ValueKind::Number: x *= 1 + v.as_number(); break;
      case ValueKind::Error: return v;
      default: return Value::error(CellError::Value);
    }
  }
  return result(x);
}

template <bool ToDecimal>
Value dollar_impl(std::span<const Arg> args, FunctionEnv&) {
  auto a = numbers<2>(args, {}, 2);
  if (!a) return Value::error(a.error());
  const double x = (*a)[0];
  const double d = std::trunc((*a)[1]);
  if (d < 0) return Value::error(CellError::Num);
  if (d < 1) return Value::error(CellError::Div0);
  // The smallest power of ten not below d, by multiplication so that powers of ten stay exact.
  double p = 1;
  while (p < d) p *= 10;
  const double i = std::trunc(x);
  return result(ToDecimal ? i + (x - i) * p / d : i + (x - i) * d / p);
}

using namespace rows;
constexpr ArgKind kSW[] = {ArgKind::Scalar, ArgKind::Whole};

constexpr FunctionDef kRows[] = {
    {"PMT", kS, "PMT(rate, nper, pv, [fv], [type])",
     "Periodic payment for a loan or annuity with constant payments and rate.", 3, 5, &pmt_impl, F, false},
    {"IPMT", kS, "IPMT(rate, per, nper, pv, [fv], [type])", "Interest part of a given period's payment.", 4, 6,
     &period_part_impl<false>, F, false},
    {"PPMT", kS, "PPMT(rate, per, nper, pv, [fv], [type])", "Principal part of a given period's payment.", 4, 6,
     &period_part_impl<true>, F, false},
    {"PV", kS, "PV(rate, nper, pmt, [fv], [type])", "Present value of a series of equal future payments.", 3, 5,
     &pv_impl, F, false},
    {"FV", kS, "FV(rate, nper, pmt, [pv], [type])",
     "Future value of an investment with constant payments and rate.", 3, 5, &fv_impl, F, false},
    {"NPER", kS, "NPER(rate, pmt, pv, [fv], [type])",
     "Number of periods needed to pay off or accumulate an amount.", 3, 5, &nper_impl, F, false},
    {"RATE", kS, "RATE(nper, pmt, pv, [fv], [type], [guess])",
     "Interest rate per period of an annuity, found iteratively.", 3, 6, &rate_impl, F, false},
    {"CUMIPMT", kS, "CUMIPMT(rate, nper, pv, start_period, end_period, type)", "Total interest paid between two periods.",
     6, 6, &cumulative_impl<false>, F, false},
    {"CUMPRINC", kS, "CUMPRINC(rate, nper, pv, start_period, end_period, type)",
     "Total principal repaid between two periods.", 6, 6, &cumulative_impl<true>, F, false},
    {"FVSCHEDULE", kSW, "FVSCHEDULE(principal, schedule)",
     "Future value of a principal after a series of compound rates.", 2, 2, &fvschedule_impl, F, false},
    {"EFFECT", kS, "EFFECT(nominal_rate, npery)",
     "Effective annual rate from a nominal rate and compounding periods.", 2, 2, &effect_impl, F, false},
    {"NOMINAL", kS, "NOMINAL(effect_rate, npery)",
     "Nominal annual rate from an effective rate and compounding periods.", 2, 2, &nominal_impl, F, false},
    {"ISPMT", kS, "ISPMT(rate, per, nper, pv)", "Interest paid in a period of a loan with even principal payments.",
     4, 4, &ispmt_impl, F, false},
    {"PDURATION", kS, "PDURATION(rate, pv, fv)", "Periods needed for an investment to grow to a target value.", 3, 3,
     &pduration_impl, F, false},
    {"RRI", kS, "RRI(nper, pv, fv)", "Equivalent interest rate for the growth of an investment.", 3, 3, &rri_impl, F,
     false},
    {"DOLLARDE", kS, "DOLLARDE(fractional_dollar, fraction)",
     "Converts a fractional price notation to a decimal number.", 2, 2, &dollar_impl<true>, F, false},
    {"DOLLARFR", kS, "DOLLARFR(decimal_dollar, fraction)", "Converts a decimal price to fractional notation.", 2, 2,
     &dollar_impl<false>, F, false},
};

}  // namespace

}  // namespace tabryn::financial

namespace tabryn::functions::fam {
std::span<const FunctionDef> financial_tvm_rows() { return financial::kRows; }
}  // namespace tabryn::functions::fam
