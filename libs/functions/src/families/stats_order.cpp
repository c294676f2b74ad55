// Order statistics: median, modes, k-th values, ranks, percentiles, quartiles, percent ranks, the trimmed
// mean and the frequency table. Routines sort their own copy ascending and stably by the total order of
// doubles.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "families/common.h"
#include "tabryn/core/cast.h"
#include "tabryn/functions/families/stats.h"

namespace tabryn::stats {

namespace {

// A key whose integer order is the IEEE total order of the double.
int64_t total_order_key(double x) noexcept {
  // memcpy copies the bit pattern without undefined behaviour. A negative double has its sign bit
  // set, so bits < 0; XOR with INT64_MAX flips the other 63 bits so that larger magnitudes give
  // smaller keys. Thus -0.0 (key -1) sorts before +0.0 (key 0), and NaNs sort by sign beyond the
  // infinities.
  int64_t bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  return bits < 0 ? bits ^ INT64_MAX : bits;
}

void sort_total(std::vector<double>& xs) {
  // Integer keys give NaN a fixed place, where comparing raw doubles would break strict weak
  // ordering; stability keeps equal keys in input order.
  std::stable_sort(xs.begin(), xs.end(),
                   [](double a, double b) { return total_order_key(a) < total_order_key(b); });
}

// Interpolated value at 0-based position h of a sorted list.
double interpolate(const std::vector<double>& v, double h) {
  // Requires a non-empty v and 0 <= h <= size - 1. Example v = {10, 20, 30, 40}, h = 1.5: i = 1, f
  // = 0.5, result 20 + 0.5 × 10 = 25. At the last index, or with no fraction, v[i] is returned.
  const double fi = std::floor(h);
  const size_t i = static_cast<size_t>(fi);
  const double f = h - fi;
  if (f > 0 && i + 1 < v.size()) return v[i] + f * (v[i + 1] - v[i]);
  return v[i];
}

}  // namespace

std::expected<double, CellError> median(std::vector<double> xs) {
  if (xs.empty()) return std::unexpected(CellError::Num);
  // A single number is returned without sorting.
  if (xs.size() == 1) return xs[0];
  sort_total(xs);
  const size_t n = xs.size();
  if (n % 2 == 1) return xs[n / 2];
  // Even count: mean of the two middle values. Example {3, 1, 2, 4} sorts to 1, 2, 3, 4, giving (3
  // + 2) / 2 = 2.5.
  return (xs[n / 2] + xs[n / 2 - 1]) * 0.5;
}

std::expected<double, CellError> percentile_inc(std::vector<double> xs, double p) {
  // The negated range test also rejects NaN.
  if (xs.empty() || !(p >= 0 && p <= 1)) return std::unexpected(CellError::Num);
  sort_total(xs);
  // Position p × (n - 1) runs from the first element at p = 0 to the last at p = 1. Example {1, 2,
  // 3, 4}, p = 0.25: h = 0.75, result 1.75.
  return interpolate(xs, p * static_cast<double>(xs.size() - 1));
}

std::expected<double, CellError> percentile_exc(std::vector<double> xs, double p) {
  if (!(p > 0 && p < 1) || xs.empty()) return std::unexpected(CellError::Num);
  const double h = p * static_cast<double>(xs.size() + 1);
  // Position p × (n + 1) must land in [1, n], so it is checked before sorting. Example n = 4: p =
  // 0.25 gives h = 1.25 and a result of 1.25; p = 0.1 gives h = 0.5, which is Num.
  if (h < 1 || h > static_cast<double>(xs.size())) return std::unexpected(CellError::Num);
  sort_total(xs);
  return interpolate(xs, h - 1);
}

std::expected<double, CellError> quartile_inc(std::vector<double> xs, double quart) {
  // The quart is truncated, so 1.9 acts as 1; NaN stays NaN and fails the range test.
  const double q = std::trunc(quart);
  if (!(q >= 0 && q <= 4)) return std::unexpected(CellError::Num);
  return percentile_inc(std::move(xs), q * 0.25);
}

std::expected<double, CellError> quartile_exc(std::vector<double> xs, double quart) {
  const double q = std::trunc(quart);
  // Only quartiles 1 to 3 are accepted, since p = 0 and p = 1 fall outside the open interval
  // percentile_exc requires.
  if (!(q >= 1 && q <= 3)) return std::unexpected(CellError::Num);
  return percentile_exc(std::move(xs), q * 0.25);
}

std::expected<double, CellError> kth_value(std::vector<double> xs, double k, bool largest) {
  // k is rounded up, so 1.2 acts as 2. An empty list always fails because kc > 0.
  const double kc = std::ceil(k);
  if (std::isnan(kc) || kc < 1 || kc > static_cast<double>(xs.size())) return std::unexpected(CellError::Num);
  sort_total(xs);
  const size_t ki = static_cast<size_t>(kc);
  // Example {5, 1, 3}: k = 1 largest gives 5; k = 2 smallest gives 3.
  return largest ? xs[xs.size() - ki] : xs[ki - 1];
}

std::vector<double> mode_list(std::span<const double> xs) {
  // Counts are kept in first-appearance order by a linear search, which is quadratic in the number
  // of distinct values.
  std::vector<std::pair<double, size_t>> counts;
  for (double x : xs) {
    // Matching uses ==, so -0.0 and +0.0 share one entry holding the first one seen, and a NaN
    // never matches, so it always keeps a count of 1.
    auto it = std::find_if(counts.begin(), counts.end(), [x](const auto& p) { return p.first == x; });
    if (it != counts.end()) {
      ++it->second;
    } else {
      counts.emplace_back(x, 1);
    }
  }
  size_t best = 0;
  for (const auto& p : counts) best = std::max(best, p.second);
  std::vector<double> out;
  // If no value repeats there is no mode, and the list is empty.
  if (best < 2) return out;
  for (const auto& p : counts) {
    // Ties keep first-appearance order. Example {1, 2, 2, 3, 3} gives {2, 3}.
    if (p.second == best) out.push_back(p.first);
  }
  return out;
}

std::expected<double, CellError> mode_single(std::span<const double> xs) {
  const std::vector<double> modes = mode_list(xs);
  // No repeated value gives NA; otherwise the earliest of the tied modes is returned.
  if (modes.empty()) return std::unexpected(CellError::NA);
  return modes.front();
}

}  // namespace tabryn::stats

