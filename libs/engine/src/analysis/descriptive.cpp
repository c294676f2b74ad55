// The Descriptive Statistics tool: a block of summary statistics per series, with the k-th largest
// and smallest values and the confidence half-width on request.
#include <bit>
#include <cmath>
#include <limits>
#include <unordered_map>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "analysis/analysis.h"
#include "tabryn/core/cast.h"

namespace tabryn::analysis::toolpak {

namespace {

// k of `kthLargest` / `kthSmallest`: truncated and saturated; below 1 means not asked for.
std::optional<uint64_t> kth_param(const nlohmann::json& params, std::string_view key) {
  auto x = number_param(params, key);
  if (!x || *x < 1) return std::nullopt;
  return core::sat_cast<uint64_t>(std::trunc(*x));
}

// Used where a non-finite result should read #DIV/0! rather than report_number's default #NUM!.
Value div0_unless_finite(double x) { return report_number(x, CellError::Div0); }

// The first number in input order among those occurring most often, by bit pattern; #N/A when every
// number occurs once.
Value mode_of(std::span<const double> xs) {
  // Counting by bit pattern keeps −0 and +0 apart. Example: {3, 1, 3, 1} gives both values a count
  // of 2, and the first in input order, 3, is the mode.
  std::unordered_map<uint64_t, uint64_t> counts;
  counts.reserve(xs.size());
  uint64_t best = 0;
  for (double x : xs) best = std::max(best, ++counts[std::bit_cast<uint64_t>(x)]);
  if (best < 2) return Value::error(CellError::NA);
  for (double x : xs) {
    if (counts[std::bit_cast<uint64_t>(x)] == best) return report_number(x);
  }
  return Value::error(CellError::NA);
}

}  // namespace

// Series i fills columns 2i (labels) and 2i + 1 (values), with its name in row 0. Its statistics
// start at row 2 in this order: the summary block, Largest, Smallest, then the confidence line.
std::expected<ReportGrid, CmdError> descriptive(const Engine& engine, const nlohmann::json& params) {
  static constexpr std::string_view kKeys[] = {"range", "input"};
  auto in = input_range(engine, params, kKeys);
  if (!in) return std::unexpected(std::move(in.error()));
  const bool by_rows = grouped_by_rows(params);
  auto series = read_series(engine, in->sheet, in->range, by_rows, flag(params, "labels"), name_column_joined);
  if (!series) return std::unexpected(std::move(series.error()));
  // The summary block is on by default; only a present "summary" key can turn it off.
  const bool summary = params.is_object() && params.contains("summary") ? flag(params, "summary") : true;
  auto level = confidence_level(params);
  if (!level) return std::unexpected(std::move(level.error()));
  const auto kth_large = kth_param(params, "kthLargest");
  const auto kth_small = kth_param(params, "kthSmallest");
  // A request that would write nothing but the series names is refused.
  if (!summary && !*level && !kth_large && !kth_small) {
    return std::unexpected(CmdError::invalid_params(
        kCommandId, "choose at least one of summary, confidence, kthLargest or kthSmallest"));
  }

  ReportGrid grid;
  for (size_t i = 0; i < series->size(); ++i) {
    auto xs = numbers_of((*series)[i].values, true);
    if (!xs) return std::unexpected(std::move(xs.error()));
    const uint32_t c = static_cast<uint32_t>(2 * i);
    grid.put_text(0, c, (*series)[i].name);
    const size_t n = xs->size();
    const double dn = double(n);
    // The sorted copy serves the median, the extremes and the k-th values; the sum and the squared
    // deviations use input order.
    std::vector<double> sorted = *xs;
    sort_total_order(sorted);
    const double sum = sum_of(*xs);
    const double mean = sum / dn;
    double ss = 0;
    for (double x : *xs) ss += (x - mean) * (x - mean);
    // Fewer than two numbers make the variance, and so the standard deviation, NaN, shown as
    // #DIV/0!. An empty series also gives a mean of 0/0 = NaN.
    const double var = n < 2 ? std::nan("") : ss / (dn - 1);
    const double s = std::sqrt(var);
    uint32_t row = 2;
    auto put = [&](std::string_view label, Value v) {
      grid.put_text(row, c, label);
      grid.put(row, c + 1, std::move(v));
      ++row;
    };
    if (summary) {
      put("Mean", div0_unless_finite(mean));
      put("Standard Error", n < 2 ? Value::error(CellError::Div0) : div0_unless_finite(s / std::sqrt(dn)));
      double median = std::nan("");
      // Example: sorted {1, 2, 4, 7} gives (2 + 4) / 2 = 3 and {1, 2, 4} gives 2. An empty series
      // leaves NaN, shown as #NUM!.
      if (n > 0) median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) * 0.5;
      put("Median", report_number(median));
      put("Mode", n == 0 ? Value::error(CellError::NA) : mode_of(*xs));
      put("Standard Deviation", div0_unless_finite(s));
      put("Sample Variance", n < 2 ? Value::error(CellError::Div0) : div0_unless_finite(var));
      double z3 = 0, z4 = 0;
      if (n >= 3 && var > 0) {
        for (double x : *xs) {
          const double z = (x - mean) / s;
          z3 += z * z * z;
          z4 += z * z * z * z;
        }
      }
      // Written as !(var > 0) so that a NaN variance also gives #DIV/0!. Kurtosis divides by n − 3
      // and skewness by n − 2, hence the minimum counts of 4 and 3.
      if (n < 4 || !(var > 0)) {
        put("Kurtosis", Value::error(CellError::Div0));
      } else {
        put("Kurtosis", report_number(dn * (dn + 1) / ((dn - 1) * (dn - 2) * (dn - 3)) * z4 -
                                      3 * (dn - 1) * (dn - 1) / ((dn - 2) * (dn - 3))));
      }
      if (n < 3 || !(var > 0)) {
        put("Skewness", Value::error(CellError::Div0));
      } else {
        put("Skewness", report_number(dn / ((dn - 1) * (dn - 2)) * z3));
      }
      // An empty series reports 0 for range, minimum, maximum and sum instead of an error.
      const double lo = n ? sorted.front() : 0, hi = n ? sorted.back() : 0;
      put("Range", report_number(hi - lo));
      put("Minimum", report_number(lo));
      put("Maximum", report_number(hi));
      put("Sum", report_number(n ? sum : 0));
      put("Count", Value::number(dn));
    }
    if (kth_large) {
      const uint64_t k = *kth_large;
      // k is at least 1 here, so sorted[n − k] is in range whenever k ≤ n. With n = 5 and k = 2 it
      // reads sorted[3], the second largest; a larger k gives #NUM!.
      put(fmt::format("Largest({})", k), k <= n ? report_number(sorted[n - k]) : Value::error(CellError::Num));
    }
    if (kth_small) {
      const uint64_t k = *kth_small;
      put(fmt::format("Smallest({})", k), k <= n ? report_number(sorted[k - 1]) : Value::error(CellError::Num));
    }
    if (*level) {
      const double p = **level;
      Value v = Value::error(CellError::Div0);
      if (n >= 2) {
        // A level of 95 becomes a two-tailed probability of 0.05 with n − 1 degrees of freedom.
        // The half-width is t × s / √n, and a non-number from T.INV.2T leaves #DIV/0!.
        const double args[] = {1 - p / 100, dn - 1};
        const Value t = call_function_numbers("T.INV.2T", args);
        if (t.is_number()) v = div0_unless_finite(t.as_number() * std::sqrt(ss / (dn - 1)) / std::sqrt(dn));
      }
      // The label shows one decimal, for example Confidence Level(95.0%).
      put(fmt::format("Confidence Level({:.1f}%)", p), std::move(v));
    }
  }
  return grid;
}

}  // namespace tabryn::analysis::toolpak
