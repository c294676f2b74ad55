// Depreciation for a period: straight line (SLN), sum of the years' digits (SYD), fixed declining balance
// (DB), double or other declining balance (DDB), declining balance over any span with a switch to straight
// line (VDB) and the French linear and degressive methods with a prorated first period (AMORLINC,
// AMORDEGRC).
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "families/finance_rows.h"
#include "families/financial_common.h"
#include "tabryn/functions/args.h"

namespace tabryn::financial {

namespace {

using functions::FunctionEnv;

// Period limits of the functions that walk period by period.
constexpr double kMaxDbPeriods = 10'000'000;
constexpr double kMaxVdbPeriods = 10'000'000;
constexpr double kMaxAmordegrcPeriods = 1'000'000;

// Only a zero life is rejected, so a negative life gives a negative amount. For example, 1000, 100
// and 9 give 100.
Value sln_impl(std::span<const Arg> args, FunctionEnv&) {
  auto a = numbers<3>(args);
  if (!a) return Value::error(a.error());
  const auto [cost, salvage, life] = *a;
  if (life == 0) return Value::error(CellError::Div0);
  return result((cost - salvage) / life);
}

Value syd_impl(std::span<const Arg> args, FunctionEnv&) {
  auto a = numbers<4>(args);
  if (!a) return Value::error(a.error());
  const auto [cost, salvage, life, per] = *a;
  // A fractional per is accepted. Cost 1000, salvage 100 and life 3 give 450, 300 and 150 for
  // periods 1 to 3, which sum to the 900 depreciable.
  if (salvage < 0 || life < per || life <= 0 || per <= 0) return Value::error(CellError::Num);
  return result((life - per + 1) * (cost - salvage) * 2 / ((life + 1) * life));
}

Value db_impl(std::span<const Arg> args, FunctionEnv&) {
  auto a = numbers<4>(args);
  if (!a) return Value::error(a.error());
  const auto [cost, salvage, life, period] = *a;
  // month defaults to 12, which means a full first year.
  auto month_in = args::number_arg_or(args, 4, 12);
  if (!month_in) return result(month_in);
  // period and month are truncated. life itself is used unrounded in the rate, and only whole_life
  // is truncated.
  const double p = std::trunc(period);
  const double m = std::trunc(*month_in);
  if (cost < 0 || salvage < 0 || life <= 0 || p <= 0 || m < 1 || m > 12) return Value::error(CellError::Num);
  const double whole_life = std::trunc(life);
  // With a partial first year the last year is partial too, one period past the life.
  const double last = m == 12 ? whole_life : whole_life + 1;
  // The max with 1.0 still allows period 1 when life is below 1. kMaxDbPeriods bounds the loop
  // below.
  if (p > kMaxDbPeriods || p > std::max(last, 1.0)) return Value::error(CellError::Num);
  // Returning here for a zero cost avoids dividing by zero in salvage/cost.
  if (cost == 0) return result(0.0);
  // The rate is rounded to three digits. Cost 1000, salvage 100 and life 5 give 1 - 0.1^0.2 =
  // 0.369043, which rounds to 0.369.
  const double rate = functions::round_to_digits(1 - std::pow(salvage / cost, 1 / life), 3);
  double total = 0;
  double d = 0;
  // Every period up to p is computed, because each one depends on the total taken before it. The
  // first period is prorated by m/12, so m = 6 gives 1000 * 0.369 * 0.5 = 184.5.
  for (double k = 1; k <= p; ++k) {
    if (k == 1) {
      d = cost * rate * m / 12;
    } else {
      d = (cost - total) * rate;
      // The extra period after the life takes the remaining (12 - m)/12 of a year. When m is 12,
      // last equals whole_life, so this branch is never reached.
      if (k == whole_life + 1) d = d * (12 - m) / 12;
    }
    total += d;
  }
  // Only the amount of period p is returned, not the running total.
  return result(d);
}

Value ddb_impl(std::span<const Arg> args, FunctionEnv&) {
  auto a = numbers<4>(args);
  if (!a) return Value::error(a.error());
  const auto [cost, salvage, life, period] = *a;
  auto factor = args::number_arg_or(args, 4, 2);
  if (!factor) return result(factor);
  if (life < period || cost < 0 || salvage < 0 || life <= 0 || period <= 0 || *factor <= 0) {
    return Value::error(CellError::Num);
  }
  // k is the share of the book value taken each period.
  double k = *factor / life;
  double start = 0;
  if (k >= 1) {
    // The whole depreciable amount falls in the first period.
    start = period == 1 ? cost : 0;
    k = 1;
  } else {
    // start is the book value when the period begins. The book value when it ends is floored at
    // salvage. Cost 1000, salvage 100, life 5 and factor 2 give k = 0.4: period 1 is 1000 - 600 =
    // 400, and period 2 is 600 - 360 = 240.
    start = cost * std::pow(1 - k, period - 1);
  }
  // With k = 1, period 1 gives cost - salvage, and later periods give 0 - salvage, which the outer
  // max raises to 0.
  return result(std::max(start - std::max(salvage, cost * std::pow(1 - k, period)), 0.0));
}

// The amount of each whole period 0..count-1: declining balance, switching to straight line over the
// remaining life once that gives more (unless no_switch).
std::vector<double> vdb_schedule(double cost, double salvage, double life, double factor, bool no_switch,
                                 size_t count) {
  // The book value carries from period to period. Once the switch happens, every later period
  // takes the same straight_amount, capped by what is left above salvage.
  std::vector<double> dep(count);
  double book = cost;
  bool switched = false;
  double straight_amount = 0;
  for (size_t i = 0; i < count; ++i) {
    const double index = static_cast<double>(i);
    const double rest = std::max(book - salvage, 0.0);
    double amount = 0;
    if (switched) {
      amount = std::min(straight_amount, rest);
    } else {
      // The rest is spread over the remaining life, counted as at least one period. Past the life
      // the straight amount is 0.
      const double straight = life - index > 0 ? (book - salvage) / std::max(life - index, 1.0) : 0;
      // The declining amount is capped at what is left above salvage, so the book value never
      // drops below salvage.
      const double declining = std::min(factor * book / life, rest);
      amount = declining;
      if (!no_switch && straight > declining) {
        switched = true;
        straight_amount = straight;
        amount = std::min(straight, rest);
      }
    }
    dep[i] = amount;
    book -= amount;
  }
  return dep;
}

Value vdb_impl(std::span<const Arg> args, FunctionEnv&) {
  auto a = numbers<5>(args);
  if (!a) return Value::error(a.error());
  const auto [cost, salvage, life, start_period, end_period] = *a;
  auto factor = args::number_arg_or(args, 5, 2);
  if (!factor) return result(factor);
  auto no_switch = args::bool_arg_or(args, 6, false);
  if (!no_switch) return Value::error(no_switch.error());
  if (end_period > life || cost < 0 || salvage < 0 || life <= 0 || start_period < 0 || start_period > end_period ||
      *factor <= 0) {
    return Value::error(CellError::Num);
  }
  // Only whole periods are scheduled, up to the one holding end_period, so an end of 2.5 needs 3
  // of them.
  const double count = std::ceil(end_period);
  // The comparison is written negated so that a NaN count would fail as well.
  if (!(count <= kMaxVdbPeriods)) return Value::error(CellError::Num);
  const std::vector<double> dep =
      vdb_schedule(cost, salvage, life, *factor, *no_switch, static_cast<size_t>(count));
  double sum = 0;
  for (size_t i = 0; i < dep.size(); ++i) {
    const double index = static_cast<double>(i);
    // Each whole period counts in proportion to its overlap with [start_period, end_period].
    const double overlap = std::max(std::min(index + 1, end_period) - std::max(start_period, index), 0.0);
    sum += overlap * dep[i];
  }
  return result(sum);
}

struct AmorArgs {
  double cost = 0;
  double purchased = 0;
  double first_period = 0;
  double salvage = 0;
  double period = 0;
  double rate = 0;
  int basis = 0;
};

// The arguments of AMORLINC and AMORDEGRC; each date is rejected as soon as it is read.
std::expected<AmorArgs, CellError> amor_args(std::span<const Arg> args, double max_period) {
  ArgReader in(args);
  AmorArgs a;
  a.cost = in.number(0);
  a.purchased = in.date(1);
  a.first_period = in.date(2);
  a.salvage = in.number(3);
  // period is truncated after it is read, so 2.9 means period 2.
  a.period = std::trunc(in.number(4));
  a.rate = in.number(5);
  a.basis = in.basis(6);
  if (!in.ok()) return std::unexpected(in.error());
  // These checks come after all reads, so a read error wins. AMORLINC passes an infinite
  // max_period, which leaves its period unbounded.
  if (a.period > max_period || a.purchased > a.first_period || a.salvage > a.cost || a.cost < 0 || a.salvage < 0 ||
      a.period < 0 || a.rate <= 0) {
    return std::unexpected(CellError::Num);
  }
  return a;
}

Value amorlinc_impl(std::span<const Arg> args, FunctionEnv&) {
  auto a = amor_args(args, std::numeric_limits<double>::infinity());
  if (!a) return Value::error(a.error());
  auto y = year_fraction(a->purchased, a->first_period, a->basis);
  if (!y) return result(y);
  // h is the full yearly amount. The first period is prorated by the year fraction from purchase
  // to the first period's end and capped at cost - salvage.
  const double h = a->rate * a->cost;
  const double first = std::min(*y * h, a->cost - a->salvage);
  if (a->period == 0) return result(first);
  // A later period gets what is left after the first period and p - 1 full years, capped at h.
  // With cost 1000, salvage 100, rate 0.2 and year fraction 0.5, first = 100, period 4 = 200 and
  // period 5 = 0.
  return result(std::min(h, std::max(a->cost - a->salvage - first - (a->period - 1) * h, 0.0)));
}

// The degressive coefficient by the asset's life in years.
double amordegrc_coefficient(double life) {
  if (life < 3) return 1.0;
  if (life < 5) return 1.5;
  if (life <= 6) return 2.0;
  return 2.5;
}

Value amordegrc_impl(std::span<const Arg> args, FunctionEnv&) {
  auto a = amor_args(args, kMaxAmordegrcPeriods);
  if (!a) return Value::error(a.error());
  const double c = amordegrc_coefficient(1 / a->rate);
  auto y = year_fraction(a->purchased, a->first_period, a->basis);
  if (!y) return result(y);
  // Every amount is rounded to a whole number, starting with the prorated first period.
  const double first = std::round(*y * a->rate * c * a->cost);
  if (a->period == 0) return result(first);
  double book = a->cost - first;
  double rest = book - a->salvage;
  double m = 0;
  // rest tracks the value left above salvage after each rounded amount.
  for (double j = 1; j <= a->period; ++j) {
    m = std::round(a->rate * c * book);
    rest -= m;
    if (rest < 0) {
      // The period that would take the value below salvage and the one after share the rest.
      return result(a->period - j <= 1 ? std::round(book * 0.5) : 0.0);
    }
    book -= m;
  }
  // When the loop finishes, m holds the amount of period p.
  return result(m);
}

using namespace rows;

constexpr FunctionDef kRows[] = {
    {"SLN", kS, "SLN(cost, salvage, life)", "Straight-line depreciation for one period.", 3, 3, &sln_impl, F, false},
    {"SYD", kS, "SYD(cost, salvage, life, per)", "Sum-of-years'-digits depreciation for a period.", 4, 4, &syd_impl,
     F, false},
    {"DB", kS, "DB(cost, salvage, life, period, [month])", "Fixed-declining-balance depreciation for a period.", 4, 5,
     &db_impl, F, false},
    {"DDB", kS, "DDB(cost, salvage, life, period, [factor])",
     "Double-declining-balance (or other factor) depreciation for a period.", 4, 5, &ddb_impl, F, false},
    {"VDB", kS, "VDB(cost, salvage, life, start_period, end_period, [factor], [no_switch])",
     "Declining-balance depreciation over any span of periods, switching to straight line.", 5, 7, &vdb_impl, F,
     false},
    {"AMORLINC", kS, "AMORLINC(cost, date_purchased, first_period, salvage, period, rate, [basis])",
     "French linear depreciation prorated for the first period.", 6, 7, &amorlinc_impl, F, false},
    {"AMORDEGRC", kS, "AMORDEGRC(cost, date_purchased, first_period, salvage, period, rate, [basis])",
     "French degressive depreciation with a life-based coefficient.", 6, 7, &amordegrc_impl, F, false},
};

}  // namespace

}  // namespace tabryn::financial

namespace tabryn::functions::fam {
std::span<const FunctionDef> financial_depreciation_rows() { return financial::kRows; }
}  // namespace tabryn::functions::fam
