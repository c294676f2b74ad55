// Rounding to decimal digits (ROUND, ROUNDUP, ROUNDDOWN, TRUNC), to multiples (MROUND, CEILING, FLOOR and
// their .MATH and .PRECISE forms) and to even or odd whole numbers. Every value rounded here except by ROUND
// is first cleaned to 15 significant digits, so 0.1 + 0.7 rounded down to one place stays 0.8.
#include <algorithm>
#include <cmath>

#include "families/common.h"
#include "tabryn/functions/families/math.h"

namespace tabryn::math {

namespace {

// math::round_directed rounds toward or away from zero at a decimal place. The fam handlers read
// their arguments and round to places, to multiples or to parity, cleaning quotients and results
// with rs. ROUNDUP, ROUNDDOWN and TRUNC reach round_directed through read_digits, and ROUND and
// MROUND use round_to_digits. The CEILING and FLOOR forms divide by the significance, take the
// ceiling or floor of the cleaned quotient and multiply back. kRows lets TRUNC share ROUNDDOWN's
// handler and ISO.CEILING share CEILING.PRECISE's.
double rs(double x) { return functions::round_significant(x, 15); }

// A scaled value at or beyond this has no digits left to round at the requested place.
constexpr double kNoDigitsLeft = 1e17;

}  // namespace

// Works on the cleaned magnitude and restores the sign at the end, so up means away from zero for
// a negative x. Zero, infinities and NaN come back unchanged, and so does any value whose scaled
// magnitude reaches 1e17.
double round_directed(double x, int32_t digits, bool up) {
  if (x == 0 || !std::isfinite(x)) return x;
  const double c = rs(std::fabs(x));
  double r = 0;
  if (digits >= 0) {
    const double s = std::pow(10.0, digits);
    const double p = c * s;
    if (!std::isfinite(p) || p >= kNoDigitsLeft) return x;
    // The scaled value is cleaned before the ceiling or floor, so a product that lands a hair off
    // a whole number is brought back to it first. For example, rounding 2.345 up to two places
    // gives ceil(234.5) / 100 = 2.35.
    const double f = rs(p);
    const double g = up ? std::ceil(f) : std::floor(f);
    r = rs(g / s);
  } else {
    // Negative digits divide instead of multiplying: rounding 1250 down at -2 gives floor(12.5) =
    // 12, then 1200.
    const double s = std::pow(10.0, -digits);
    const double q = c / s;
    if (!std::isfinite(q) || q >= kNoDigitsLeft) return x;
    const double f = rs(q);
    if (up) {
      r = s * std::ceil(f);
    } else {
      const double g = std::floor(f);
      r = g == 0 ? 0.0 : s * g;
    }
  }
  return x < 0 ? -r : r;
}

}  // namespace tabryn::math

