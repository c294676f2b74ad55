// What the financial family's files share: the argument readers, the day-count bases, the coupon month
// grid and schedule, and the rate search. Every date here is a serial of the 1900 date system.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>

#include "tabryn/core/value.h"
#include "tabryn/functions/args.h"
#include "tabryn/functions/function_def.h"

namespace tabryn::financial {

using functions::Arg;
using Number = std::expected<double, CellError>;

inline constexpr double kLastSerial = 2958465;
// Limits of the searches over the coupon grid.
inline constexpr int64_t kMaxCouponSteps = 100'000;
inline constexpr int64_t kMaxGridDates = 400'001;
inline constexpr int64_t kGridIndexClamp = 200'000;

// The number of a finished result: not finite is #NUM!, -0 is 0.
inline Value result(double x) {
  if (!std::isfinite(x)) return Value::error(CellError::Num);
  return Value::number(x == 0 ? 0.0 : x);
}
inline Value result(const Number& r) { return r ? result(*r) : Value::error(r.error()); }

// A date argument: truncated toward zero, #NUM! outside 0..2958465. Unlike the date family's reader a
// fraction above -1 truncates to day 0 rather than failing, so the two stay apart.
Number date_arg(std::span<const Arg> args, size_t i);
// Optional basis, default 0, truncated; #NUM! outside 0..4.
std::expected<int, CellError> basis_arg(std::span<const Arg> args, size_t i);
// Frequency, truncated; #NUM! unless 1, 2 or 4.
std::expected<int, CellError> frequency_arg(std::span<const Arg> args, size_t i);

// Reads the arguments in order as numbers, optional ones (from `required` on) with their defaults; the
// first error ends it.
template <size_t N>
std::expected<std::array<double, N>, CellError> numbers(std::span<const Arg> args,
                                                        const std::array<double, N>& defaults = {},
                                                        size_t required = N) {
  std::array<double, N> out{};
  for (size_t i = 0; i < N; ++i) {
    auto x = i < required ? args::number_arg(args, i) : args::number_arg_or(args, i, defaults[i]);
    if (!x) return std::unexpected(x.error());
    out[i] = *x;
  }
  return out;
}

// Reads a function's arguments one after another. The first error met sticks: every later read gives 0
// without looking at its argument, so the function reports the error of its leftmost bad argument, as if
// each read had returned early. Check `ok()` once after the run of reads.
class ArgReader {
 public:
  explicit ArgReader(std::span<const Arg> args) : args_(args) {}

  double date(size_t i) { return failed() ? 0 : take(date_arg(args_, i)); }
  double number(size_t i) { return failed() ? 0 : take(args::number_arg(args_, i)); }
  int basis(size_t i) { return failed() ? 0 : take(basis_arg(args_, i)); }
  int frequency(size_t i) { return failed() ? 0 : take(frequency_arg(args_, i)); }
  bool flag_or(size_t i, bool fallback) {
    return failed() ? false : take(args::bool_arg_or(args_, i, fallback));
  }
  // Any other read, already made by the caller, joins the run.
  template <class T>
  T take(const std::expected<T, CellError>& r) {
    if (r) return *r;
    if (!error_) error_ = r.error();
    return T{};
  }

  bool ok() const { return !error_; }
  // The first error; only meaningful once ok() is false.
  CellError error() const { return error_.value_or(CellError::Value); }

