// The statistics behind SUBTOTAL and AGGREGATE: the evaluator gathers the values (leaving out hidden rows,
// nested subtotals and, for AGGREGATE, error values as asked) and this file computes one of 19 statistics.
#include <cmath>
#include <limits>

#include "families/common.h"
#include "tabryn/core/input.h"
#include "tabryn/functions/families/stats.h"
#include "tabryn/functions/registry.h"

namespace tabryn::stats {

namespace {

// Numbers in the order they were met, for the statistic. non_empty also counts text and logicals,
// and only function 3 reads it.
struct Gathered {
  std::vector<double> numbers;
  double non_empty = 0;
};

// Numbers collected, text and logicals only counted, the first error value returned; arrays element-wise.
std::expected<void, CellError> gather(const Value& v, Gathered& out) {
  // Empty cells add nothing. The first error value stops the gathering and becomes the result.
  switch (v.kind()) {
    case ValueKind::Empty: return {};
    case ValueKind::Number:
      out.numbers.push_back(v.as_number());
      out.non_empty += 1;
      return {};
    case ValueKind::Text:
    case ValueKind::Bool: out.non_empty += 1; return {};
    case ValueKind::Error: return std::unexpected(v.as_error());
    case ValueKind::Array:
      for (const Value& e : v.as_array().data) {
        // An element that is itself an array is reduced to its scalar, so gathering descends only
        // one level.
        const Value s = e.is_array() ? e.to_scalar() : Value();
        if (auto r = gather(e.is_array() ? s : e, out); !r) return r;
      }
      return {};
  }
  return {};
}

// The k of functions 14 to 19, read like a number argument.
std::expected<double, CellError> read_k(const Value& k) {
  // An empty value gives 0 and a logical gives 1 or 0. Text must parse as a number, or the result
  // is #VALUE!.
  const Value v = k.to_scalar();
  switch (v.kind()) {
    case ValueKind::Empty: return 0.0;
    case ValueKind::Number: return v.as_number();
    case ValueKind::Bool: return v.as_bool() ? 1.0 : 0.0;
    case ValueKind::Error: return std::unexpected(v.as_error());
    case ValueKind::Text: {
      auto x = core::parse_number(v.as_text());
      if (!x) return std::unexpected(CellError::Value);
      return *x;
    }
    case ValueKind::Array: return 0.0;
  }
  return std::unexpected(CellError::Value);
}

// Function codes 1–19. 1 is the mean and 2 and 3 are the counts; 4 and 5 are maximum and minimum,
// and 6 is the product, each giving 0 when there are no numbers. 9 is the sum. 8 and 11 divide
// deviation_sum by n, with 8 taking its square root. Codes 7 and 10 and 12–19 delegate to the
// shared helpers; 14–19 pass k.
std::expected<double, CellError> statistic(uint32_t function, Gathered& g, double k) {
  std::vector<double>& xs = g.numbers;
  const double n = static_cast<double>(xs.size());
  switch (function) {
    case 1:
      // The mean, like the population forms in 8 and 11, is #DIV/0! when there are no numbers.
      if (xs.empty()) return std::unexpected(CellError::Div0);
      return functions::fam::sum_in_order(xs) / n;
    case 2: return n;
    case 3: return g.non_empty;
    case 4:
    case 5: {
      if (xs.empty()) return 0.0;
      const bool max = function == 4;
      double best = max ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
      for (double x : xs) {
        if (max ? x > best : x < best) best = x;
      }
      return best;
    }
    case 6: {
      if (xs.empty()) return 0.0;
      double p = 1;
      for (double x : xs) p *= x;
      return p;
    }
    case 7: {
      auto v = sample_variance(xs);
      if (!v) return v;
      return std::sqrt(*v);
    }
    case 8:
      if (xs.empty()) return std::unexpected(CellError::Div0);
      return std::sqrt(deviation_sum(xs) / n);
    case 9: return functions::fam::sum_in_order(xs);
    case 10: return sample_variance(xs);
    case 11:
      if (xs.empty()) return std::unexpected(CellError::Div0);
      return deviation_sum(xs) / n;
    // The numbers are moved out; g is not used again after the statistic.
    case 12: return median(std::move(xs));
    case 13: return mode_single(xs);
    case 14: return kth_value(std::move(xs), k, true);
    case 15: return kth_value(std::move(xs), k, false);
    case 16: return percentile_inc(std::move(xs), k);
    case 17: return quartile_inc(std::move(xs), k);
    case 18: return percentile_exc(std::move(xs), k);
    case 19: return quartile_exc(std::move(xs), k);
    default: return std::unexpected(CellError::Value);
  }
}

}  // namespace

std::expected<Value, CellError> aggregate_values(uint32_t function, std::span<const Value> values,
                                                 const std::optional<Value>& k) {
  // 101–111 collapse onto 1–11, so both forms compute the same statistic here.
  if (function >= 101 && function <= 111) function -= 100;
  Gathered g;
  for (const Value& v : values) {
    if (auto r = gather(v, g); !r) return std::unexpected(r.error());
  }
  double kv = 0;
  // k is needed only for 14–19; without it the result is #VALUE!. The order of checks matters: an
  // error in the values wins over a bad k, and both win over an unknown function code.
  if (function >= 14 && function <= 19) {
    if (!k) return std::unexpected(CellError::Value);
    auto r = read_k(*k);
    if (!r) return std::unexpected(r.error());
    kv = *r;
  }
  if (function < 1 || function > 19) return std::unexpected(CellError::Value);
  auto x = statistic(function, g, kv);
  if (!x) return std::unexpected(x.error());
  // A non-finite result is #NUM!, and −0.0 is returned as 0.0.
  if (!std::isfinite(*x)) return std::unexpected(CellError::Num);
  return Value::number(*x == 0 ? 0.0 : *x);
}

Value subtotal_value(uint32_t function, std::span<const Value> values) {
  // With no k, functions 14–19 always end in #VALUE! here.
  return functions::check_result(aggregate_values(function, values, std::nullopt));
}

Value aggregate_with_k(uint32_t function, std::span<const Value> values, const Value& k) {
  return functions::check_result(aggregate_values(function, values, k));
}

}  // namespace tabryn::stats
