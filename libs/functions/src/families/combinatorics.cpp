// Counting and whole-number rows of the math family: factorials, binomial coefficients, permutations, GCD,
// LCM, the multinomial coefficient and the power-series sum. Whole numbers are made by truncation toward
// zero. Binomial coefficients are an exact-as-possible running product, rounded at the end.
#include <cmath>
#include <cstdint>
#include <numeric>

#include "families/common.h"
#include "tabryn/functions/args.h"
#include "tabryn/functions/numeric_kernels.h"

namespace tabryn::math {

// Above this smaller index a binomial coefficient comes from the log-gamma function, not a product.
inline constexpr double kBinomialProductLimit = 10'000'000;
// Products below this are whole numbers spoiled only by rounding: they are rounded back.
inline constexpr double kBinomialRoundBelow = 9e15;
// GCD and LCM operands, and LCM results, stay below 2^53 so that they are exact as doubles.
inline constexpr double kIntegerLimit = 9007199254740992.0;
// 170 is the largest n whose factorial stays a finite double; FACT refuses larger n with #NUM!.
inline constexpr double kFactMax = 170;
inline constexpr double kFactDoubleMax = 300;

// The binomial coefficient of whole n and k, or #NUM!.
std::expected<double, CellError> binomial(double n, double k) {
  // k above n or either index below zero is #NUM! before any work.
  if (k > n || n < 0 || k < 0) return std::unexpected(CellError::Num);
  // Since C(n, k) equals C(n, n - k), the loop runs over the smaller index f.
  const double f = std::min(k, n - k);
  if (f > kBinomialProductLimit) {
    // Beyond the product limit the value comes from log-gamma differences; it is approximate and
    // is not rounded.
    const double v = std::exp(special::ln_gamma(n + 1) - special::ln_gamma(f + 1) - special::ln_gamma(n - f + 1));
    if (!std::isfinite(v)) return std::unexpected(CellError::Num);
    return v;
  }
  double g = 1;
  for (double h = 1; h <= f; h += 1) {
    // Multiplying before dividing by h keeps each step exact in real arithmetic: for n = 5, k = 2,
    // f = 2, g goes 1*4/1 = 4, then 4*5/2 = 10.
    g = (g * ((n - f) + h)) / h;
    if (!std::isfinite(g)) return std::unexpected(CellError::Num);
  }
  // Only values below kBinomialRoundBelow are rounded back to whole numbers; larger ones stay as
  // computed.
  if (g < kBinomialRoundBelow) g = std::round(g);
  return g;
}

// The operands of GCD and LCM: every number truncated, each checked to lie in [0, 2^53) before use.
std::expected<std::vector<uint64_t>, CellError> integer_list(std::span<const functions::Arg> args) {
  auto nums = args::collect_numbers(args);
  if (!nums) return std::unexpected(nums.error());
  std::vector<uint64_t> out;
  out.reserve(nums->size());
  for (double x : *nums) {
    const double t = std::trunc(x);
    // The negated test also rejects NaN; -0.5 truncates to -0 and passes as 0, while -1.2
    // truncates to -1 and fails.
    if (!(t >= 0 && t < kIntegerLimit)) return std::unexpected(CellError::Num);
    out.push_back(static_cast<uint64_t>(t));
  }
  return out;
}

namespace {

using functions::Arg;
using functions::ArgKind;
using functions::Category;
using functions::FunctionDef;
using functions::FunctionEnv;
using functions::kUnboundedArgs;
using functions::fam::err;
using functions::fam::num;

// Euclid's algorithm; gcd(0, v) is v, which lets gcd_impl start from 0.
uint64_t gcd(uint64_t a, uint64_t b) {
  while (b != 0) {
    const uint64_t r = a % b;
    a = b;
    b = r;
  }
  return a;
}

Value fact(std::span<const Arg> args, FunctionEnv&) {
  auto x = args::number_arg(args, 0);
  if (!x) return err(x.error());
  const double n = std::trunc(*x);
  // The number is truncated first, so FACT(5.9) is 120; 0 and 1 give the empty product 1.
  if (!(n >= 0 && n <= kFactMax)) return err(CellError::Num);
  double p = 1;
  for (double k = 2; k <= n; k += 1) p *= k;
  return num(p);
}

Value factdouble(std::span<const Arg> args, FunctionEnv&) {
  auto x = args::number_arg(args, 0);
  if (!x) return err(x.error());
  const double n = std::trunc(*x);
  if (!(n >= -1 && n <= kFactDoubleMax)) return err(CellError::Num);
  double p = 1;
  // For n from -1 to 1 the loop does not run and the result is 1; 7 gives 7*5*3 = 105.
  for (double k = n; k > 1; k -= 2) p *= k;
  return num(p);
}

std::expected<std::pair<double, double>, CellError> two_whole(std::span<const Arg> args) {
  auto a = args::number_arg(args, 0);
  if (!a) return std::unexpected(a.error());
  auto b = args::number_arg(args, 1);
  if (!b) return std::unexpected(b.error());
  return std::pair{std::trunc(*a), std::trunc(*b)};
}

Value combin(std::span<const Arg> args, FunctionEnv&) {
  auto nk = two_whole(args);
  if (!nk) return err(nk.error());
  // two_whole has truncated both arguments; binomial checks their range.
  return num(binomial(nk->first, nk->second));
}

Value combina(std::span<const Arg> args, FunctionEnv&) {
  auto nk = two_whole(args);
  if (!nk) return err(nk.error());
  const auto [n, k] = *nk;
  if (n < 0 || k < 0) return err(CellError::Num);
  // With nothing to choose from, any k > 0 is #NUM!, while k = 0 gives 1 below.
  if (k > 0 && n == 0) return err(CellError::Num);
  if (k == 0) return num(1.0);
  // Combinations with repetition are C(n + k - 1, k): n = 3, k = 2 gives C(4, 2) = 6.
  return num(binomial(std::trunc(n + k - 1), k));
}

Value permut(std::span<const Arg> args, FunctionEnv&) {
  auto nk = two_whole(args);
  if (!nk) return err(nk.error());
  const auto [n, k] = *nk;
  if (n < k || n < 0 || k < 0) return err(CellError::Num);
  double d = 1;
  for (double e = 0; e < k; e += 1) {
    // Builds n*(n-1)*...*(n-k+1) one factor at a time: PERMUT(5, 2) = 5*4 = 20; an overflow to
    // infinity is #NUM!.
    d = (n - e) * d;
    if (!std::isfinite(d)) return err(CellError::Num);
  }
  return num(d);
}

Value permutationa(std::span<const Arg> args, FunctionEnv&) {
  auto nk = two_whole(args);
  if (!nk) return err(nk.error());
  const auto [n, k] = *nk;
  if (n < 0 || k < 0) return err(CellError::Num);
  // Both bases are whole and non-negative, so pow(0, 0) gives 1; an infinite result becomes #NUM!
  // through num.
  return num(std::pow(n, k));
}

Value gcd_impl(std::span<const Arg> args, FunctionEnv&) {
  auto list = integer_list(args);
  if (!list) return err(list.error());
  // Starting from 0 makes the first gcd step return the first operand; an all-zero list gives 0.
  uint64_t g = 0;
  for (uint64_t v : *list) g = gcd(g, v);
  return num(static_cast<double>(g));
}

Value lcm_impl(std::span<const Arg> args, FunctionEnv&) {
  auto list = integer_list(args);
  if (!list) return err(list.error());
  double x = 1;
  for (uint64_t c : *list) {
    // A zero operand makes the LCM 0 at once; integer_list has already checked every operand.
    if (c == 0) return num(0.0);
    // x stays below 2^53, so converting it is exact, and dividing by g before multiplying keeps
    // the product small: LCM(4, 6) takes x = 4, then gcd 2 and x = 6*(4/2) = 12.
    const uint64_t g = gcd(static_cast<uint64_t>(x), c);
    x = static_cast<double>(c) * (x / static_cast<double>(g));
    // Checking after each step keeps x exact and convertible for the next gcd.
    if (x >= kIntegerLimit) return err(CellError::Num);
  }
  return num(x);
}

Value multinomial(std::span<const Arg> args, FunctionEnv&) {
  auto nums = args::collect_numbers(args);
  if (!nums) return err(nums.error());
  double r = 1;
  double s = 0;
  // The coefficient is built as a product of C(running sum, current term): 2 and 3 give C(2,
  // 2)*C(5, 3) = 10 = 5!/(2!3!).
  for (double v : *nums) {
    const double t = std::trunc(v);
    if (t < 0) return err(CellError::Num);
    s += t;
    auto b = binomial(std::trunc(s), t);
    if (!b) return err(b.error());
    r *= *b;
    if (!std::isfinite(r)) return err(CellError::Num);
  }
  return num(r);
}

Value seriessum(std::span<const Arg> args, FunctionEnv&) {
  auto x = args::number_arg(args, 0);
  if (!x) return err(x.error());
  auto n = args::number_arg(args, 1);
  if (!n) return err(n.error());
  auto m = args::number_arg(args, 2);
  if (!m) return err(m.error());
  // Coefficients are read row by row; coefficient i multiplies x raised to n + i*m.
  const args::ArrayView coefficients = args::as_array(args[3].value);
  double sum = 0;
  const size_t count = coefficients.rows * coefficients.cols;
  for (size_t i = 0; i < count; ++i) {
    const Value& a = coefficients.at(i / coefficients.cols, i % coefficients.cols);
    // An error coefficient is returned as is; any other non-number, including Empty, is #VALUE!.
    if (a.is_error()) return a;
    if (!a.is_number()) return err(CellError::Value);
    const double e = static_cast<double>(i) * *m + *n;
    double term;
    // With x = 0, exponent 0 is #NUM!, a negative one would divide by zero (#DIV/0!), and a
    // positive one adds 0.
    if (*x == 0) {
      if (e == 0) return err(CellError::Num);
      if (e < 0) return err(CellError::Div0);
      term = 0;
    } else {
      // A negative base needs a whole exponent; pow would otherwise give NaN.
      if (*x < 0 && e != std::trunc(e)) return err(CellError::Num);
      const double p = std::pow(*x, e);
      if (!std::isfinite(p)) return err(CellError::Num);
      term = p * a.as_number();
    }
    sum += term;
  }
  return num(sum);
}

constexpr ArgKind kS[] = {ArgKind::Scalar};
constexpr ArgKind kW[] = {ArgKind::Whole};
constexpr ArgKind kSeriesKinds[] = {ArgKind::Scalar, ArgKind::Scalar, ArgKind::Scalar, ArgKind::Whole};
constexpr auto M = Category::MathTrig;
constexpr auto S = Category::Statistical;

constexpr FunctionDef kRows[] = {
    {"FACT", kS, "FACT(number)", "Factorial of a number.", 1, 1, &fact, M, false},
    {"FACTDOUBLE", kS, "FACTDOUBLE(number)", "Double factorial of a number.", 1, 1, &factdouble, M, false},
    {"COMBIN", kS, "COMBIN(number, number_chosen)", "Number of combinations without repetition.", 2, 2, &combin, M,
     false},
    {"COMBINA", kS, "COMBINA(number, number_chosen)", "Number of combinations with repetition.", 2, 2, &combina, M,
     false},
    {"PERMUT", kS, "PERMUT(number, number_chosen)", "Number of ordered selections without repetition.", 2, 2,
     &permut, S, false},
    {"PERMUTATIONA", kS, "PERMUTATIONA(number, number_chosen)", "Number of ordered selections with repetition.", 2,
     2, &permutationa, S, false},
    {"GCD", kW, "GCD(number1, [number2], ...)", "Greatest common divisor of integers.", 1, kUnboundedArgs,
     &gcd_impl, M, false},
    {"LCM", kW, "LCM(number1, [number2], ...)", "Least common multiple of integers.", 1, kUnboundedArgs, &lcm_impl,
     M, false},
    {"SERIESSUM", kSeriesKinds, "SERIESSUM(x, n, m, coefficients)", "Sum of a power series.", 4, 4, &seriessum, M,
     false},
    {"MULTINOMIAL", kW, "MULTINOMIAL(number1, [number2], ...)",
     "Ratio of the factorial of a sum to the product of factorials.", 1, kUnboundedArgs, &multinomial, M, false},
};

}  // namespace

}  // namespace tabryn::math

namespace tabryn::functions::fam {

std::span<const FunctionDef> combinatorics_rows() { return math::kRows; }

}  // namespace tabryn::functions::fam
