// Means, counts, extremes, variances and standard deviations, deviation sums, geometric and harmonic means,
// skewness, kurtosis and the z-score. Every spread starts from the two-pass deviation sum.
#include <cmath>
#include <limits>

#include "families/common.h"
#include "tabryn/core/input.h"
#include "tabryn/functions/families/stats.h"

namespace tabryn::stats {

// Two-pass deviation sum: the mean comes first from sum_in_order, then the squares of each value's
// distance from it are added. An empty span gives 0, so each caller chooses its own error for no
// numbers. Example: {1, 2, 3} has mean 2, so d = 1 + 0 + 1 = 2.
double deviation_sum(std::span<const double> xs) {
  if (xs.empty()) return 0;
  const double m = functions::fam::sum_in_order(xs) / static_cast<double>(xs.size());
  double d = 0;
  for (double x : xs) d += (x - m) * (x - m);
  return d;
}

std::expected<double, CellError> sample_variance(std::span<const double> xs) {
  // With fewer than two numbers the divisor n - 1 would be zero, so Div0 is returned instead. For
  // {1, 2, 3} the result is 2 / 2 = 1.
  if (xs.size() < 2) return std::unexpected(CellError::Div0);
  return deviation_sum(xs) / static_cast<double>(xs.size() - 1);
}

}  // namespace tabryn::stats