namespace tabryn::functions::fam {

namespace {

double rs(double x) { return round_significant(x, 15); }

constexpr int32_t kMaxDigits = 400;

struct NumberAndDigits {
  double n = 0;
  int32_t d = 0;
};

// The number, then the digit count (default 0) truncated and clamped to -400..400.
std::expected<NumberAndDigits, CellError> read_digits(std::span<const Arg> args) {
  auto n = args::number_arg(args, 0);
  if (!n) return std::unexpected(n.error());
  auto d = args::number_arg_or(args, 1, 0);
  if (!d) return std::unexpected(d.error());
  // NaN digits count as 0, and truncation makes 1.9 mean 1 and -0.5 mean 0.
  const double t = std::isnan(*d) ? 0.0 : std::clamp(std::trunc(*d), double(-kMaxDigits), double(kMaxDigits));
  return NumberAndDigits{*n, static_cast<int32_t>(t)};
}

Value round_impl(std::span<const Arg> args, FunctionEnv&) {
  auto r = read_digits(args);
  if (!r) return err(r.error());
  return num(round_to_digits(r->n, r->d));
}

Value roundup_impl(std::span<const Arg> args, FunctionEnv&) {
  auto r = read_digits(args);
  if (!r) return err(r.error());
  return num(math::round_directed(r->n, r->d, true));
}

Value rounddown_impl(std::span<const Arg> args, FunctionEnv&) {
  auto r = read_digits(args);
  if (!r) return err(r.error());
  return num(math::round_directed(r->n, r->d, false));
}

Value mround_impl(std::span<const Arg> args, FunctionEnv&) {
  auto n = args::number_arg(args, 0);
  if (!n) return err(n.error());
  auto m = args::number_arg(args, 1);
  if (!m) return err(m.error());
  // A zero number or multiple gives 0 before the sign test. A number and multiple of opposite
  // signs are #NUM!.
  if (*n == 0 || *m == 0) return num(0.0);
  if ((*n > 0) != (*m > 0)) return err(CellError::Num);
  // The quotient is rounded to a whole number: MROUND(10, 3) rounds 3.33 to 3, then gives 9.
  return num(rs(round_to_digits(*n / *m, 0) * *m));
}

Value ceiling_impl(std::span<const Arg> args, FunctionEnv&) {
  auto n = args::number_arg(args, 0);
  if (!n) return err(n.error());
  auto s = args::number_arg(args, 1);
  if (!s) return err(s.error());
  if (*n == 0 || *s == 0) return num(0.0);
  // Only a positive number with a negative significance fails. A negative number rounds toward
  // zero with a positive significance, CEILING(-2.5, 1) = -2, and away from zero with a negative
  // one, CEILING(-2.5, -1) = -3.
  if (*n > 0 && *s < 0) return err(CellError::Num);
  return num(rs(std::ceil(rs(*n / *s)) * *s));
}

Value floor_impl(std::span<const Arg> args, FunctionEnv&) {
  auto n = args::number_arg(args, 0);
  if (!n) return err(n.error());
  auto s = args::number_arg(args, 1);
  if (!s) return err(s.error());
  // A zero significance is #DIV/0! unless the number is also zero, a case CEILING turns into 0
  // without error.
  if (*s == 0) return *n != 0 ? err(CellError::Div0) : num(0.0);
  if (*n == 0) return num(0.0);
  if (*n > 0 && *s < 0) return err(CellError::Num);
  // Signs work as in CEILING, but with floor: FLOOR(-2.5, 1) = -3 and FLOOR(-2.5, -1) = -2.
  return num(rs(std::floor(rs(*n / *s)) * *s));
}

// The significance of the .MATH and .PRECISE forms: 1 unless given (an empty referenced cell means 0); only
// its magnitude counts.
std::expected<double, CellError> significance(std::span<const Arg> args) {
  if (!given(args, 1)) return 1.0;
  auto s = args::number_arg(args, 1);
  if (!s) return s;
  return std::fabs(*s);
}

// CEILING.MATH (ceiling true) and FLOOR.MATH.
Value math_form(std::span<const Arg> args, bool ceiling) {
  auto n = args::number_arg(args, 0);
  if (!n) return err(n.error());
  auto s = significance(args);
  if (!s) return err(s.error());
  auto mode = args::number_arg_or(args, 2, 0);
  if (!mode) return err(mode.error());
  if (*n == 0 || *s == 0) return num(0.0);
  const double e = rs(*n / *s);
  // A nonzero mode matters only for negative numbers, where it swaps ceiling and floor:
  // CEILING.MATH(-2.5) gives -2, but CEILING.MATH(-2.5, 1, 1) gives floor(-2.5) = -3.
  const bool plain = *n >= 0 || *mode == 0;
  const double f = (plain == ceiling) ? std::ceil(e) : std::floor(e);
  return num(rs(*s * f));
}

Value ceiling_math_impl(std::span<const Arg> args, FunctionEnv&) { return math_form(args, true); }
Value floor_math_impl(std::span<const Arg> args, FunctionEnv&) { return math_form(args, false); }

Value precise_form(std::span<const Arg> args, bool ceiling) {
  auto n = args::number_arg(args, 0);
  if (!n) return err(n.error());
  auto s = significance(args);
  if (!s) return err(s.error());
  if (*n == 0 || *s == 0) return num(0.0);
  // The significance is a magnitude, so its sign never changes the direction: FLOOR.PRECISE(-2.5,
  // -1) is floor(-2.5) * 1 = -3.
  const double e = rs(*n / *s);
  return num(rs((ceiling ? std::ceil(e) : std::floor(e)) * *s));
}

Value ceiling_precise_impl(std::span<const Arg> args, FunctionEnv&) { return precise_form(args, true); }
Value floor_precise_impl(std::span<const Arg> args, FunctionEnv&) { return precise_form(args, false); }

Value parity_form(std::span<const Arg> args, bool even) {
  auto x = args::number_arg(args, 0);
  if (!x) return err(x.error());
  // Takes the ceiling of the cleaned magnitude, adds one when its parity is wrong, then restores
  // the sign. So EVEN(-1.5) is -2, ODD(2.1) is 3 and ODD(0) is 1.
  double c = std::ceil(rs(std::fabs(*x)));
  const bool c_even = std::fmod(c, 2.0) == 0;
  if (c_even != even) c += 1;
  return num(*x < 0 ? -c : c);
}

Value even_impl(std::span<const Arg> args, FunctionEnv&) { return parity_form(args, true); }
Value odd_impl(std::span<const Arg> args, FunctionEnv&) { return parity_form(args, false); }

constexpr ArgKind kS[] = {ArgKind::Scalar};
constexpr auto M = Category::MathTrig;

constexpr FunctionDef kRows[] = {
    {"ROUND", kS, "ROUND(number, num_digits)", "Rounds a number to a given number of digits, halves away from zero.",
     2, 2, &round_impl, M, false},
    {"ROUNDUP", kS, "ROUNDUP(number, num_digits)", "Rounds a number away from zero to a given number of digits.", 2,
     2, &roundup_impl, M, false},
    {"ROUNDDOWN", kS, "ROUNDDOWN(number, num_digits)", "Rounds a number toward zero to a given number of digits.", 2,
     2, &rounddown_impl, M, false},
    {"MROUND", kS, "MROUND(number, multiple)", "Rounds a number to the nearest multiple.", 2, 2, &mround_impl, M,
     false},
    {"CEILING", kS, "CEILING(number, significance)", "Rounds a number up to a multiple of significance.", 2, 2,
     &ceiling_impl, Category::Compatibility, false},
    {"CEILING.MATH", kS, "CEILING.MATH(number, [significance], [mode])",
     "Rounds a number up to the nearest integer or multiple.", 1, 3, &ceiling_math_impl, M, false},
    {"CEILING.PRECISE", kS, "CEILING.PRECISE(number, [significance])",
     "Rounds a number toward positive infinity to a multiple.", 1, 2, &ceiling_precise_impl, M, false},
    {"ISO.CEILING", kS, "ISO.CEILING(number, [significance])",
     "Rounds a number toward positive infinity to a multiple.", 1, 2, &ceiling_precise_impl, M, false},
    {"FLOOR", kS, "FLOOR(number, significance)", "Rounds a number down to a multiple of significance.", 2, 2,
     &floor_impl, Category::Compatibility, false},
    {"FLOOR.MATH", kS, "FLOOR.MATH(number, [significance], [mode])",
     "Rounds a number down to the nearest integer or multiple.", 1, 3, &floor_math_impl, M, false},
    {"FLOOR.PRECISE", kS, "FLOOR.PRECISE(number, [significance])",
     "Rounds a number toward negative infinity to a multiple.", 1, 2, &floor_precise_impl, M, false},
    {"TRUNC", kS, "TRUNC(number, [num_digits])", "Cuts off the fractional part of a number at the given digits.", 1,
     2, &rounddown_impl, M, false},
    {"EVEN", kS, "EVEN(number)", "Rounds away from zero to the nearest even integer.", 1, 1, &even_impl, M, false},
    {"ODD", kS, "ODD(number)", "Rounds away from zero to the nearest odd integer.", 1, 1, &odd_impl, M, false},
};

}  // namespace

std::span<const FunctionDef> rounding_rows() { return kRows; }

}  // namespace tabryn::functions::fam
