// Sums and products, elementary arithmetic, powers and logarithms, trigonometry and random numbers.
#include <algorithm>
#include <cmath>

#include "families/common.h"
#include "tabryn/functions/args.h"

namespace tabryn::functions::fam {

namespace {

// Implements the MathTrig rows that math_basic_rows exposes, each row in kRows binding a name,
// argument kinds, syntax, arity and an implementation. Implementations that take arguments convert
// them with the args helpers and return the first conversion error unchanged. They then test the
// domain, sending out-of-range input to #NUM! or #DIV/0! before any <cmath> call. One-argument
// functions share the unary template, so each f_ function sees only a double. RAND and RANDBETWEEN
// draw from FunctionEnv::random, and their rows alone set the boolean flag to true.
constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;
// Beyond this magnitude the sine, cosine and tangent rows (and their hyperbolic reciprocals) give #NUM!.
constexpr double kTrigLimit = 134217728.0;  // 2^27

Value sum_impl(std::span<const Arg> args, FunctionEnv&) {
  auto nums = args::collect_numbers(args);
  if (!nums) return err(nums.error());
  return num(sum_in_order(*nums));
}

Value sumsq_impl(std::span<const Arg> args, FunctionEnv&) {
  auto nums = args::collect_numbers(args);
  if (!nums) return err(nums.error());
  double s = 0;
  for (double x : *nums) s += x * x;
  return num(s);
}

Value product_impl(std::span<const Arg> args, FunctionEnv&) {
  auto nums = args::collect_numbers(args);
  if (!nums) return err(nums.error());
  // When collect_numbers yields no numbers the result is 0, not the empty product 1.
  if (nums->empty()) return num(0.0);
  double p = 1;
  for (double x : *nums) p *= x;
  return num(p);
}

// The first argument alone is summed as the subset and the second alone as the total. Each gets
// its own collect_numbers call, so an error in either returns before any division. Example: subset
// {1, 2} over all {3, 4, 5} gives 3 / 12 = 0.25. A total of 0 gives #DIV/0!.
Value percentof_impl(std::span<const Arg> args, FunctionEnv&) {
  auto subset = args::collect_numbers(args.subspan(0, 1));
  if (!subset) return err(subset.error());
  auto all = args::collect_numbers(args.subspan(1, 1));
  if (!all) return err(all.error());
  const double s = sum_in_order(*subset);
  const double t = sum_in_order(*all);
  if (t == 0) return err(CellError::Div0);
  return num(s / t);
}

// One-argument functions: a check that may refuse x, then the result.
using Unary = Value (*)(double x);

// F is fixed at compile time, so each &unary<f_...> in kRows is a separate function with the row
// implementation signature. A failure converting argument 0 is returned before F runs.
template <Unary F>
Value unary(std::span<const Arg> args, FunctionEnv&) {
  auto x = args::number_arg(args, 0);
  if (!x) return err(x.error());
  return F(*x);
}

// The test is inclusive, so an |x| of exactly 2^27 is already refused. COT, CSC, SEC, COTH, CSCH
// and SECH use the same limit.
bool beyond_trig(double x) { return std::fabs(x) >= kTrigLimit; }

Value f_abs(double x) { return num(std::fabs(x)); }
Value f_sign(double x) { return num(x < 0 ? -1.0 : (x > 0 ? 1.0 : 0.0)); }
Value f_int(double x) { return num(std::floor(x)); }
Value f_sqrt(double x) { return x < 0 ? err(CellError::Num) : num(std::sqrt(x)); }
Value f_sqrtpi(double x) { return x < 0 ? err(CellError::Num) : num(std::sqrt(x * kPi)); }
Value f_exp(double x) { return num(std::exp(x)); }
Value f_ln(double x) { return x <= 0 ? err(CellError::Num) : num(std::log(x)); }
Value f_log10(double x) { return x <= 0 ? err(CellError::Num) : num(std::log10(x)); }
Value f_degrees(double x) { return num((x * 180) / kPi); }
Value f_radians(double x) { return num((x * kPi) / 180); }
Value f_sin(double x) { return beyond_trig(x) ? err(CellError::Num) : num(std::sin(x)); }
Value f_cos(double x) { return beyond_trig(x) ? err(CellError::Num) : num(std::cos(x)); }
Value f_tan(double x) { return beyond_trig(x) ? err(CellError::Num) : num(std::tan(x)); }
Value f_cot(double x) {
  if (beyond_trig(x)) return err(CellError::Num);
  // The magnitude limit is tested first, then an exact zero. tan(0) is 0, so COT(0) is #DIV/0!
  // rather than an infinite reciprocal.
  if (x == 0) return err(CellError::Div0);
  return num(1 / std::tan(x));
}
Value f_csc(double x) {
  if (beyond_trig(x)) return err(CellError::Num);
  if (x == 0) return err(CellError::Div0);
  return num(1 / std::sin(x));
}
Value f_sec(double x) { return beyond_trig(x) ? err(CellError::Num) : num(1 / std::cos(x)); }
// Inputs just outside [-1, 1] give #NUM! instead of reaching asin or acos.
Value f_asin(double x) { return std::fabs(x) > 1 ? err(CellError::Num) : num(std::asin(x)); }
Value f_acos(double x) { return std::fabs(x) > 1 ? err(CellError::Num) : num(std::acos(x)); }
Value f_atan(double x) { return num(std::atan(x)); }
// pi/2 - atan(x) loses every digit for large x (the two terms nearly cancel); atan(1/x) keeps them, moved
// into (pi/2, pi) for negative x.
Value f_acot(double x) {
  // Zero has no reciprocal, so x = 0 returns pi/2 directly. Example x = -1: atan(-1) = -pi/4, and
  // adding pi gives 3pi/4.
  if (x == 0) return num(kHalfPi);
  const double a = std::atan(1 / x);
  return num(x > 0 ? a : kPi + a);
}
// The hyperbolic sine and cosine overflow where e^|x| does, a little before the results themselves would.
bool exp_overflows(double x) { return !std::isfinite(std::exp(std::fabs(x))); }
// SINH(709) returns about 4.1e307, but SINH(710) gives #NUM!, because e^710 overflows a double.
Value f_sinh(double x) { return exp_overflows(x) ? err(CellError::Num) : num(std::sinh(x)); }
Value f_cosh(double x) { return exp_overflows(x) ? err(CellError::Num) : num(std::cosh(x)); }
// tanh saturates at plus or minus 1 instead of overflowing, so TANH needs no range check.
Value f_tanh(double x) { return num(std::tanh(x)); }
Value f_coth(double x) {
  // The order is the magnitude limit, then zero, then the reciprocal. tanh(0) is 0, so COTH(0) is
  // #DIV/0!.
  if (beyond_trig(x)) return err(CellError::Num);
  if (x == 0) return err(CellError::Div0);
  return num(1 / std::tanh(x));
}
Value f_csch(double x) {
  if (beyond_trig(x)) return err(CellError::Num);
  if (x == 0) return err(CellError::Div0);
  // Once sinh overflows to infinity, 1 / infinity is 0. So for magnitudes below 2^27 but large
  // enough to overflow, CSCH returns 0.
  return num(1 / std::sinh(x));
}
Value f_sech(double x) {
  if (beyond_trig(x)) return err(CellError::Num);
  // For |x| past about 710, cosh overflows to infinity, and that case returns 0 directly instead
  // of dividing.
  const double c = std::cosh(x);
  return num(std::isinf(c) ? 0.0 : 1 / c);
}
Value f_asinh(double x) { return num(std::asinh(x)); }
Value f_acosh(double x) { return x < 1 ? err(CellError::Num) : num(std::acosh(x)); }
Value f_atanh(double x) {
  // Plus and minus 1 are refused because atanh is infinite there. The formula is 0.5
  // ln((1+x)/(1-x)) rewritten through log1p. Example x = 0.5: 2 * 0.5 / 0.5 = 2, log1p(2) = ln 3,
  // and half of that is about 0.5493.
  if (std::fabs(x) >= 1) return err(CellError::Num);
  return num(0.5 * std::log1p(2 * x / (1 - x)));
}
Value f_acoth(double x) {
  // Example x = 3: 2 / 2 = 1, log1p(1) = ln 2, and half of that is about 0.3466, which is
  // atanh(1/3). For x = -3, log1p(-0.5) = -ln 2, which gives the negative of that result.
  if (std::fabs(x) <= 1) return err(CellError::Num);
  // atanh(1/x) through log1p: the quotient (1 + x) / (x - 1) rounds to 1 for large x and its log loses digits.
  return num(0.5 * std::log1p(2 / (x - 1)));
}

Value pi_impl(std::span<const Arg>, FunctionEnv&) { return num(kPi); }

// Arguments arrive as (x, y), but std::atan2 takes (y, x). ATAN2(1, 1) is pi/4 and ATAN2(-1, 0) is
// pi. The origin has no angle and gives #DIV/0!.
Value atan2_impl(std::span<const Arg> args, FunctionEnv&) {
  auto x = args::number_arg(args, 0);
  if (!x) return err(x.error());
  auto y = args::number_arg(args, 1);
  if (!y) return err(y.error());
  if (*x == 0 && *y == 0) return err(CellError::Div0);
  return num(std::atan2(*y, *x));
}

Value power_impl(std::span<const Arg> args, FunctionEnv&) {
  auto b = args::number_arg(args, 0);
  if (!b) return err(b.error());
  auto e = args::number_arg(args, 1);
  if (!e) return err(e.error());
  // A zero base is settled before pow: 0^0 is #NUM!, 0 raised to a negative power is #DIV/0!, and
  // any other exponent gives 0.
  if (*b == 0) {
    if (*e == 0) return err(CellError::Num);
    if (*e < 0) return err(CellError::Div0);
    return num(0.0);
  }
  // A negative base takes only whole exponents, where pow would otherwise return NaN. POWER(-8,
  // 1/3) is #NUM!, while POWER(-8, 3) is -512.
  if (*b < 0 && *e != std::trunc(*e)) return err(CellError::Num);
  return num(std::pow(*b, *e));
}

Value log_impl(std::span<const Arg> args, FunctionEnv&) {
  auto n = args::number_arg(args, 0);
  if (!n) return err(n.error());
  // The base defaults to 10 when the second argument is omitted.
  auto base = args::number_arg_or(args, 1, 10);
  if (!base) return err(base.error());
  // Both sign checks come before the base-1 test, so LOG(0, 1) is #NUM!, while LOG(5, 1) is
  // #DIV/0!, because log(1) would be the divisor.
  if (*n <= 0 || *base <= 0) return err(CellError::Num);
  if (*base == 1) return err(CellError::Div0);
  // Bases 10 and 2 use the dedicated functions: log(1000) / log(10) evaluates to
  // 2.9999999999999996, while log10(1000) is exactly 3.
  if (*base == 10) return num(std::log10(*n));
  if (*base == 2) return num(std::log2(*n));
  return num(std::log(*n) / std::log(*base));
}

Value mod_impl(std::span<const Arg> args, FunctionEnv&) {
  auto n = args::number_arg(args, 0);
  if (!n) return err(n.error());
  auto d = args::number_arg(args, 1);
  if (!d) return err(d.error());
  if (*d == 0) return err(CellError::Div0);
  // This is a floored remainder that takes the divisor's sign. Example MOD(-7, 3): floor(-2.33) =
  // -3, so r = -7 + 9 = 2.
  const double r = *n - std::floor(*n / *d) * *d;
  // If rounding leaves a nonzero r whose sign differs from d's, adding d brings it back to the
  // divisor's side.
  if (r != 0 && ((r < 0) != (*d < 0))) return num(*d + r);
  // Rounding can also make r equal d. For MOD(-1e-20, 3), n / d floors to -1 and r = -1e-20 + 3
  // rounds to exactly 3, so 0 is returned.
  if (std::fabs(r) >= std::fabs(*d)) return num(0.0);
  return num(round_significant(r, 15));
}

Value quotient_impl(std::span<const Arg> args, FunctionEnv&) {
  auto n = args::number_arg(args, 0);
  if (!n) return err(n.error());
  auto d = args::number_arg(args, 1);
  if (!d) return err(d.error());
  if (*d == 0) return err(CellError::Div0);
  // The quotient goes through round_significant with 15 before it is truncated toward zero.
  // QUOTIENT(7, -2) = trunc(-3.5) = -3, where INT would give -4.
  return num(std::trunc(round_significant(*n / *d, 15)));
}

Value rand_impl(std::span<const Arg>, FunctionEnv& env) { return num(env.random()); }

Value randbetween_impl(std::span<const Arg> args, FunctionEnv& env) {
  auto bottom = args::number_arg(args, 0);
  if (!bottom) return err(bottom.error());
  auto top = args::number_arg(args, 1);
  if (!top) return err(top.error());
  // The bounds shrink to the integers inside them: bottom 1.2 and top 5.8 give lo 2 and hi 5.
  // Bottom 1.5 and top 1.7 give lo 2 > hi 1, which is #NUM!.
  const double lo = std::ceil(*bottom);
  const double hi = std::floor(*top);
  if (lo > hi) return err(CellError::Num);
  // With lo 2 and hi 5 the span is 4, so r = 0.99 gives floor(3.96) + 2 = 5. If r is 1, the
  // formula gives 6, and the cap brings it back to 5.
  const double r = std::clamp(env.random(), 0.0, 1.0);
  double v = std::floor(r * (hi - lo + 1)) + lo;
  if (v > hi) v = hi;
  return num(v);
}

// These are the per-argument kind lists the rows point at: Whole for rows that take lists of
// numbers, Scalar for the rest.
constexpr ArgKind kW[] = {ArgKind::Whole};
constexpr ArgKind kS[] = {ArgKind::Scalar};
constexpr auto M = Category::MathTrig;

// Each row gives the name, argument kinds, syntax, description, minimum and maximum argument
// count, implementation, category and the boolean flag. SUM alone also carries kFlagStreamable.
constexpr FunctionDef kRows[] = {
    {"SUM", kW, "SUM(number1, [number2], ...)", "Adds all the numbers in the arguments.", 1, kUnboundedArgs,
     &sum_impl, M, false, kFlagStreamable},
    {"PERCENTOF", kW, "PERCENTOF(data_subset, data_all)",
     "The sum of a subset as a fraction of the sum of all the values.", 2, 2, &percentof_impl, M, false},
    {"SUMSQ", kW, "SUMSQ(number1, [number2], ...)", "Adds the squares of the numbers.", 1, kUnboundedArgs,
     &sumsq_impl, M, false},
    {"PRODUCT", kW, "PRODUCT(number1, [number2], ...)", "Multiplies all the numbers in the arguments.", 1,
     kUnboundedArgs, &product_impl, M, false},
    {"INT", kS, "INT(number)", "Rounds a number down to the nearest integer.", 1, 1, &unary<f_int>, M, false},
    {"MOD", kS, "MOD(number, divisor)", "Remainder of a division, with the sign of the divisor.", 2, 2, &mod_impl,
     M, false},
    {"QUOTIENT", kS, "QUOTIENT(numerator, denominator)", "Integer part of a division.", 2, 2, &quotient_impl, M,
     false},
    {"ABS", kS, "ABS(number)", "Absolute value of a number.", 1, 1, &unary<f_abs>, M, false},
    {"SIGN", kS, "SIGN(number)", "1 for positive, -1 for negative and 0 for zero.", 1, 1, &unary<f_sign>, M,
     false},
    {"SQRT", kS, "SQRT(number)", "Positive square root.", 1, 1, &unary<f_sqrt>, M, false},
    {"SQRTPI", kS, "SQRTPI(number)", "Square root of the number times pi.", 1, 1, &unary<f_sqrtpi>, M, false},
    {"POWER", kS, "POWER(number, power)", "Raises a number to a power.", 2, 2, &power_impl, M, false},
    {"EXP", kS, "EXP(number)", "e raised to the given power.", 1, 1, &unary<f_exp>, M, false},
    {"LN", kS, "LN(number)", "Natural logarithm.", 1, 1, &unary<f_ln>, M, false},
    {"LOG", kS, "LOG(number, [base])", "Logarithm to the given base (10 by default).", 1, 2, &log_impl, M, false},
    {"LOG10", kS, "LOG10(number)", "Base-10 logarithm.", 1, 1, &unary<f_log10>, M, false},
    {"PI", kS, "PI()", "The constant pi to 15 digits.", 0, 0, &pi_impl, M, false},
    {"RAND", kS, "RAND()", "A random number between 0 and 1, recalculated every time.", 0, 0, &rand_impl, M, true},
    {"RANDBETWEEN", kS, "RANDBETWEEN(bottom, top)", "A random integer between two bounds, inclusive.", 2, 2,
     &randbetween_impl, M, true},
    {"SIN", kS, "SIN(number)", "Sine of an angle in radians.", 1, 1, &unary<f_sin>, M, false},
    {"COS", kS, "COS(number)", "Cosine of an angle in radians.", 1, 1, &unary<f_cos>, M, false},
    {"TAN", kS, "TAN(number)", "Tangent of an angle in radians.", 1, 1, &unary<f_tan>, M, false},
    {"ASIN", kS, "ASIN(number)", "Arcsine in radians.", 1, 1, &unary<f_asin>, M, false},
    {"ACOS", kS, "ACOS(number)", "Arccosine in radians.", 1, 1, &unary<f_acos>, M, false},
    {"ATAN", kS, "ATAN(number)", "Arctangent in radians.", 1, 1, &unary<f_atan>, M, false},
    {"ATAN2", kS, "ATAN2(x_num, y_num)", "Angle of the point (x, y) from the x-axis in radians.", 2, 2,
     &atan2_impl, M, false},
    {"SINH", kS, "SINH(number)", "Hyperbolic sine.", 1, 1, &unary<f_sinh>, M, false},
    {"COSH", kS, "COSH(number)", "Hyperbolic cosine.", 1, 1, &unary<f_cosh>, M, false},
    {"TANH", kS, "TANH(number)", "Hyperbolic tangent.", 1, 1, &tanh_impl, M, false},
    {"ASINH", kS, "ASINH(number)", "Inverse hyperbolic sine.", 1, 1, &unary<f_asinh>, M, false},
    {"ACOSH", kS, "ACOSH(number)", "Inverse hyperbolic cosine.", 1, 1, &unary<f_acosh>, M, false},
    {"ATANH", kS, "ATANH(number)", "Inverse hyperbolic tangent.", 1, 1, &unary<f_atanh>, M, false},
    {"COT", kS, "COT(number)", "Cotangent of an angle in radians.", 1, 1, &unary<f_cot>, M, false},
    {"COTH", kS, "COTH(number)", "Hyperbolic cotangent.", 1, 1, &unary<f_coth>, M, false},
    {"CSC", kS, "CSC(number)", "Cosecant of an angle in radians.", 1, 1, &unary<f_csc>, M, false},
    {"CSCH", kS, "CSCH(number)", "Hyperbolic cosecant.", 1, 1, &unary<f_csch>, M, false},
    {"SEC", kS, "SEC(number)", "Secant of an angle in radians.", 1, 1, &unary<f_sec>, M, false},
    {"SECH", kS, "SECH(number)", "Hyperbolic secant.", 1, 1, &unary<f_sech>, M, false},
    {"ACOT", kS, "ACOT(number)", "Arccotangent in radians (0 to pi).", 1, 1, &unary<f_acot>, M, false},
    {"ACOTH", kS, "ACOTH(number)", "Inverse hyperbolic cotangent.", 1, 1, &unary<f_acoth>, M, false},
    {"DEGREES", kS, "DEGREES(angle)", "Converts radians to degrees.", 1, 1, &unary<f_degrees>, M, false},
    {"RADIANS", kS, "RADIANS(angle)", "Converts degrees to radians.", 1, 1, &unary<f_radians>, M, false},
};

}  // namespace

// The span views the constexpr table itself, so it stays valid for the whole program.
std::span<const FunctionDef> math_basic_rows() { return kRows; }

// Defined outside the unnamed namespace, but it runs the same unary<f_tanh> path as the other
// one-argument rows.
Value tanh_impl(std::span<const Arg> args, FunctionEnv& env) { return unary<f_tanh>(args, env); }

}  // namespace tabryn::functions::fam