namespace tabryn::functions::fam {

namespace {

using Reader = std::expected<std::vector<double>, CellError> (*)(std::span<const Arg>);

// The two readers are template arguments, so each table row below gets its own instantiation
// without a runtime branch on the reader.
constexpr Reader kPlain = &args::collect_numbers;
constexpr Reader kA = &args::collect_numbers_a;

template <Reader R>
Value average_impl(std::span<const Arg> args, FunctionEnv&) {
  // A reader error, such as an error value among the arguments, is returned unchanged before any
  // arithmetic.
  auto xs = R(args);
  if (!xs) return err(xs.error());
  // No numbers would mean 0 / 0, so Div0 is returned instead of NaN.
  if (xs->empty()) return err(CellError::Div0);
  return num(sum_in_order(*xs) / static_cast<double>(xs->size()));
}

// Variances (root false) and standard deviations; `sample` divides by n - 1 and needs two numbers.
template <Reader R, bool Sample, bool Root>
Value spread_impl(std::span<const Arg> args, FunctionEnv&) {
  auto xs = R(args);
  if (!xs) return err(xs.error());
  const size_t n = xs->size();
  // Sample forms divide by n - 1 and need two numbers; population forms divide by n and need one.
  if (n < (Sample ? 2u : 1u)) return err(CellError::Div0);
  // Example {2, 4, 4, 4, 5, 5, 7, 9}: mean 5, deviation sum 32, so the population variance is 32 /
  // 8 = 4 (deviation 2) and the sample variance is 32 / 7.
  const double v = stats::deviation_sum(*xs) / static_cast<double>(Sample ? n - 1 : n);
  return num(Root ? std::sqrt(v) : v);
}

template <Reader R, bool Max>
Value extreme_impl(std::span<const Arg> args, FunctionEnv&) {
  auto xs = R(args);
  if (!xs) return err(xs.error());
  // No numbers gives 0, not an infinity.
  if (xs->empty()) return num(0.0);
  // Starting from the opposite infinity lets the first number replace it, so the loop needs no
  // special first element.
  double best = Max ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  for (double x : *xs) {
    if (Max ? x > best : x < best) best = x;
  }
  return num(best);
}

Value devsq_impl(std::span<const Arg> args, FunctionEnv&) {
  auto xs = args::collect_numbers(args);
  if (!xs) return err(xs.error());
  // deviation_sum would return 0 on an empty list, so the Num error for no numbers is decided
  // here.
  if (xs->empty()) return err(CellError::Num);
  return num(stats::deviation_sum(*xs));
}

Value avedev_impl(std::span<const Arg> args, FunctionEnv&) {
  auto xs = args::collect_numbers(args);
  if (!xs) return err(xs.error());
  if (xs->empty()) return err(CellError::Num);
  const double n = static_cast<double>(xs->size());
  // Mean absolute deviation. Example {1, 2, 3, 6}: mean 3, distances 2 + 1 + 0 + 3 = 6, result 6 /
  // 4 = 1.5.
  const double m = sum_in_order(*xs) / n;
  double s = 0;
  for (double x : *xs) s += std::fabs(x - m);
  return num(s / n);
}

// The numbers of GEOMEAN and HARMEAN: at least one, all positive.
std::expected<std::vector<double>, CellError> positive_numbers(std::span<const Arg> args) {
  auto xs = args::collect_numbers(args);
  // Reader errors pass through unchanged; the checks below add Num for an empty list or any value
  // that is zero or negative.
  if (!xs) return xs;
  if (xs->empty()) return std::unexpected(CellError::Num);
  for (double x : *xs) {
    // A single non-positive value rejects the whole list, which keeps log(x) and 1 / x defined in
    // both callers.
    if (x <= 0) return std::unexpected(CellError::Num);
  }
  return xs;
}

Value geomean_impl(std::span<const Arg> args, FunctionEnv&) {
  auto xs = positive_numbers(args);
  if (!xs) return err(xs.error());
  double s = 0;
  // Summing logarithms and taking exp of their mean avoids overflow of a direct product. Example
  // {2, 8}: (ln 2 + ln 8) / 2 = ln 4, so the result is 4.
  for (double x : *xs) s += std::log(x);
  return num(std::exp(s / static_cast<double>(xs->size())));
}

Value harmean_impl(std::span<const Arg> args, FunctionEnv&) {
  auto xs = positive_numbers(args);
  if (!xs) return err(xs.error());
  double s = 0;
  for (double x : *xs) s += 1 / x;
  // Count divided by the sum of reciprocals. Example {1, 2, 4}: 1 + 0.5 + 0.25 = 1.75, so 3 / 1.75
  // ≈ 1.714.
  return num(static_cast<double>(xs->size()) / s);
}

Value kurt_impl(std::span<const Arg> args, FunctionEnv&) {
  auto xs = args::collect_numbers(args);
  if (!xs) return err(xs.error());
  const double n = static_cast<double>(xs->size());
  // The formula divides by (n - 3), so fewer than four numbers gives Div0.
  if (xs->size() < 4) return err(CellError::Div0);
  const double m = sum_in_order(*xs) / n;
  const double s2 = stats::deviation_sum(*xs) / (n - 1);
  // Equal values give zero spread, and the z-scores below would divide by zero.
  if (s2 == 0) return err(CellError::Div0);
  const double s = std::sqrt(s2);
  double q = 0;
  for (double x : *xs) {
    const double z = (x - m) / s;
    q += (z * z) * (z * z);
  }
  // Sample excess kurtosis from the fourth powers of z-scores taken with the sample deviation.
  // Example {1, 2, 3, 4}: s² = 5/3, q = 2 × (1.8225 + 0.0225) = 3.69, 3.69 × 20 / 6 = 12.3, minus
  // 3 × 9 / 2 = 13.5, giving -1.2.
  return num(q * n * (n + 1) / ((n - 1) * (n - 2) * (n - 3)) - 3 * (n - 1) * (n - 1) / ((n - 2) * (n - 3)));
}

Value skew_impl(std::span<const Arg> args, FunctionEnv&) {
  auto xs = args::collect_numbers(args);
  if (!xs) return err(xs.error());
  const double n = static_cast<double>(xs->size());
  // The factor n / ((n - 2)(n - 1)) needs at least three numbers.
  if (xs->size() < 3) return err(CellError::Div0);
  const double m = sum_in_order(*xs) / n;
  const double s2 = stats::deviation_sum(*xs) / (n - 1);
  if (s2 == 0) return err(CellError::Div0);
  const double s = std::sqrt(s2);
  double c = 0;
  for (double x : *xs) {
    const double z = (x - m) / s;
    c += z * z * z;
  }
  // Example {1, 2, 6}: mean 3, s² = 14 / 2 = 7, the sum of cubed z-scores is 18 / 7^1.5 ≈ 0.972,
  // times 3 / 2 ≈ 1.458.
  return num(n / ((n - 2) * (n - 1)) * c);
}

Value skew_p_impl(std::span<const Arg> args, FunctionEnv&) {
  auto xs = args::collect_numbers(args);
  if (!xs) return err(xs.error());
  if (xs->empty()) return err(CellError::Div0);
  const double n = static_cast<double>(xs->size());
  const double m = sum_in_order(*xs) / n;
  // The population deviation divides by n, so one number passes the empty check but then has zero
  // spread and gets Div0.
  const double v = stats::deviation_sum(*xs) / n;
  if (v == 0) return err(CellError::Div0);
  const double s = std::sqrt(v);
  double c = 0;
  for (double x : *xs) {
    const double z = (x - m) / s;
    c += z * z * z;
  }
  return num(c / n);
}

Value standardize_impl(std::span<const Arg> args, FunctionEnv&) {
  // The three arguments are read in order and the first error met is returned.
  auto x = args::number_arg(args, 0);
  if (!x) return err(x.error());
  auto mean = args::number_arg(args, 1);
  if (!mean) return err(mean.error());
  auto sd = args::number_arg(args, 2);
  if (!sd) return err(sd.error());
  // A zero or negative deviation gives Num. Example x = 5, mean = 3, sd = 2 gives 1.
  if (*sd <= 0) return err(CellError::Num);
  return num((*x - *mean) / *sd);
}

size_t count_numbers_in(const Value& v) {
  size_t c = 0;
  // Only number elements count; text, logicals, empties and errors inside an array add nothing.
  for (const Value& e : v.as_array().data) c += e.is_number() ? 1 : 0;
  return c;
}

Value count_impl(std::span<const Arg> args, FunctionEnv&) {
  double count = 0;
  for (const Arg& a : args) {
    const Value& v = a.value;
    // Numbers count however they were given; an array adds its number elements.
    if (v.is_number()) {
      count += 1;
    } else if (v.is_array()) {
      count += static_cast<double>(count_numbers_in(v));
    } else if (!a.from_ref) {
      if (v.is_bool()) {
        count += 1;
      } else if (v.is_text() && core::parse_number(v.as_text())) {
        count += 1;
      }
    }
  }
  return num(count);
}

Value counta_impl(std::span<const Arg> args, FunctionEnv&) {
  double count = 0;
  for (const Arg& a : args) {
    const Value& v = a.value;
    if (v.is_empty()) {
      // An empty cell from a reference is not counted, but an empty argument typed directly is.
      count += a.from_ref ? 0 : 1;
    } else if (v.is_array()) {
      // Array elements count unless empty, so zero-length text still counts here even though
      // blank() treats it as blank.
      for (const Value& e : v.as_array().data) count += e.is_empty() ? 0 : 1;
    } else {
      // Every other scalar counts, including text, logicals and error values.
      count += 1;
    }
  }
  return num(count);
}

// Empty cells and zero-length text both count as blank.
bool blank(const Value& v) { return v.is_empty() || (v.is_text() && v.as_text().empty()); }

Value countblank_impl(std::span<const Arg> args, FunctionEnv&) {
  // Only args[0] is read; the row below fixes the argument count at exactly one. A single scalar
  // counts as 0 or 1.
  const Value& v = args[0].value;
  if (!v.is_array()) return num(blank(v) ? 1.0 : 0.0);
  double count = 0;
  for (const Value& e : v.as_array().data) count += blank(e) ? 1 : 0;
  return num(count);
}

constexpr ArgKind kW[] = {ArgKind::Whole};
constexpr ArgKind kS[] = {ArgKind::Scalar};
constexpr auto S = Category::Statistical;
constexpr auto C = Category::Compatibility;

// Each row gives the name, argument kinds, signature, description, minimum and maximum argument
// counts, implementation, category, a flag and optional extra flags. Rows such as STDEV and
// STDEV.S share one implementation and differ only in category. MIN's row allows zero arguments.
constexpr FunctionDef kRows[] = {
    {"AVERAGE", kW, "AVERAGE(number1, [number2], ...)", "Arithmetic mean of the numbers.", 1, kUnboundedArgs,
     &average_impl<kPlain>, S, false, kFlagStreamable},
    {"AVERAGEA", kW, "AVERAGEA(value1, [value2], ...)", "Mean counting text as 0 and logical values as 1 or 0.", 1,
     kUnboundedArgs, &average_impl<kA>, S, false},
    {"STDEV", kW, "STDEV(number1, [number2], ...)", "Sample standard deviation.", 1, kUnboundedArgs,
     &spread_impl<kPlain, true, true>, C, false},
    {"STDEV.S", kW, "STDEV.S(number1, [number2], ...)", "Sample standard deviation.", 1, kUnboundedArgs,
     &spread_impl<kPlain, true, true>, S, false},
    {"STDEV.P", kW, "STDEV.P(number1, [number2], ...)", "Population standard deviation.", 1, kUnboundedArgs,
     &spread_impl<kPlain, false, true>, S, false},
    {"STDEVP", kW, "STDEVP(number1, [number2], ...)", "Population standard deviation.", 1, kUnboundedArgs,
     &spread_impl<kPlain, false, true>, C, false},
    {"STDEVA", kW, "STDEVA(value1, [value2], ...)", "Sample standard deviation counting text as 0 and logicals as 1/0.",
     1, kUnboundedArgs, &spread_impl<kA, true, true>, S, false},
    {"STDEVPA", kW, "STDEVPA(value1, [value2], ...)",
     "Population standard deviation counting text as 0 and logicals as 1/0.", 1, kUnboundedArgs,
     &spread_impl<kA, false, true>, S, false},
    {"VAR", kW, "VAR(number1, [number2], ...)", "Sample variance.", 1, kUnboundedArgs,
     &spread_impl<kPlain, true, false>, C, false},
    {"VAR.S", kW, "VAR.S(number1, [number2], ...)", "Sample variance.", 1, kUnboundedArgs,
     &spread_impl<kPlain, true, false>, S, false},
    {"VAR.P", kW, "VAR.P(number1, [number2], ...)", "Population variance.", 1, kUnboundedArgs,
     &spread_impl<kPlain, false, false>, S, false},
    {"VARP", kW, "VARP(number1, [number2], ...)", "Population variance.", 1, kUnboundedArgs,
     &spread_impl<kPlain, false, false>, C, false},
    {"VARA", kW, "VARA(value1, [value2], ...)", "Sample variance counting text as 0 and logicals as 1/0.", 1,
     kUnboundedArgs, &spread_impl<kA, true, false>, S, false},
    {"VARPA", kW, "VARPA(value1, [value2], ...)", "Population variance counting text as 0 and logicals as 1/0.", 1,
     kUnboundedArgs, &spread_impl<kA, false, false>, S, false},
    {"MIN", kW, "MIN(number1, [number2], ...)", "Smallest number (0 when there are none).", 0, kUnboundedArgs,
     &extreme_impl<kPlain, false>, S, false},
    {"MINA", kW, "MINA(value1, [value2], ...)", "Smallest value counting text as 0 and logicals as 1/0.", 1,
     kUnboundedArgs, &extreme_impl<kA, false>, S, false},
    {"MAX", kW, "MAX(number1, [number2], ...)", "Largest number (0 when there are none).", 1, kUnboundedArgs,
     &extreme_impl<kPlain, true>, S, false},
    {"MAXA", kW, "MAXA(value1, [value2], ...)", "Largest value counting text as 0 and logicals as 1/0.", 1,
     kUnboundedArgs, &extreme_impl<kA, true>, S, false},
    {"COUNT", kW, "COUNT(value1, [value2], ...)", "Counts the numbers.", 1, kUnboundedArgs, &count_impl, S,
     false, kFlagStreamable},
    {"COUNTA", kW, "COUNTA(value1, [value2], ...)", "Counts the non-empty values.", 1, kUnboundedArgs, &counta_impl,
     S, false},
    {"COUNTBLANK", kW, "COUNTBLANK(range)", "Counts empty cells and empty text in a range.", 1, 1, &countblank_impl,
     S, false, kFlagStreamable},
    {"DEVSQ", kW, "DEVSQ(number1, [number2], ...)", "Sum of squared deviations from the mean.", 1, kUnboundedArgs,
     &devsq_impl, S, false},
    {"AVEDEV", kW, "AVEDEV(number1, [number2], ...)", "Average absolute deviation from the mean.", 1,
     kUnboundedArgs, &avedev_impl, S, false},
    {"GEOMEAN", kW, "GEOMEAN(number1, [number2], ...)", "Geometric mean of positive numbers.", 1, kUnboundedArgs,
     &geomean_impl, S, false},
    {"HARMEAN", kW, "HARMEAN(number1, [number2], ...)", "Harmonic mean of positive numbers.", 1, kUnboundedArgs,
     &harmean_impl, S, false},
    {"KURT", kW, "KURT(number1, [number2], ...)", "Excess kurtosis of a sample.", 1, kUnboundedArgs, &kurt_impl, S,
     false},
    {"SKEW", kW, "SKEW(number1, [number2], ...)", "Sample skewness.", 1, kUnboundedArgs, &skew_impl, S, false},
    {"SKEW.P", kW, "SKEW.P(number1, [number2], ...)", "Population skewness.", 1, kUnboundedArgs, &skew_p_impl, S,
     false},
    {"STANDARDIZE", kS, "STANDARDIZE(x, mean, standard_dev)", "Z-score of a value.", 3, 3, &standardize_impl, S,
     false},
};

}  // namespace

// Returns a span over the static table, so it stays valid for the life of the program.
std::span<const FunctionDef> stats_descriptive_rows() { return kRows; }

}  // namespace tabryn::functions::fam
