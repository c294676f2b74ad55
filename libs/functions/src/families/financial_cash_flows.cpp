// Cash flows: their net present value at a rate (NPV, XNPV), the rate at which that value is zero (IRR,
// XIRR, through the shared rate search) and the modified internal rate of return (MIRR).
#include <cmath>
#include <vector>

#include "families/finance_rows.h"
#include "families/financial_common.h"
#include "tabryn/core/input.h"
#include "tabryn/core/text.h"
#include "tabryn/functions/args.h"

namespace tabryn::financial {

namespace {

using functions::FunctionEnv;

// Dated flows discount by elapsed days over a flat 365, whatever the leap years, so 730 days count
// as exactly 2 years.
constexpr double kDaysPerYear = 365;

// Parallel vectors filled by dated_cash_flows: values[i] is paid on dates[i], both of the same
// length, and every date is already truncated to a whole day.
struct DatedFlows {
  std::vector<double> values;
  std::vector<double> dates;
};

// A date of a dated series: a number, or a text read as typed input in the 1900 system; truncated.
Number flow_date(const Value& v) {
  // Numbers are truncated toward zero, so 45000.9 becomes day 45000. Errors pass through
  // unchanged, and any other kind of value gives #VALUE!.
  switch (v.kind()) {
    case ValueKind::Number: return std::trunc(v.as_number());
    case ValueKind::Error: return std::unexpected(v.as_error());
    case ValueKind::Text: {
      // Surrounding white space is trimmed first. Text that does not read as a number gives
      // #VALUE!.
      auto parsed = core::parse_number_input(core::trim_white_space(v.as_text()), DateSystem::D1900);
      if (!parsed) return std::unexpected(CellError::Value);
      return std::trunc(parsed->value);
    }
    default: return std::unexpected(CellError::Value);
  }
}

// Values and dates of equal, non-zero length; no date before the first.
std::expected<DatedFlows, CellError> dated_cash_flows(const Value& values_arg, const Value& dates_arg) {
  const args::ArrayView values = args::as_array(values_arg);
  const args::ArrayView dates = args::as_array(dates_arg);
  // Lengths are compared before any element is read, so when they differ an error inside either
  // array gives way to #NUM!.
  if (values.data.size() != dates.data.size()) return std::unexpected(CellError::Num);
  DatedFlows out;
  out.values.reserve(values.data.size());
  out.dates.reserve(dates.data.size());
  for (size_t i = 0; i < values.data.size(); ++i) {
    const Value& v = values.data[i];
    // Element i's value is checked before its date, so a value error wins over a date error at the
    // same index. The scan stops at the first bad pair.
    if (v.is_error()) return std::unexpected(v.as_error());
    if (!v.is_number()) return std::unexpected(CellError::Value);
    out.values.push_back(v.as_number());
    auto d = flow_date(dates.data[i]);
    if (!d) return std::unexpected(d.error());
    out.dates.push_back(*d);
  }
  // The loop only leaves this empty when both arrays are empty.
  if (out.values.empty()) return std::unexpected(CellError::Num);
  for (double d : out.dates) {
    // Each date is compared with the first date, not with the one before it. Dates 100, 300, 200
    // pass, while 100, 50 fail.
    if (d < 0 || d < out.dates.front()) return std::unexpected(CellError::Num);
  }
  return out;
}

// Zeros count as neither sign, so [0, 0, 5] gives false. IRR and XIRR return #NUM! without
// starting the rate search unless both signs occur.
bool has_both_signs(const std::vector<double>& values) {
  bool positive = false;
  bool negative = false;
  for (double v : values) {
    positive = positive || v > 0;
    negative = negative || v < 0;
  }
  return positive && negative;
}

// The first value is already discounted by one full period, because the divisor is multiplied by q
// before each value. At rate 0.1, values 110 and 121 give 110/1.1 + 121/1.21 = 100 + 100 = 200.
Value npv_impl(std::span<const Arg> args, FunctionEnv&) {
  auto rate = args::number_arg(args, 0);
  if (!rate) return result(rate);
  // A rate of -1 makes q zero, so every divisor after the first step would be 0. Other rates below
  // -1 are not rejected here.
  if (*rate == -1) return Value::error(CellError::Div0);
  auto values = args::collect_numbers(args.subspan(1));
  if (!values) return Value::error(values.error());
  const double q = 1 + *rate;
  double divisor = 1;
  double sum = 0;
  for (double v : *values) {
    divisor *= q;
    sum += v / divisor;
  }
  return result(sum);
}

// Σ v_i / (1 + r)^((t_i - t_0)/365).
struct DatedValue final : RateFunction {
  std::vector<double> values;
  std::vector<double> years;  // (t_i - t_0)/365
  double operator()(double r) const override {
    // (1 + r)^t as exp(t * log1p(r)): one logarithm per evaluation instead of a power per flow, which
    // keeps the rate search over long series fast. The first flow is never discounted (t = 0).
    const double log_q = std::log1p(r);
    // Flows on the first date skip the exponential, and so does every later flow on that same day.
    // With r = -1, log1p gives -inf, and 0 times -inf would make the sum NaN.
    double sum = 0;
    for (size_t i = 0; i < values.size(); ++i) {
      sum += years[i] == 0 ? values[i] : values[i] * std::exp(-years[i] * log_q);
    }
    return sum;
  }
};

// Years are measured from the first date. For example, dates 45000 and 45365 give years 0 and 1.
// The values are moved out of the flows taken by value.
DatedValue dated_value(DatedFlows flows) {
  DatedValue f;
  f.years.reserve(flows.dates.size());
  for (double d : flows.dates) f.years.push_back((d - flows.dates.front()) / kDaysPerYear);
  f.values = std::move(flows.values);
  return f;
}

Value xnpv_impl(std::span<const Arg> args, FunctionEnv&) {
  auto rate = args::number_arg(args, 0);
  if (!rate) return result(rate);
  // Unlike NPV, every rate at or below -1 is rejected here, since log1p is infinite or undefined
  // there.
  if (*rate <= -1) return Value::error(CellError::Num);
  auto flows = dated_cash_flows(args[1].value, args[2].value);
  if (!flows) return Value::error(flows.error());
  // result turns a sum that is not finite into #NUM!.
  return result(dated_value(std::move(*flows))(*rate));
}

// Σ v_i / (1 + r)^i, the divisors built by repeated multiplication.
struct PeriodicValue final : RateFunction {
  std::vector<double> values;
  double operator()(double r) const override {
    const double q = 1 + r;
    double divisor = 1;
    double sum = 0;
    for (size_t i = 0; i < values.size(); ++i) {
      if (i > 0) divisor *= q;
      sum += values[i] / divisor;
    }
    return sum;
  }
};

Value irr_impl(std::span<const Arg> args, FunctionEnv&) {
  // Values are read before the guess, so an error in the values is reported first. The guess
  // defaults to 0.1.
  auto values = args::value_numbers(args[0].value);
  if (!values) return Value::error(values.error());
  auto guess = args::number_arg_or(args, 1, 0.1);
  if (!guess) return result(guess);
  // The sign check comes after the guess is read, so a bad guess reports its own error instead of
  // #NUM!.
  if (!has_both_signs(*values)) return Value::error(CellError::Num);
  PeriodicValue f;
  f.values = std::move(*values);
  return result(solve_rate(f, *guess));
}

Value xirr_impl(std::span<const Arg> args, FunctionEnv&) {
  auto flows = dated_cash_flows(args[0].value, args[1].value);
  if (!flows) return Value::error(flows.error());
  auto guess = args::number_arg_or(args, 2, 0.1);
  if (!guess) return result(guess);
  if (!has_both_signs(flows->values)) return Value::error(CellError::Num);
  // dated_value builds the same discounting function that XNPV evaluates, and solve_rate looks for
  // its root.
  return result(solve_rate(dated_value(std::move(*flows)), *guess));
}

// Negative flows are discounted to time 0 at the finance rate, and positive flows at the reinvest
// rate. The positives are then carried forward by (1 + reinvest)^(n-1). For values -100, 0, 121
// with both rates 0.1: positive = 100, negative = -100, and (1.21 * 1)^(1/2) - 1 = 0.1.
Value mirr_impl(std::span<const Arg> args, FunctionEnv&) {
  auto values = args::value_numbers(args[0].value);
  if (!values) return Value::error(values.error());
  auto finance_rate = args::number_arg(args, 1);
  if (!finance_rate) return result(finance_rate);
  auto reinvest_rate = args::number_arg(args, 2);
  if (!reinvest_rate) return result(reinvest_rate);
  const size_t n = values->size();
  // With one value or none, the number of periods n - 1 is zero and the root 1/periods cannot be
  // taken.
  if (n <= 1) return Value::error(CellError::Div0);
  double positive = 0;
  double negative = 0;
  for (size_t i = 0; i < n; ++i) {
    const double v = (*values)[i];
    const double power = static_cast<double>(i);
    if (v > 0) positive += v / std::pow(1 + *reinvest_rate, power);
    if (v < 0) negative += v / std::pow(1 + *finance_rate, power);
  }
  // Without a negative flow, -positive/negative would divide by zero.
  if (negative == 0) return Value::error(CellError::Div0);
  // Flows that are all negative give -1: every unit invested is lost.
  const double periods = static_cast<double>(n - 1);
  return result(std::pow(std::pow(1 + *reinvest_rate, periods) * (-positive / negative), 1 / periods) - 1);
}

using namespace rows;
// Argument kinds by position: Whole lets a range or array reach as_array and value_numbers intact,
// and Scalar marks single values.
constexpr ArgKind kSW[] = {ArgKind::Scalar, ArgKind::Whole};
constexpr ArgKind kSWW[] = {ArgKind::Scalar, ArgKind::Whole, ArgKind::Whole};
constexpr ArgKind kWS[] = {ArgKind::Whole, ArgKind::Scalar};
constexpr ArgKind kWWS[] = {ArgKind::Whole, ArgKind::Whole, ArgKind::Scalar};

// The table handed out by financial_cash_flow_rows. Each row ties a name and its argument kinds to
// its implementation.
constexpr FunctionDef kRows[] = {
    {"NPV", kSW, "NPV(rate, value1, [value2], ...)", "Net present value of periodic cash flows at a discount rate.",
     2, functions::kUnboundedArgs, &npv_impl, F, false},
    {"XNPV", kSWW, "XNPV(rate, values, dates)", "Net present value of cash flows on specific dates.", 3, 3,
     &xnpv_impl, F, false},
    {"IRR", kWS, "IRR(values, [guess])", "Internal rate of return of periodic cash flows.", 1, 2, &irr_impl, F,
     false},
    {"XIRR", kWWS, "XIRR(values, dates, [guess])", "Internal rate of return of cash flows on specific dates.", 2, 3,
     &xirr_impl, F, false},
    {"MIRR", kWS, "MIRR(values, finance_rate, reinvest_rate)",
     "Modified internal rate of return using separate borrow and reinvest rates.", 3, 3, &mirr_impl, F, false},
};

}  // namespace

}  // namespace tabryn::financial

namespace tabryn::functions::fam {
// The span views the namespace-scope constexpr table, so it stays valid for the whole program.
std::span<const FunctionDef> financial_cash_flow_rows() { return financial::kRows; }
}  // namespace tabryn::functions::fam