 private:
  bool failed() const { return error_.has_value(); }
  std::span<const Arg> args_;
  std::optional<CellError> error_;
};

// What the family's tables of function rows share: scalar arguments, the Financial category.
namespace rows {
using functions::ArgKind;
using functions::Category;
using functions::FunctionDef;
inline constexpr ArgKind kS[] = {ArgKind::Scalar};
inline constexpr auto F = Category::Financial;
}  // namespace rows

struct DateParts {
  int64_t year = 0;
  int64_t month = 0;
  int64_t day = 0;  // day 0 (serial 0) read as 1
  bool operator==(const DateParts&) const = default;
};

// Gregorian month lengths (February 1900 has 28 days).
int month_length(int64_t year, int64_t month) noexcept;
// Parts of the truncated serial; #NUM! outside the calendar.
std::expected<DateParts, CellError> date_parts(double serial);
// The anchor's day is the last of its month.
bool end_of_month(const DateParts& p) noexcept;
// Grid date number k of the anchor: k months on, the anchor's day capped at the month's length, or the
// month's last day when `eom`; #NUM! outside the years 1900..9999.
Number add_months(const DateParts& anchor, int64_t k, bool eom);

// The US (NASD) 30/360 count from start to end (not reordered).
Number days_30_360_us(double start, double end);
// Days from start to end under the basis (0 US 30/360, 1-3 actual, 4 European 30/360).
Number day_count(double start, double end, int basis);
// The fraction of a year between a and b (in either order) under the basis.
Number year_fraction(double a, double b, int basis);

struct CouponDates {
  double previous = 0;  // on or before settlement
  double next = 0;      // after settlement
  int64_t coupons = 0;  // grid dates after settlement up to and including maturity
};
// The coupon dates around settlement on maturity's grid; #NUM! when settlement >= maturity, a grid date
// leaves the calendar or more than `max_steps` backward steps are needed.
std::expected<CouponDates, CellError> coupon_dates(double settlement, double maturity, int frequency,
                                                   int64_t max_steps = kMaxCouponSteps);

struct CouponSchedule {
  double coupons = 0;  // N
  double period = 0;   // E, days in the coupon period
  double accrued = 0;  // A, days from the previous coupon date to settlement
  double to_next = 0;  // DSC, days from settlement to the next coupon date
  int frequency = 1;
};
std::expected<CouponSchedule, CellError> coupon_schedule(double settlement, double maturity, int frequency,
                                                         int basis);

// The days of one coupon period on the grid: actual for basis 1, 365/f for basis 3, 360/f otherwise.
double period_days(double from, double to, int basis, int frequency) noexcept;

// ACCRINT goes through at most this many coupon periods.
inline constexpr int64_t kMaxAccrualPeriods = 100'001;
// The grid of a first-interest date: Q(k) is grid date number k * (12 / frequency) months.
struct Grid {
  DateParts anchor;
  bool eom = false;
  double first = 0;  // the anchor's serial
  int frequency = 1;
  int64_t months = 12;
  Number at(int64_t k) const { return add_months(anchor, k * months, eom); }
};
// k with Q(k) <= x < Q(k + 1); #NUM! when more than `max_dates` grid dates are needed.
std::expected<int64_t, CellError> coupon_period_index(double x, const Grid& grid,
                                                      int64_t max_dates = kMaxGridDates);

// The clean price per 100 of a coupon security at the yield `yld`.
double bond_price(const CouponSchedule& s, double rate, double yld, double redemption);
// The yield at which bond_price gives `pr`: closed form with one coupon left, otherwise bisection of a
// bracket whose upper end doubles at most 60 times; #NUM! when no bracket encloses pr.
Number bond_yield(const CouponSchedule& s, double rate, double pr, double redemption);

// Σ day_count(max(Q(k), start), min(Q(k + 1), settlement)) / period length over the grid periods from the
// one holding start until settlement; #NUM! after `max_periods` periods short of settlement.
Number accrued_periods(const Grid& grid, double start, double settlement, int basis,
                       int64_t max_periods = kMaxAccrualPeriods);

// A function of the rate whose root the search looks for.
class RateFunction {
 public:
  virtual ~RateFunction() = default;
  virtual double operator()(double rate) const = 0;
};

// The rate search: Newton from the guess and nine fixed starts, at most kMaxNewtonSteps each, then
// bisection of the first sign change among sixteen scan points; #NUM! when neither finds a root.
inline constexpr int kMaxNewtonSteps = 200;
inline constexpr int kBisections = 200;
Number solve_rate(const RateFunction& f, double guess);

// Bisection that halves [lo, hi] `times` times, moving lo when `above(mid)` and hi otherwise; the middle
// of the final interval. Once lo and hi are neighbouring doubles the middle stops changing, so the
// remaining halvings would repeat the same step and are skipped.
template <class Above>
double bisect(double lo, double hi, int times, Above above) {
  for (int i = 0; i < times; ++i) {
    const double mid = (lo + hi) / 2;
    if (mid == lo || mid == hi) break;
    if (above(mid)) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return (lo + hi) / 2;
}

}  // namespace tabryn::financial
