// Securities, priced per 100 of face value: discounted securities (DISC, PRICEDISC, YIELDDISC, INTRATE,
// RECEIVED), Treasury bills (TBILLPRICE, TBILLYIELD, TBILLEQ), interest at maturity (PRICEMAT, YIELDMAT)
// and periodic coupons (PRICE, YIELD, DURATION, MDURATION).
#include <algorithm>
#include <cmath>

#include "families/finance_rows.h"
#include "families/financial_common.h"
#include "tabryn/core/date.h"
#include "tabryn/functions/args.h"

namespace tabryn::financial {

namespace {

using functions::FunctionEnv;

// YIELD doubles its upper bound at most this many times looking for a bracket.
constexpr int kMaxYieldDoublings = 60;
// The lower bound of the yield bracket, per coupon a year: just above a total loss.
constexpr double kLowestYieldPerCoupon = -0.999999;
// The simple T-bill formula serves up to this many days.
constexpr double kTbillShortDays = 182;

// The year of the discount functions by basis.
double year_basis(int basis, double settlement) {
  // Basis 1 takes 366 when settlement falls in a leap year and 365 otherwise, also when the date
  // cannot be split; basis 3 takes 365 and every other basis 360.
  switch (basis) {
    case 1: {
      auto p = date_parts(settlement);
      return p && core::is_leap_year(p->year) ? 366 : 365;
    }
    case 3: return 365;
    default: return 360;
  }
}

// x and y are the third and fourth arguments, whose meaning differs by function: price, discount
// or investment, then redemption or discount.
struct DiscountArgs {
  double x = 0;
  double y = 0;
  double years = 0;  // DSM / B
};

std::expected<DiscountArgs, CellError> discount_args(std::span<const Arg> args) {
  ArgReader in(args);
  const double settlement = in.date(0);
  const double maturity = in.date(1);
  const double x = in.number(2);
  const double y = in.number(3);
  const int basis = in.basis(4);
  if (!in.ok()) return std::unexpected(in.error());
  if (settlement >= maturity || x <= 0 || y <= 0) return std::unexpected(CellError::Num);
  auto dsm = day_count(settlement, maturity, basis);
  if (!dsm) return std::unexpected(dsm.error());
  // For example 90 counted days at basis 0 give years = 90 / 360 = 0.25.
  return DiscountArgs{x, y, *dsm / year_basis(basis, settlement)};
}

enum class Discount { Disc, PriceDisc, YieldDisc, IntRate, Received };

// K is fixed at compile time, so each row gets its own instantiation and the switch picks one
// formula; the return after it is reached only by a value outside the enumeration.
template <Discount K>
Value discount_impl(std::span<const Arg> args, FunctionEnv&) {
  auto a = discount_args(args);
  if (!a) return Value::error(a.error());
  const double x = a->x, y = a->y, t = a->years;
  switch (K) {
    // DISC with pr 97.5, redemption 100 and 0.25 years: (1 - 0.975) / 0.25 = 0.1.
    case Discount::Disc: return result((1 - x / y) / t);
    // PRICEDISC with discount 0.1, redemption 100 and 0.25 years: 100 - 0.1 * 100 * 0.25 = 97.5.
    case Discount::PriceDisc: return result(y - x * y * t);
    case Discount::YieldDisc: return result((y / x - 1) / t);
    case Discount::IntRate: return result((y - x) / x / t);
    case Discount::Received: {
      const double d = 1 - y * t;
      // A discount times the years of 1 or more would leave nothing to divide by, so it gives
      // #NUM!.
      if (d <= 0) return Value::error(CellError::Num);
      return result(x / d);
    }
  }
  return Value::error(CellError::Num);
}

struct TbillArgs {
  double days = 0;
  double x = 0;
};

// Bills count actual calendar days as the difference of the two serials, whatever the basis
// elsewhere.
std::expected<TbillArgs, CellError> tbill_args(std::span<const Arg> args) {
  ArgReader in(args);
  const double settlement = in.date(0);
  const double maturity = in.date(1);
  const double x = in.number(2);
  if (!in.ok()) return std::unexpected(in.error());
  if (settlement >= maturity || x <= 0) return std::unexpected(CellError::Num);
  // A bill runs at most a year: to the same day of the same month a year on (29 February to 28 February).
  auto p = date_parts(settlement);
  if (!p) return std::unexpected(p.error());
  const int64_t year = p->year + 1;
  if (year > 9999) return std::unexpected(CellError::Num);
  auto year_on =
      core::date_to_serial(DateSystem::D1900, year, p->month, std::min<int64_t>(p->day, month_length(year, p->month)));
  if (!year_on) return std::unexpected(CellError::Num);
  // Maturity exactly a year on is still accepted.
  if (maturity > *year_on) return std::unexpected(CellError::Num);
  return TbillArgs{maturity - settlement, x};
}

Value tbillprice_impl(std::span<const Arg> args, FunctionEnv&) {
  auto a = tbill_args(args);
  if (!a) return Value::error(a.error());
  // Example: 90 days at discount 0.05 give 100 * (1 - 0.0125) = 98.75; a discount large enough to
  // make the price non-positive gives #NUM!.
  const double price = 100 * (1 - a->days * a->x / 360);
  if (price <= 0) return Value::error(CellError::Num);
  return result(price);
}

Value tbillyield_impl(std::span<const Arg> args, FunctionEnv&) {
  auto a = tbill_args(args);
  if (!a) return Value::error(a.error());
  // Example: pr 98.75 over 90 days gives 1.25 / 98.75 * 4, about 0.0506.
  return result((100 - a->x) / a->x * 360 / a->days);
}

Value tbilleq_impl(std::span<const Arg> args, FunctionEnv&) {
  auto a = tbill_args(args);
  if (!a) return Value::error(a.error());
  const double dsm = a->days;
  const double discount = a->x;
  // Example: 90 days at 0.05 give 18.25 / 355.5, about 0.0513.
  if (dsm <= kTbillShortDays) return result(365 * discount / (360 - dsm * discount));
  // Beyond half a year the bond equivalent compounds once: the root of a quadratic.
  const double price = 100 * (1 - dsm * discount / 360);
  if (price <= 0) return Value::error(CellError::Num);
  // b is the bill's life in years of 365 days; the price from TBILLPRICE's formula feeds the
  // quadratic.
  const double b = dsm / 365;
  const double c = b * b - (2 * b - 1) * (1 - 100 / price);
  if (c < 0) return Value::error(CellError::Num);
  return result((std::sqrt(c) - b) / (b - 0.5));
}

// dim, dsm and a are all year fractions by the given basis.
struct MaturityArgs {
  double dim = 0;  // issue to maturity, in years
  double dsm = 0;  // settlement to maturity
  double a = 0;    // issue to settlement
  double rate = 0;
  double x = 0;
};

std::expected<MaturityArgs, CellError> maturity_args(std::span<const Arg> args) {
  ArgReader in(args);
  const double settlement = in.date(0);
  const double maturity = in.date(1);
  const double issue = in.date(2);
  const double rate = in.number(3);
  const double x = in.number(4);
  const int basis = in.basis(5);
  if (!in.ok()) return std::unexpected(in.error());
  // Dates must run issue < settlement < maturity; rate and x may be zero but not negative.
  if (settlement >= maturity || settlement <= issue || rate < 0 || x < 0) return std::unexpected(CellError::Num);
  // take keeps a failed year fraction as the reader's error, which the check after these three
  // lines reports.
  const double dim = in.take(year_fraction(issue, maturity, basis));
  const double dsm = in.take(year_fraction(settlement, maturity, basis));
  const double a = in.take(year_fraction(issue, settlement, basis));
  if (!in.ok()) return std::unexpected(in.error());
  return MaturityArgs{dim, dsm, a, rate, x};
}

Value pricemat_impl(std::span<const Arg> args, FunctionEnv&) {
  auto m = maturity_args(args);
  if (!m) return Value::error(m.error());
  // Redemption plus interest over the whole life, discounted by simple interest over the rest,
  // less the interest accrued from issue to settlement.
  return result((100 + m->dim * m->rate * 100) / (1 + m->dsm * m->x) - m->a * m->rate * 100);
}

Value yieldmat_impl(std::span<const Arg> args, FunctionEnv&) {
  auto m = maturity_args(args);
  if (!m) return Value::error(m.error());
  if (m->dsm == 0 || m->x <= 0) return Value::error(CellError::Num);
  // u is the price per 1 of face plus accrued interest, the amount paid at settlement.
  const double u = m->x / 100 + m->a * m->rate;
  // Solves PRICEMAT's formula for the yield, with redemption and interest per 1 of face.
  return result(((1 + m->dim * m->rate) - u) / u / m->dsm);
}

}  // namespace

// The clean price per 100: with one coupon left simple interest over the rest of the period, otherwise
// every flow discounted at the yield per period.
double bond_price(const CouponSchedule& s, double rate, double yld, double redemption) {
  const double f = s.frequency;
  const double c = 100 * rate / f;
  // fraction is the part of the current period left to the next coupon, and accrued the coupon
  // share already earned.
  const double fraction = s.to_next / s.period;
  const double accrued = c * s.accrued / s.period;
  if (s.coupons == 1) return (redemption + c) / (1 + yld * fraction / f) - accrued;
  const double z = 1 + yld / f;
  // Flows fall fraction, 1 + fraction, ... periods ahead: with 3 coupons and fraction 0.5 the
  // coupons are discounted 0.5, 1.5 and 2.5 periods and redemption 2.5.
  double price = redemption / std::pow(z, s.coupons - 1 + fraction);
  for (double k = 1; k <= s.coupons; ++k) price += c / std::pow(z, k - 1 + fraction);
  return price - accrued;
}

namespace {

struct BondArgs {
  CouponSchedule schedule;
  double rate = 0;
  double x = 0;
  double redemption = 0;
};

// PRICE and YIELD: settlement, maturity, rate, yld or pr, redemption, frequency and basis.
std::expected<BondArgs, CellError> bond_args(std::span<const Arg> args, bool price_given) {
  ArgReader in(args);
  const double settlement = in.date(0);
  const double maturity = in.date(1);
  const double rate = in.number(2);
  const double x = in.number(3);
  const double redemption = in.number(4);
  const int frequency = in.frequency(5);
  const int basis = in.basis(6);
  if (!in.ok()) return std::unexpected(in.error());
  // A given price must be above 0; a given yield may be 0 but not negative.
  const bool x_bad = price_given ? x <= 0 : x < 0;
  if (rate < 0 || x_bad || redemption <= 0) return std::unexpected(CellError::Num);
  auto schedule = coupon_schedule(settlement, maturity, frequency, basis);
  if (!schedule) return std::unexpected(schedule.error());
  return BondArgs{*schedule, rate, x, redemption};
}

Value price_impl(std::span<const Arg> args, FunctionEnv&) {
  auto b = bond_args(args, false);
  if (!b) return Value::error(b.error());
  return result(bond_price(b->schedule, b->rate, b->x, b->redemption));
}

}  // namespace

// With one coupon left the simple-interest price is solved in closed form; otherwise the yield is
// bracketed and bisected as in the odd-period yields.
Number bond_yield(const CouponSchedule& s, double rate, double pr, double redemption) {
  const double f = s.frequency;
  if (s.coupons == 1) {
    const double g = redemption / 100 + rate / f;
    const double h = pr / 100 + (s.accrued / s.period) * rate / f;
    // From pr + accrued = (redemption + c) / (1 + y * fraction / f), with g and h as those two
    // amounts per 1 of face, y = f * (g - h) / h / fraction.
    return f * ((g - h) / h) * s.period / s.to_next;
  }
  const auto price = [&](double y) { return bond_price(s, rate, y, redemption); };
  double hi = 1;
  // hi may grow to 2 to the power 60 before the search gives up.
  for (int i = 0; i < kMaxYieldDoublings && price(hi) > pr; ++i) hi *= 2;
  const double lo = kLowestYieldPerCoupon * f;
  if (!(price(lo) - pr >= 0 && price(hi) - pr <= 0)) return std::unexpected(CellError::Num);
  // The predicate is true where the price at mid is still above pr.
  return bisect(lo, hi, kBisections, [&](double mid) { return price(mid) > pr; });
}

namespace {

Value yield_impl(std::span<const Arg> args, FunctionEnv&) {
  auto b = bond_args(args, true);
  if (!b) return Value::error(b.error());
  return result(bond_yield(b->schedule, b->rate, b->x, b->redemption));
}

template <bool Modified>
Value duration_impl(std::span<const Arg> args, FunctionEnv&) {
  ArgReader in(args);
  const double settlement = in.date(0);
  const double maturity = in.date(1);
  const double coupon = in.number(2);
  const double yld = in.number(3);
  const int frequency = in.frequency(4);
  const int basis = in.basis(5);
  if (!in.ok()) return Value::error(in.error());
  if (coupon < 0 || yld < 0) return Value::error(CellError::Num);
  auto s = coupon_schedule(settlement, maturity, frequency, basis);
  if (!s) return Value::error(s.error());
  // A schedule without coupons has no flows to weight.
  if (s->coupons < 1) return Value::error(CellError::Num);
  const double f = frequency;
  const double z = 1 + yld / f;
  double weighted = 0;
  double total = 0;
  for (double k = 1; k <= s->coupons; ++k) {
    // t is the time of the k-th flow in periods: the first at the fraction left of the current
    // period, each later one a period on.
    const double t = k - 1 + s->to_next / s->period;
    // The last flow adds redemption at 100 to the coupon.
    const double flow = 100 * coupon / f + (k == s->coupons ? 100 : 0);
    const double v = flow / std::pow(z, t);
    weighted += t * v;
    total += v;
  }
  if (total == 0) return Value::error(CellError::Num);
  // The weighted mean time in periods divided by f gives years; for example 3.8 periods at f 2
  // give 1.9, and the modified duration divides that by z.
  const double d = weighted / total / f;
  return result(Modified ? d / z : d);
}

using namespace rows;

// Each row gives the minimum and maximum argument counts; only basis is optional.
constexpr FunctionDef kRows[] = {
    {"DISC", kS, "DISC(settlement, maturity, pr, redemption, [basis])", "Discount rate of a security.", 4, 5,
     &discount_impl<Discount::Disc>, F, false},
    {"PRICEDISC", kS, "PRICEDISC(settlement, maturity, discount, redemption, [basis])",
     "Price per 100 face value of a discounted security.", 4, 5, &discount_impl<Discount::PriceDisc>, F, false},
    {"YIELDDISC", kS, "YIELDDISC(settlement, maturity, pr, redemption, [basis])",
     "Annual yield of a discounted security.", 4, 5, &discount_impl<Discount::YieldDisc>, F, false},
    {"INTRATE", kS, "INTRATE(settlement, maturity, investment, redemption, [basis])",
     "Interest rate of a fully invested security.", 4, 5, &discount_impl<Discount::IntRate>, F, false},
    {"RECEIVED", kS, "RECEIVED(settlement, maturity, investment, discount, [basis])",
     "Amount received at maturity for a fully invested security.", 4, 5, &discount_impl<Discount::Received>, F,
     false},
    {"TBILLPRICE", kS, "TBILLPRICE(settlement, maturity, discount)", "Price per 100 face value of a Treasury bill.",
     3, 3, &tbillprice_impl, F, false},
    {"TBILLYIELD", kS, "TBILLYIELD(settlement, maturity, pr)", "Yield of a Treasury bill.", 3, 3, &tbillyield_impl,
     F, false},
    {"TBILLEQ", kS, "TBILLEQ(settlement, maturity, discount)", "Bond-equivalent yield of a Treasury bill.", 3, 3,
     &tbilleq_impl, F, false},
    {"PRICEMAT", kS, "PRICEMAT(settlement, maturity, issue, rate, yld, [basis])",
     "Price per 100 face value of a security paying interest at maturity.", 5, 6, &pricemat_impl, F, false},
    {"YIELDMAT", kS, "YIELDMAT(settlement, maturity, issue, rate, pr, [basis])",
     "Annual yield of a security paying interest at maturity.", 5, 6, &yieldmat_impl, F, false},
    {"PRICE", kS, "PRICE(settlement, maturity, rate, yld, redemption, frequency, [basis])",
     "Price per 100 face value of a security paying periodic interest.", 6, 7, &price_impl, F, false},
    {"YIELD", kS, "YIELD(settlement, maturity, rate, pr, redemption, frequency, [basis])",
     "Yield of a security paying periodic interest.", 6, 7, &yield_impl, F, false},
    {"DURATION", kS, "DURATION(settlement, maturity, coupon, yld, frequency, [basis])",
     "Macaulay duration of a security with periodic interest.", 5, 6, &duration_impl<false>, F, false},
    {"MDURATION", kS, "MDURATION(settlement, maturity, coupon, yld, frequency, [basis])",
     "Modified duration of a security with periodic interest.", 5, 6, &duration_impl<true>, F, false},
};

}  // namespace

}  // namespace tabryn::financial

namespace tabryn::functions::fam {
std::span<const FunctionDef> financial_security_rows() { return financial::kRows; }
}  // namespace tabryn::functions::fam
