// The statistics routines other parts of the program call directly: the sample variance, the order
// statistics, and the computation behind SUBTOTAL and AGGREGATE.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "tabryn/core/value.h"
#include "tabryn/functions/function_def.h"

namespace tabryn::stats {

// D / (n - 1) with D the two-pass deviation sum; fewer than 2 numbers: #DIV/0!. No square root, no
// finiteness check.
std::expected<double, CellError> sample_variance(std::span<const double> xs);
// The deviation sum: the mean first, then the sum of (x - mean)^2 in list order.
double deviation_sum(std::span<const double> xs);

// The order statistics. Each takes over its list and sorts it (ascending, stable, total order of doubles).
// Empty list: #NUM!.
std::expected<double, CellError> median(std::vector<double> xs);
// p in 0..1, else #NUM!; linear interpolation on h = p (n - 1).
std::expected<double, CellError> percentile_inc(std::vector<double> xs, double p);
// p strictly between 0 and 1 and h = p (n + 1) within 1..n, else #NUM!.
std::expected<double, CellError> percentile_exc(std::vector<double> xs, double p);
// quart truncated; 0..4 (inclusive) or 1..3 (exclusive), else #NUM!.
std::expected<double, CellError> quartile_inc(std::vector<double> xs, double quart);
std::expected<double, CellError> quartile_exc(std::vector<double> xs, double quart);
// k rounded up; 1..n, else #NUM!; the k-th largest or smallest.
std::expected<double, CellError> kth_value(std::vector<double> xs, double k, bool largest);
// The most frequent values (exact equality) in order of first appearance; empty when none repeats.
std::vector<double> mode_list(std::span<const double> xs);
// The first of mode_list, #N/A when it is empty.
std::expected<double, CellError> mode_single(std::span<const double> xs);

// SUBTOTAL and AGGREGATE over the values the evaluator gathered. `function` is 1..19 (101..111 stand for
// 1..11, anything else: #VALUE!). Values: Empty skipped, numbers counted and collected, text and logicals
// only counted (COUNTA), the first error value is the result; arrays are read element by element. For
// 14..19 the k is read like a number argument (absent: #VALUE!).
std::expected<Value, CellError> aggregate_values(uint32_t function, std::span<const Value> values,
                                                 const std::optional<Value>& k);
// aggregate_values without k, as a checked cell value (errors are values).
Value subtotal_value(uint32_t function, std::span<const Value> values);
// aggregate_values with k, as a checked cell value.
Value aggregate_with_k(uint32_t function, std::span<const Value> values, const Value& k);

// Two equal-length lists of the numbers at the positions where arguments i and j both hold numbers (arrays
// row-major, any other value a list of one). Lengths differ: #N/A; an error value met position by
// position, argument i first, is returned; i or j missing: #VALUE!.
struct Pairs {
  std::vector<double> x;  // from argument i
  std::vector<double> y;  // from argument j
};
std::expected<Pairs, CellError> paired_numbers(std::span<const functions::Arg> args, size_t i, size_t j);
// The covariance of the pairs of arguments 0 and 1: over n (population) or n - 1 (sample).
std::expected<double, CellError> covariance(std::span<const functions::Arg> args, bool sample);

// The binomial probability of exactly k successes in n trials, and of at most k (a sum up to 10,000
// trials, the incomplete beta function beyond).
double binom_pmf(double k, double n, double p);
double binom_cdf(double k, double n, double p);
// ln C(a, b) through the log-gamma function.
double ln_choose(double a, double b);
// The probability of exactly k successes in a sample of n from a population of big_n holding big_k.
double hypgeom_pmf(double k, double big_k, double big_n, double n);

}  // namespace tabryn::stats
