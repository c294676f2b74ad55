// Securities whose first or last coupon period is irregular (ODDFPRICE, ODDFYIELD, ODDLPRICE, ODDLYIELD).
// The odd period is cut into quasi-coupon periods of the regular length laid on the month grid of the
// first coupon (or of the last interest date); its days, accrued days and remaining days are summed over
// them, each divided by the length of its own quasi-coupon period.
#include <algorithm>
#include <cmath>

#include "families/finance_rows.h"
#include "families/financial_common.h"
#include "tabryn/functions/args.h"

namespace tabryn::financial {

namespace {

using functions::FunctionEnv;

// Bounds the quasi-coupon walk in both directions so that an odd period spanning absurdly many
// periods ends in #NUM! rather than looping on.
constexpr int64_t kMaxQuasiPeriods = 40'000;
constexpr int kMaxYieldDoublings = 60;
// Per coupon period, so 1 + y / frequency at the lowest yield is 0.000001 and the discount factor
// stays positive.
constexpr double kLowestYieldPerCoupon = -0.999999;

// Filled by odd_first_periods and read by odd_first_dirty and the price and yield functions; days,
// accrued and to_next are in units of quasi-coupon periods.
struct OddFirst {
  double coupons = 0;        // N: coupons after the first coupon up to maturity
  double quasi_before = 0;   // Nq: whole quasi-coupon periods from settlement's to the first coupon
  double to_next = 0;        // DSC/NL of settlement's quasi-coupon period
  double days = 0;           // ΣDC/NL
  double accrued = 0;        // ΣA/NL
};

struct OddLast {
  double days = 0;     // ΣDC/NL
  double accrued = 0;  // ΣA/NL
  double to_end = 0;   // ΣDSC/NL
};

// A day count over [from, to] when to lies after from, else 0.
Number span_days(double from, double to, int basis) {
  // Quasi-coupon periods that lie partly before issue or after settlement pass clipped spans that
  // may be empty, which count as zero days here.
  if (to <= from) return 0.0;
  return day_count(from, to, basis);
}

// Walks backward from the first coupon, one quasi-coupon period per step: cur is period j's end
// and prev its start, both taken from the first coupon's date. Each period adds its days from the
// later of prev and issue, and its accrued days up to settlement, divided by that period's own
// length NL.
std::expected<OddFirst, CellError> odd_first_periods(double settlement, double maturity, double issue,
                                                     double first_coupon, int frequency, int basis) {
  // Dates must run issue < settlement < first_coupon < maturity; this order also guarantees that
  // the walk finds settlement's period before it reaches issue and stops.
  if (!(settlement > issue && maturity > first_coupon && first_coupon > settlement)) {
    return std::unexpected(CellError::Num);
  }
  auto anchor = date_parts(first_coupon);
  if (!anchor) return std::unexpected(anchor.error());
  const bool eom = end_of_month(*anchor);
  // Months per coupon period, for example 6 when frequency is 2.
  const int64_t months = 12 / frequency;
  OddFirst out;
  auto cur = add_months(*anchor, 0, eom);
  if (!cur) return std::unexpected(cur.error());
  for (int64_t j = 0;; ++j) {
    if (j >= kMaxQuasiPeriods) return std::unexpected(CellError::Num);
    // Each start is counted from the anchor, not from the previous date, so a day cut short in one
    // month does not carry into later ones.
    auto prev = add_months(*anchor, -(j + 1) * months, eom);
    if (!prev) return std::unexpected(prev.error());
    const double nl = period_days(*prev, *cur, basis, frequency);
    if (nl <= 0) return std::unexpected(CellError::Num);
    const double start = std::max(*prev, issue);
    auto dc = span_days(start, *cur, basis);
    if (!dc) return std::unexpected(dc.error());
    auto a = span_days(start, std::min(settlement, *cur), basis);
    if (!a) return std::unexpected(a.error());
    out.days += *dc / nl;
    out.accrued += *a / nl;
    // Settlement's own period fixes the discounting point: to_next is the fraction left to that
    // period's end and quasi_before the j whole periods from there to the first coupon.
    if (*prev <= settlement && settlement < *cur) {
      auto dsc = day_count(settlement, *cur, basis);
      if (!dsc) return std::unexpected(dsc.error());
      out.to_next = *dsc / nl;
      out.quasi_before = static_cast<double>(j);
    }
    // The quasi-coupon period that holds issue is the last.
    if (issue >= *prev) break;
    cur = prev;
  }
  // N counts the regular coupons from the first coupon to maturity; the first coupon itself is
  // priced separately through days.
  auto dates = coupon_dates(first_coupon, maturity, frequency);
  if (!dates) return std::unexpected(dates.error());
  out.coupons = static_cast<double>(dates->coupons);
  return out;
}

// Walks forward from the last interest date over quasi-coupon periods on its month grid, cutting
// the last one at maturity, and sums days, accrued days up to settlement and days from settlement
// to the period's end, each over that period's own length.
std::expected<OddLast, CellError> odd_last_periods(double settlement, double maturity, double last_interest,
                                                   int frequency, int basis) {
  // Dates must run last_interest < settlement < maturity.
  if (!(maturity > settlement && settlement > last_interest)) return std::unexpected(CellError::Num);
  auto anchor = date_parts(last_interest);
  if (!anchor) return std::unexpected(anchor.error());
  const bool eom = end_of_month(*anchor);
  const int64_t months = 12 / frequency;
  OddLast out;
  double h = last_interest;
  for (int64_t j = 1;; ++j) {
    if (j > kMaxQuasiPeriods) return std::unexpected(CellError::Num);
    auto next = add_months(*anchor, j * months, eom);
    if (!next) return std::unexpected(next.error());
    // NL is the length of the full quasi-coupon period, even when maturity cuts the counted days
    // short.
    const double nl = period_days(h, *next, basis, frequency);
    if (nl <= 0) return std::unexpected(CellError::Num);
    const double end = std::min(*next, maturity);
    auto dc = span_days(h, end, basis);
    if (!dc) return std::unexpected(dc.error());
    auto a = span_days(h, std::min(settlement, end), basis);
    if (!a) return std::unexpected(a.error());
    auto dsc = span_days(std::max(settlement, h), end, basis);
    if (!dsc) return std::unexpected(dsc.error());
    out.days += *dc / nl;
    out.accrued += *a / nl;
    out.to_end += *dsc / nl;
    // The period reaching or passing maturity is the last one summed.
    if (*next >= maturity) break;
    h = *next;
  }
  return out;
}

struct OddArgs {
  double rate = 0;
  double x = 0;  // yld or pr
  double redemption = 0;
  int frequency = 1;
};

// Reads rate, x, redemption, frequency and basis from argument `at` on; #NUM! for a negative rate or a
// redemption not above 0.
std::expected<OddArgs, CellError> odd_numbers(ArgReader& in, size_t at, int& basis) {
  OddArgs a;
  a.rate = in.number(at);
  a.x = in.number(at + 1);
  a.redemption = in.number(at + 2);
  a.frequency = in.frequency(at + 3);
  basis = in.basis(at + 4);
  // Reads only store their failure in the reader, so one check here reports the first error among
  // all five arguments.
  if (!in.ok()) return std::unexpected(in.error());
  if (a.rate < 0 || a.redemption <= 0) return std::unexpected(CellError::Num);
  return a;
}

struct OddFirstCall {
  OddArgs a;
  OddFirst p;
};

// Arguments 0 to 3 are settlement, maturity, issue and first coupon; the numbers start at 4.
std::expected<OddFirstCall, CellError> odd_first_args(std::span<const Arg> args) {
  ArgReader in(args);
  double dates[4] = {};
  for (size_t i = 0; i < 4; ++i) dates[i] = in.date(i);
  int basis = 0;
  auto a = odd_numbers(in, 4, basis);
  if (!a) return std::unexpected(a.error());
  auto p = odd_first_periods(dates[0], dates[1], dates[2], dates[3], a->frequency, basis);
  if (!p) return std::unexpected(p.error());
  return OddFirstCall{*a, *p};
}

// The dirty price of an odd-first security at yield y (accrued interest not yet taken off).
double odd_first_dirty(const OddFirst& p, const OddArgs& a, double y) {
  const double f = a.frequency;
  const double c = 100 * a.rate / f;
  const double z = 1 + y / f;
  // Exponent to the first coupon in periods: with quasi_before 1 and to_next 0.4 the first coupon
  // is discounted by z to the power 1.4.
  const double l = p.quasi_before + p.to_next;
  // The first coupon is scaled by days, the odd period's length in regular periods; redemption
  // falls due with the last of the coupons regular periods after the first coupon.
  double price = p.days * c / std::pow(z, l) + a.redemption / std::pow(z, p.coupons + l);
  for (double k = 1; k <= p.coupons; ++k) price += c / std::pow(z, l + k);
  return price;
}

Value oddfprice_impl(std::span<const Arg> args, FunctionEnv&) {
  auto call = odd_first_args(args);
  if (!call) return Value::error(call.error());
  // ODDFPRICE refuses a negative yield, while ODDFYIELD below searches down to just above minus
  // frequency.
  if (call->a.x < 0) return Value::error(CellError::Num);
  const double c = 100 * call->a.rate / call->a.frequency;
  return result(odd_first_dirty(call->p, call->a, call->a.x) - call->p.accrued * c);
}

// Solves clean price = pr for the yield: hi starts at 1 and doubles, at most 60 times, while the
// price there is still above pr; without a bracket between lo and hi the result is #NUM!.
Value oddfyield_impl(std::span<const Arg> args, FunctionEnv&) {
  auto call = odd_first_args(args);
  if (!call) return Value::error(call.error());
  const double pr = call->a.x;
  if (pr <= 0) return Value::error(CellError::Num);
  const double accrued = call->p.accrued * 100 * call->a.rate / call->a.frequency;
  const auto clean = [&](double y) { return odd_first_dirty(call->p, call->a, y) - accrued; };
  double hi = 1;
  for (int i = 0; i < kMaxYieldDoublings && clean(hi) > pr; ++i) hi *= 2;
  const double lo = kLowestYieldPerCoupon * call->a.frequency;
  if (!(clean(lo) - pr >= 0 && clean(hi) - pr <= 0)) return Value::error(CellError::Num);
  // The predicate is true where the clean price at mid is still above pr.
  return result(bisect(lo, hi, kBisections, [&](double mid) { return clean(mid) > pr; }));
}

struct OddLastCall {
  OddArgs a;
  OddLast p;
};

// Arguments 0 to 2 are settlement, maturity and last interest; the numbers start at 3.
std::expected<OddLastCall, CellError> odd_last_args(std::span<const Arg> args) {
  ArgReader in(args);
  double dates[3] = {};
  for (size_t i = 0; i < 3; ++i) dates[i] = in.date(i);
  int basis = 0;
  auto a = odd_numbers(in, 3, basis);
  if (!a) return std::unexpected(a.error());
  auto p = odd_last_periods(dates[0], dates[1], dates[2], a->frequency, basis);
  if (!p) return std::unexpected(p.error());
  return OddLastCall{*a, *p};
}

Value oddlprice_impl(std::span<const Arg> args, FunctionEnv&) {
  auto call = odd_last_args(args);
  if (!call) return Value::error(call.error());
  const OddArgs& a = call->a;
  const OddLast& p = call->p;
  if (a.x < 0) return Value::error(CellError::Num);
  const double c = 100 * a.rate / a.frequency;
  // The last coupon, scaled by the odd period's days, and redemption are discounted by simple
  // interest over to_end, then the accrued coupon is taken off.
  return result((p.days * c + a.redemption) / (1 + p.to_end * a.x / a.frequency) - p.accrued * c);
}

Value oddlyield_impl(std::span<const Arg> args, FunctionEnv&) {
  auto call = odd_last_args(args);
  if (!call) return Value::error(call.error());
  const OddArgs& a = call->a;
  const OddLast& p = call->p;
  // to_end divides the result, so a settlement with no remaining days gives #NUM!.
  if (a.x <= 0 || p.to_end <= 0) return Value::error(CellError::Num);
  const double c = 100 * a.rate / a.frequency;
  // u is the dirty price, pr plus accrued interest.
  const double u = a.x + p.accrued * c;
  if (u <= 0) return Value::error(CellError::Num);
  // Solves the ODDLPRICE formula for the yield: from u = (days * c + redemption) / (1 + to_end * y
  // / frequency) follows y = frequency * ((days * c + redemption - u) / u) / to_end.
  return result(a.frequency * ((p.days * c + a.redemption - u) / u) / p.to_end);
}

using namespace rows;

// Each row gives the minimum and maximum argument counts; only basis is optional.
constexpr FunctionDef kRows[] = {
    {"ODDFPRICE", kS,
     "ODDFPRICE(settlement, maturity, issue, first_coupon, rate, yld, redemption, frequency, [basis])",
     "Price per 100 face value of a security with an odd first period.", 8, 9, &oddfprice_impl, F, false},
    {"ODDFYIELD", kS, "ODDFYIELD(settlement, maturity, issue, first_coupon, rate, pr, redemption, frequency, [basis])",
     "Yield of a security with an odd first period.", 8, 9, &oddfyield_impl, F, false},
    {"ODDLPRICE", kS, "ODDLPRICE(settlement, maturity, last_interest, rate, yld, redemption, frequency, [basis])",
     "Price per 100 face value of a security with an odd last period.", 7, 8, &oddlprice_impl, F, false},
    {"ODDLYIELD", kS, "ODDLYIELD(settlement, maturity, last_interest, rate, pr, redemption, frequency, [basis])",
     "Yield of a security with an odd last period.", 7, 8, &oddlyield_impl, F, false},
};

}  // namespace

}  // namespace tabryn::financial

namespace tabryn::functions::fam {
std::span<const FunctionDef> financial_odd_period_rows() { return financial::kRows; }
}  // namespace tabryn::functions::fam