namespace tabryn::functions::fam {

namespace {

Value median_impl(std::span<const Arg> args, FunctionEnv&) {
  auto xs = args::collect_numbers(args);
  if (!xs) return err(xs.error());
  return num(stats::median(std::move(*xs)));
}

// The numbers of the mode functions: text and logicals skipped even when typed, an Empty argument refused
// (an empty referenced cell is skipped).
std::expected<std::vector<double>, CellError> collect_mode_numbers(std::span<const Arg> args) {
  // Scans arguments in order and returns the first error value met, whether given directly or
  // inside an array.
  std::vector<double> out;
  for (const Arg& a : args) {
    const Value& v = a.value;
    switch (v.kind()) {
      case ValueKind::Number: out.push_back(v.as_number()); break;
      case ValueKind::Error: return std::unexpected(v.as_error());
      case ValueKind::Empty:
        // An empty cell of a reference is passed over like an empty element; an empty argument is refused.
        if (!a.from_ref) return std::unexpected(CellError::Value);
        break;
      case ValueKind::Text:
      case ValueKind::Bool: break;
      case ValueKind::Array:
        // Inside an array only numbers are kept; text, logicals and empty elements are skipped
        // silently.
        for (const Value& e : v.as_array().data) {
          if (e.is_number()) {
            out.push_back(e.as_number());
          } else if (e.is_error()) {
            return std::unexpected(e.as_error());
          }
        }
        break;
    }
  }
  return out;
}

Value mode_sngl_impl(std::span<const Arg> args, FunctionEnv&) {
  auto xs = collect_mode_numbers(args);
  if (!xs) return err(xs.error());
  return num(stats::mode_single(*xs));
}

Value mode_mult_impl(std::span<const Arg> args, FunctionEnv&) {
  auto xs = collect_mode_numbers(args);
  if (!xs) return err(xs.error());
  const std::vector<double> modes = stats::mode_list(*xs);
  if (modes.empty()) return err(CellError::NA);
  // The modes form a vertical array with one column; an error from building it is returned as the
  // cell result.
  auto array = make_array(modes.size(), 1, numbers_to_values(modes));
  return array ? *array : err(array.error());
}

template <bool Largest>
Value kth_impl(std::span<const Arg> args, FunctionEnv&) {
  // args[0] is the data set and args[1] the k.
  auto xs = args::value_numbers(args[0]);
  if (!xs) return err(xs.error());
  auto k = args::number_arg(args, 1);
  if (!k) return err(k.error());
  return num(stats::kth_value(std::move(*xs), *k, Largest));
}

using ListRoutine = std::expected<double, CellError> (*)(std::vector<double>, double);

// The routine takes the vector by value, so it can sort its own copy.
template <ListRoutine R>
Value list_and_number_impl(std::span<const Arg> args, FunctionEnv&) {
  auto xs = args::value_numbers(args[0]);
  if (!xs) return err(xs.error());
  auto p = args::number_arg(args, 1);
  if (!p) return err(p.error());
  return num(R(std::move(*xs), *p));
}

template <bool Average>
Value rank_impl(std::span<const Arg> args, FunctionEnv&) {
  auto number = args::number_arg(args, 0);
  if (!number) return err(number.error());
  auto xs = args::value_numbers(args[1]);
  if (!xs) return err(xs.error());
  auto order = args::number_arg_or(args, 2, 0);
  if (!order) return err(order.error());
  // One pass counts values equal to the number and values ranked ahead of it. An order of 0 (the
  // default) ranks descending; any other value ranks ascending.
  double ties = 0;
  double before = 0;
  for (double x : *xs) {
    if (x == *number) ties += 1;
    if (*order == 0 ? x > *number : x < *number) before += 1;
  }
  // A number absent from the list gives NA.
  if (ties == 0) return err(CellError::NA);
  // Example list {7, 3, 3, 1}, number 3, descending: before = 1 and ties = 2, so RANK.EQ gives 2
  // and RANK.AVG gives 2 + 0.5 = 2.5.
  return num(Average ? before + 1 + (ties - 1) * 0.5 : before + 1);
}

double rank_fraction(const std::vector<double>& sorted, double v, bool exclusive) {
  const double n = static_cast<double>(sorted.size());
  // lower_bound on the sorted list gives c, the count of values strictly less than v.
  const double c = static_cast<double>(std::lower_bound(sorted.begin(), sorted.end(), v) - sorted.begin());
  if (exclusive) return (c + 1) / (n + 1);
  // Example sorted {1, 2, 3, 4} with v = 3: c = 2, inclusive 2 / 3, exclusive 3 / 5. A one-element
  // list gives 1 in the inclusive form, avoiding 0 / 0.
  return sorted.size() <= 1 ? 1.0 : c / (n - 1);
}

template <bool Exclusive>
Value percentrank_impl(std::span<const Arg> args, FunctionEnv&) {
  auto xs = args::value_numbers(args[0]);
  if (!xs) return err(xs.error());
  std::vector<double>& v = *xs;
  // This sort uses plain <, unlike the total-order sort in the stats routines.
  std::stable_sort(v.begin(), v.end());
  auto x = args::number_arg(args, 1);
  if (!x) return err(x.error());
  auto significance = args::number_arg_or(args, 2, 3);
  if (!significance) return err(significance.error());
  // The significance defaults to 3 digits, is truncated, and must be at least 1.
  const double g = std::trunc(*significance);
  if (!(g >= 1) || v.empty()) return err(CellError::Num);
  // A value outside [min, max] gives NA; this also ensures that both neighbours exist in the
  // interpolation below.
  if (*x < v.front() || *x > v.back()) return err(CellError::NA);
  double h = 0;
  if (std::binary_search(v.begin(), v.end(), *x)) {
    h = rank_fraction(v, *x, Exclusive);
  } else {
    // For a value not in the list, the rank is interpolated linearly between the neighbours below
    // and above. Example {1, 2, 3, 4}, x = 2.5, inclusive: 1/3 and 2/3 give 0.5.
    const auto above = std::upper_bound(v.begin(), v.end(), *x);
    const double b = *above;
    const double a = *(above - 1);
    const double ra = rank_fraction(v, a, Exclusive);
    const double rb = rank_fraction(v, b, Exclusive);
    h = ra + (rb - ra) * (*x - a) / (b - a);
  }
  const double p = std::pow(10.0, core::sat_cast<int32_t>(g));
  // This truncates h to g digits rather than rounding. The 1e-9 nudge keeps a product that falls
  // just below a whole number from losing a digit. Example h = 2/3, g = 3: 666.67 becomes 666, so
  // the result is 0.666.
  return num(std::floor(h * p + 1e-9) / p);
}

Value trimmean_impl(std::span<const Arg> args, FunctionEnv&) {
  auto xs = args::value_numbers(args[0]);
  if (!xs) return err(xs.error());
  auto percent = args::number_arg(args, 1);
  if (!percent) return err(percent.error());
  if (!(*percent >= 0 && *percent < 1) || xs->empty()) return err(CellError::Num);
  std::vector<double>& v = *xs;
  const size_t n = v.size();
  // Points trimmed from each end: floor(percent × n / 2). Example n = 10, percent = 0.2: t = 1, so
  // the mean covers the middle 8 values; percent = 0.1 gives t = 0 and a plain mean.
  const size_t t = static_cast<size_t>(std::floor(*percent * static_cast<double>(n) * 0.5));
  if (2 * t >= n) return err(CellError::Div0);
  std::stable_sort(v.begin(), v.end());
  double s = 0;
  for (size_t i = t; i < n - t; ++i) s += v[i];
  return num(s / static_cast<double>(n - 2 * t));
}

Value frequency_impl(std::span<const Arg> args, FunctionEnv&) {
  auto data = args::value_numbers(args[0]);
  if (!data) return err(data.error());
  auto bins = args::value_numbers(args[1]);
  if (!bins) return err(bins.error());
  const size_t m = bins->size();
  // With no bins, everything falls into the overflow slot, so the result is a single cell holding
  // the data count.
  if (m == 0) return Value::from_array(*Array::from_vec(1, 1, {Value::number(static_cast<double>(data->size()))}));
  std::vector<size_t> order(m);
  for (size_t i = 0; i < m; ++i) order[i] = i;
  // Bin indices are sorted by bin value, so counts can be placed back at each bin's original
  // position; stability lets the earlier of two equal bins take the count.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return (*bins)[a] < (*bins)[b]; });
  std::vector<double> sorted(m);
  for (size_t i = 0; i < m; ++i) sorted[i] = (*bins)[order[i]];
  std::vector<double> counts(m + 1, 0.0);
  for (double u : *data) {
    const size_t at = static_cast<size_t>(std::lower_bound(sorted.begin(), sorted.end(), u) - sorted.begin());
    // Each value goes to the first bin >= it, so a bin counts values above the next smaller bin
    // and up to itself; values above every bin go to the extra last slot. Example data {1, 2, 3,
    // 4, 5}, bins {4, 2}: the result is {2, 2, 1}.
    counts[at < m ? order[at] : m] += 1;
  }
  auto array = make_array(m + 1, 1, numbers_to_values(counts));
  return array ? *array : err(array.error());
}

// Kind lists per argument position: Whole passes a range or array as it is, Scalar a single value.
constexpr ArgKind kW[] = {ArgKind::Whole};
constexpr ArgKind kWS[] = {ArgKind::Whole, ArgKind::Scalar};
constexpr ArgKind kSWS[] = {ArgKind::Scalar, ArgKind::Whole, ArgKind::Scalar};
constexpr ArgKind kWSS[] = {ArgKind::Whole, ArgKind::Scalar, ArgKind::Scalar};
constexpr auto S = Category::Statistical;
constexpr auto C = Category::Compatibility;

// Pairs such as RANK and RANK.EQ share an implementation and differ only in category.
constexpr FunctionDef kRows[] = {
    {"MEDIAN", kW, "MEDIAN(number1, [number2], ...)", "Middle value of the numbers.", 1, kUnboundedArgs,
     &median_impl, S, false},
    {"MODE", kW, "MODE(number1, [number2], ...)", "Most frequently occurring number.", 1, kUnboundedArgs,
     &mode_sngl_impl, C, false},
    {"MODE.SNGL", kW, "MODE.SNGL(number1, [number2], ...)", "Most frequently occurring number.", 1, kUnboundedArgs,
     &mode_sngl_impl, S, false},
    {"MODE.MULT", kW, "MODE.MULT(number1, [number2], ...)", "Vertical array of all the most frequent numbers.", 1,
     kUnboundedArgs, &mode_mult_impl, S, false},
    {"LARGE", kWS, "LARGE(array, k)", "The k-th largest number in a data set.", 2, 2, &kth_impl<true>, S, false},
    {"SMALL", kWS, "SMALL(array, k)", "The k-th smallest number in a data set.", 2, 2, &kth_impl<false>, S, false},
    {"RANK", kSWS, "RANK(number, ref, [order])", "Rank of a number within a list.", 2, 3, &rank_impl<false>, C,
     false},
    {"RANK.EQ", kSWS, "RANK.EQ(number, ref, [order])", "Rank of a number within a list; ties share the top rank.", 2,
     3, &rank_impl<false>, S, false},
    {"RANK.AVG", kSWS, "RANK.AVG(number, ref, [order])", "Rank of a number within a list; ties get the average rank.",
     2, 3, &rank_impl<true>, S, false},
    {"PERCENTILE", kWS, "PERCENTILE(array, k)", "k-th percentile, k from 0 to 1 inclusive.", 2, 2,
     &list_and_number_impl<&stats::percentile_inc>, C, false},
    {"PERCENTILE.INC", kWS, "PERCENTILE.INC(array, k)", "k-th percentile, k from 0 to 1 inclusive.", 2, 2,
     &list_and_number_impl<&stats::percentile_inc>, S, false},
    {"PERCENTILE.EXC", kWS, "PERCENTILE.EXC(array, k)", "k-th percentile, k strictly between 0 and 1.", 2, 2,
     &list_and_number_impl<&stats::percentile_exc>, S, false},
    {"QUARTILE", kWS, "QUARTILE(array, quart)", "Quartile (0\u20134) of a data set.", 2, 2,
     &list_and_number_impl<&stats::quartile_inc>, C, false},
    {"QUARTILE.INC", kWS, "QUARTILE.INC(array, quart)", "Quartile (0\u20134) of a data set, inclusive method.", 2, 2,
     &list_and_number_impl<&stats::quartile_inc>, S, false},
    {"QUARTILE.EXC", kWS, "QUARTILE.EXC(array, quart)", "Quartile (1\u20133) of a data set, exclusive method.", 2, 2,
     &list_and_number_impl<&stats::quartile_exc>, S, false},
    {"PERCENTRANK", kWSS, "PERCENTRANK(array, x, [significance])",
     "Relative standing of a value as a fraction of the data set.", 2, 3, &percentrank_impl<false>, C, false},
    {"PERCENTRANK.INC", kWSS, "PERCENTRANK.INC(array, x, [significance])",
     "Relative standing of a value from 0 to 1 inclusive.", 2, 3, &percentrank_impl<false>, S, false},
    {"PERCENTRANK.EXC", kWSS, "PERCENTRANK.EXC(array, x, [significance])",
     "Relative standing of a value strictly between 0 and 1.", 2, 3, &percentrank_impl<true>, S, false},
    {"TRIMMEAN", kWS, "TRIMMEAN(array, percent)", "Mean after trimming a fraction of points from both ends.", 2, 2,
     &trimmean_impl, S, false},
    {"FREQUENCY", kW, "FREQUENCY(data_array, bins_array)",
     "Counts how many values fall into each bin, as a vertical array.", 2, 2, &frequency_impl, S, false},
};

}  // namespace

// Returns a span over the static table, valid for the life of the program.
std::span<const FunctionDef> stats_order_rows() { return kRows; }

}  // namespace tabryn::functions::fam
