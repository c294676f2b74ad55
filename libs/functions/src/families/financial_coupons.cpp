// The coupon functions (COUPDAYBS, COUPDAYS, COUPDAYSNC, COUPNCD, COUPPCD, COUPNUM) and accrued interest
// (ACCRINT, ACCRINTM), built on the financial calendar.
#include <algorithm>
#include <cmath>

#include "families/finance_rows.h"
#include "families/financial_common.h"
#include "tabryn/functions/args.h"

namespace tabryn::financial {

// The walk begins at the grid period that holds start and adds, for each period, the overlap of
// [Q(k), Q(k+1)] with [start, settlement] as a fraction of the period's length. On a semiannual
// 30/360 grid, start on a coupon date and settlement 90 days into the second period give 180/180 +
// 90/180 = 1.5.
Number accrued_periods(const Grid& grid, double start, double settlement, int basis, int64_t max_periods) {
  auto k0 = coupon_period_index(start, grid);
  if (!k0) return std::unexpected(k0.error());
  double sum = 0;
  for (int64_t k = *k0, periods = 0;; ++k) {
    auto n = grid.at(k);
    if (!n) return std::unexpected(n.error());
    // The walk stops at the first period that begins on or after settlement, so a start at or
    // after settlement sums nothing.
    if (*n >= settlement) break;
    // Only periods that are actually entered count toward the limit. This bounds the walk when the
    // dates lie far apart.
    if (++periods > max_periods) return std::unexpected(CellError::Num);
    auto o = grid.at(k + 1);
    if (!o) return std::unexpected(o.error());
    // The part of this coupon period between the accrual start and settlement.
    const double to = std::min(*o, settlement);
    const double from = std::max(*n, start);
    // The overlap is empty when settlement falls at or before start inside start's own period.
    if (to > from) {
      auto days = day_count(from, to, basis);
      if (!days) return std::unexpected(days.error());
      // The result is in coupon periods. ACCRINT multiplies it by rate * par / frequency.
      sum += *days / period_days(*n, *o, basis, grid.frequency);
    }
  }
  return sum;
}

namespace {

constexpr double kDefaultPar = 1000;

// The four coupon arguments as read, together with the coupon dates computed from them.
struct CouponArgs {
  double settlement = 0;
  double maturity = 0;
  int frequency = 1;
  int basis = 0;
  CouponDates dates;
};

// All four reads go through one ArgReader, so the leftmost bad argument decides the error.
// coupon_dates runs only once every read has succeeded, and it gives #NUM! when settlement is on
// or after maturity.
std::expected<CouponArgs, CellError> coupon_args(std::span<const Arg> args) {
  ArgReader in(args);
  const double s = in.date(0);
  const double m = in.date(1);
  const int f = in.frequency(2);
  const int b = in.basis(3);
  if (!in.ok()) return std::unexpected(in.error());
  auto dates = coupon_dates(s, m, f);
  if (!dates) return std::unexpected(dates.error());
  return CouponArgs{s, m, f, b, *dates};
}

// Selects which result coupon_impl returns. Each COUP function is one instance of the template.
enum class Coupon { DaysBefore, Days, DaysToNext, Next, Previous, Count };

template <Coupon C>
Value coupon_impl(std::span<const Arg> args, functions::FunctionEnv&) {
  auto c = coupon_args(args);
  if (!c) return Value::error(c.error());
  const CouponDates& d = c->dates;
  const bool thirty = c->basis == 0 || c->basis == 4;
  switch (C) {
    case Coupon::DaysBefore: return result(day_count(d.previous, c->settlement, c->basis));
    case Coupon::Days: return result(period_days(d.previous, d.next, c->basis, c->frequency));
    case Coupon::DaysToNext: {
      // Actual-day bases take the calendar difference. The 30/360 bases take the nominal period of
      // 360/f days minus the accrued days, so with f = 2 and 60 accrued days the result is 120,
      // and COUPDAYBS plus COUPDAYSNC is always 360/f.
      if (!thirty) return result(d.next - c->settlement);
      auto a = day_count(d.previous, c->settlement, c->basis);
      if (!a) return Value::error(a.error());
      return result(360.0 / c->frequency - *a);
    }
    case Coupon::Next: return result(d.next);
    case Coupon::Previous: return result(d.previous);
    case Coupon::Count: return result(static_cast<double>(d.coupons));
  }
  return Value::error(CellError::Num);
}

// The par argument: 1000 when left out (absent, or an empty argument typed directly); an empty cell
// reached through a reference reads 0.
Number par_arg(std::span<const Arg> args, size_t i) {
  if (i >= args.size() || (args[i].value.is_empty() && !args[i].from_ref)) return kDefaultPar;
  return args::number_arg(args, i);
}

Value accrintm_impl(std::span<const Arg> args, functions::FunctionEnv&) {
  ArgReader in(args);
  const double issue = in.date(0);
  const double settlement = in.date(1);
  const double rate = in.number(2);
  // par is read outside the reader, and take adds its error to the run in argument order.
  const double par = in.take(par_arg(args, 3));
  const int basis = in.basis(4);
  if (!in.ok()) return Value::error(in.error());
  // These checks come after all reads, so a read error beats their #NUM!.
  if (issue >= settlement || rate <= 0 || par <= 0) return Value::error(CellError::Num);
  // The interest is simple interest over the year fraction. Rate 0.1, par 1000 and half a year
  // give 50.
  auto y = year_fraction(issue, settlement, basis);
  if (!y) return result(y);
  return result(rate * par * *y);
}

Value accrint_impl(std::span<const Arg> args, functions::FunctionEnv&) {
  ArgReader in(args);
  const double issue = in.date(0);
  const double first_interest = in.date(1);
  const double settlement = in.date(2);
  const double rate = in.number(3);
  const double par = in.take(par_arg(args, 4));
  const int frequency = in.frequency(5);
  const int basis = in.basis(6);
  // calc_method defaults to true, which accrues from issue.
  const bool from_issue = in.flag_or(7, true);
  if (!in.ok()) return Value::error(in.error());
  if (issue >= settlement || rate <= 0 || par <= 0) return Value::error(CellError::Num);

  // The grid is anchored on first_interest. When its day is the last of its month, eom keeps every
  // grid date at a month end.
  auto anchor = date_parts(first_interest);
  if (!anchor) return Value::error(anchor.error());
  // The months per period are 12/frequency: frequencies 1, 2 and 4 give 12, 6 and 3.
  const Grid grid{*anchor, end_of_month(*anchor), first_interest, frequency, 12 / frequency};
  double start = issue;
  if (first_interest < settlement && !from_issue) {
    // Only the coupon period that holds settlement accrues.
    auto k = coupon_period_index(settlement, grid);
    if (!k) return Value::error(k.error());
    auto q = grid.at(*k);
    if (!q) return Value::error(q.error());
    // Accrual then starts at the coupon date on or before settlement. In every other case it
    // starts at issue.
    start = *q;
  }
  auto sum = accrued_periods(grid, start, settlement, basis);
  if (!sum) return Value::error(sum.error());
  // Each whole period accrues rate * par / frequency. Rate 0.08, par 1000, frequency 2 and 1.5
  // periods give 40 * 1.5 = 60.
  return result(rate * par / frequency * *sum);
}

using namespace rows;

constexpr FunctionDef kRows[] = {
    {"ACCRINT", kS, "ACCRINT(issue, first_interest, settlement, rate, par, frequency, [basis], [calc_method])",
     "Accrued interest of a security paying periodic interest.", 6, 8, &accrint_impl, F, false},
    {"ACCRINTM", kS, "ACCRINTM(issue, settlement, rate, [par], [basis])",
     "Accrued interest of a security paying interest at maturity.", 3, 5, &accrintm_impl, F, false},
    {"COUPDAYBS", kS, "COUPDAYBS(settlement, maturity, frequency, [basis])",
     "Days from the start of the coupon period to settlement.", 3, 4, &coupon_impl<Coupon::DaysBefore>, F, false},
    {"COUPDAYS", kS, "COUPDAYS(settlement, maturity, frequency, [basis])",
     "Days in the coupon period that contains settlement.", 3, 4, &coupon_impl<Coupon::Days>, F, false},
    {"COUPDAYSNC", kS, "COUPDAYSNC(settlement, maturity, frequency, [basis])",
     "Days from settlement to the next coupon date.", 3, 4, &coupon_impl<Coupon::DaysToNext>, F, false},
    {"COUPNCD", kS, "COUPNCD(settlement, maturity, frequency, [basis])", "Next coupon date after settlement.", 3, 4,
     &coupon_impl<Coupon::Next>, F, false},
    {"COUPPCD", kS, "COUPPCD(settlement, maturity, frequency, [basis])",
     "Previous coupon date on or before settlement.", 3, 4, &coupon_impl<Coupon::Previous>, F, false},
    {"COUPNUM", kS, "COUPNUM(settlement, maturity, frequency, [basis])",
     "Number of coupons payable between settlement and maturity.", 3, 4, &coupon_impl<Coupon::Count>, F, false},
};

}  // namespace

}  // namespace tabryn::financial

namespace tabryn::functions::fam {
std::span<const FunctionDef> financial_coupon_rows() { return financial::kRows; }
}  // namespace tabryn::functions::fam
