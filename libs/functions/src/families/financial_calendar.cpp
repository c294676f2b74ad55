// The financial family's calendar: argument readers for dates, frequencies and bases, the five day-count
// bases, the month grid on which coupons fall (with its end-of-month rule) and the coupon schedule around
// a settlement date. Always the 1900 date system; the date family's YEARFRAC and DAYS360 keep their own
// rules, which differ in places.
#include <algorithm>
#include <cmath>

#include "families/financial_common.h"
#include "tabryn/core/date.h"
#include "tabryn/functions/args.h"

namespace tabryn::financial {

namespace {

// The year range add_months accepts; a result outside it gives #NUM!.
constexpr int64_t kFirstYear = 1900;
constexpr int64_t kLastYear = 9999;
// Stands in for 1 January 10000, which has no serial.
constexpr double kAfterLastSerial = 2958466;

// Rounds toward negative infinity, unlike the / operator. For example, -1 / 12 gives q 0, with
// remainder -1 and differing signs, so the result is -1, which add_months needs for month indexes
// that go below zero.
int64_t floor_div(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// The calendar parts as they are, day 0 kept (serial 0 is 0 January 1900).
std::expected<DateParts, CellError> raw_parts(double serial) {
  // The time of day is dropped before reading the date; a serial the core conversion rejects gives
  // #NUM!.
  auto p = core::serial_to_datetime(DateSystem::D1900, std::trunc(serial));
  if (!p) return std::unexpected(CellError::Num);
  return DateParts{p->year, p->month, p->day};
}

// True on the last day of February in that year: the 28th in a common year, the 29th in a leap
// year.
bool february_end(const DateParts& p) { return p.month == 2 && p.day >= month_length(p.year, 2); }

}  // namespace

// Truncates to a whole day and accepts 0 through kLastSerial. NaN fails the comparison and also
// gives #NUM!.
Number date_arg(std::span<const Arg> args, size_t i) {
  auto x = args::number_arg(args, i);
  if (!x) return x;
  const double t = std::trunc(*x);
  if (!(t >= 0 && t <= kLastSerial)) return std::unexpected(CellError::Num);
  return t;
}

// An absent argument reads as 0. The value is truncated, so 4.9 becomes 4, and anything outside 0
// to 4 gives #NUM!.
std::expected<int, CellError> basis_arg(std::span<const Arg> args, size_t i) {
  auto x = args::number_arg_or(args, i, 0);
  if (!x) return std::unexpected(x.error());
  const double t = std::trunc(*x);
  if (!(t >= 0 && t <= 4)) return std::unexpected(CellError::Num);
  return static_cast<int>(t);
}

// Truncated, then only 1, 2 or 4 is accepted, so 2.5 reads as 2 and 3 gives #NUM!.
std::expected<int, CellError> frequency_arg(std::span<const Arg> args, size_t i) {
  auto x = args::number_arg(args, i);
  if (!x) return std::unexpected(x.error());
  const double t = std::trunc(*x);
  if (t != 1 && t != 2 && t != 4) return std::unexpected(CellError::Num);
  return static_cast<int>(t);
}

int month_length(int64_t year, int64_t month) noexcept {
  switch (month) {
    case 4: case 6: case 9: case 11: return 30;
    case 2: return core::is_leap_year(year) ? 29 : 28;
    default: return 31;
  }
}

// Like raw_parts, but serial 0 (day 0) reads as day 1.
std::expected<DateParts, CellError> date_parts(double serial) {
  auto p = raw_parts(serial);
  if (p && p->day == 0) p->day = 1;
  return p;
}

bool end_of_month(const DateParts& p) noexcept { return p.day == month_length(p.year, p.month); }

// Counts months from year 0 to step k months from the anchor. With eom set, the result lands on
// the month's last day; otherwise the anchor's day is capped by the month's length. For example,
// 31 March 2024 with k = -1 gives 29 February 2024, and 28 February 2023 with eom and k = 1 gives
// 31 March 2023.
Number add_months(const DateParts& anchor, int64_t k, bool eom) {
  const int64_t index = anchor.year * 12 + (anchor.month - 1) + k;
  const int64_t year = floor_div(index, 12);
  const int64_t month = index - year * 12 + 1;
  if (year < kFirstYear || year > kLastYear) return std::unexpected(CellError::Num);
  const int64_t length = month_length(year, month);
  const int64_t day = eom ? length : std::min(anchor.day, length);
  auto serial = core::date_to_serial(DateSystem::D1900, year, month, day);
  if (!serial) return std::unexpected(CellError::Num);
  return *serial;
}

// Implements the US 30/360 day count. For example, 31 January to 28 February 2023 moves day1 to 30
// and gives 28 - 30 + 30, which is 28; 28 February to 31 March 2023 sets both days to 30 and gives
// 30.
Number days_30_360_us(double start, double end) {
  auto a = raw_parts(start);
  if (!a) return std::unexpected(a.error());
  auto b = raw_parts(end);
  if (!b) return std::unexpected(b.error());
  const int64_t d1 = a->day;
  const int64_t d2 = b->day;
  int64_t day1 = std::max<int64_t>(d1, 1);
  int64_t day2 = std::max<int64_t>(d2, 1);
  const bool start_feb_end = february_end(*a);
  const bool end_feb_end = february_end(*b);
  if (start_feb_end && end_feb_end) {
    day1 = 30;
    day2 = 30;
  } else if (start_feb_end) {
    day1 = 30;
    if (d2 == 31) day2 = 30;
  } else {
    // An end of February alone is not adjusted.
    if (d2 == 31) day2 = d1 < 30 ? 31 : 30;
    if (d1 == 31) day1 = 30;
  }
  return static_cast<double>((day2 - day1) + 30 * (b->month - a->month) + 360 * (b->year - a->year));
}

// Basis 0 uses the US 30/360 count. Basis 4 caps both days at 30 (the European reading). Every
// other basis counts actual days between the truncated serials.
Number day_count(double start, double end, int basis) {
  switch (basis) {
    case 0: return days_30_360_us(start, end);
    case 4: {
      auto a = date_parts(start);
      if (!a) return std::unexpected(a.error());
      auto b = date_parts(end);
      if (!b) return std::unexpected(b.error());
      const int64_t d1 = std::min<int64_t>(a->day, 30);
      const int64_t d2 = std::min<int64_t>(b->day, 30);
      return static_cast<double>((d2 - d1) + 30 * (b->month - a->month) + 360 * (b->year - a->year));
    }
    default: return std::trunc(end) - std::trunc(start);
  }
}

// The argument order does not matter. Bases 0 and 4 divide the 30/360 count by 360, basis 2
// divides actual days by 360 and basis 3 by 365, and the rest use the actual/actual rule below.
Number year_fraction(double a, double b, int basis) {
  const double start = std::min(a, b);
  const double end = std::max(a, b);
  switch (basis) {
    case 0: {
      auto d = days_30_360_us(start, end);
      if (!d) return d;
      return *d / 360;
    }
    case 2: return (end - start) / 360;
    case 3: return (end - start) / 365;
    case 4: {
      auto d = day_count(start, end, 4);
      if (!d) return d;
      return *d / 360;
    }
    default: break;
  }
  auto p = raw_parts(start);
  if (!p) return std::unexpected(p.error());
  auto q = raw_parts(end);
  if (!q) return std::unexpected(q.error());
  const int64_t y1 = p->year, m1 = p->month, d1 = p->day, d1_read = std::max<int64_t>(d1, 1);
  const int64_t y2 = q->year, m2 = q->month, d2 = q->day;
  const double days = end - start;
  if (y1 == y2) return days / (core::is_leap_year(y1) ? 366 : 365);
  // The span runs into the next year but lasts no more than a year. d1_read reads day 0 as day 1.
  if (y2 == y1 + 1 && (m2 < m1 || (m2 == m1 && d2 <= d1_read))) {
    // 1 March 2023 to 1 March 2024 takes this branch; 2024 is a leap year and the end is after
    // February, so the 366 days are divided by 366, giving 1.
    const bool from_leap = core::is_leap_year(y1) && (m1 <= 1 || (m1 == 2 && d1 < 30));
    const bool to_leap = core::is_leap_year(y2) && (m2 > 2 || (m2 == 2 && d2 == 29));
    return days / (from_leap || to_leap ? 366 : 365);
  }
  auto s1 = core::date_to_serial(DateSystem::D1900, y1, 1, 1);
  if (!s1) return std::unexpected(CellError::Num);
  auto s2 = core::date_to_serial(DateSystem::D1900, y2 + 1, 1, 1);
  const double after = s2 ? *s2 : kAfterLastSerial;
  // Divides by the average year length over y1 through y2. For example, 2020 to 2022 spans 1096
  // days over 3 years, about 365.33 days a year.
  return days / ((after - *s1) / static_cast<double>(y2 - y1 + 1));
}

// Maturity anchors a grid that steps 12 / frequency months back, kept on month ends when maturity
// is on one. The result is n with G(n) <= settlement < G(n-1), and n is the number of coupons
// still due. For example, maturity 15 November 2025, semiannual, settlement 1 February 2025: the
// estimate is floor(287 / 365.25 * 2) = 1, G(1) is 15 May 2025, which is after settlement, so n
// becomes 2 and G(2) is 15 November 2024.
std::expected<CouponDates, CellError> coupon_dates(double settlement, double maturity, int frequency,
                                                   int64_t max_steps) {
  // Settlement on or after maturity gives #NUM!.
  if (settlement >= maturity) return std::unexpected(CellError::Num);
  auto anchor = date_parts(maturity);
  if (!anchor) return std::unexpected(anchor.error());
  const bool eom = end_of_month(*anchor);
  const int64_t months = 12 / frequency;
  // G(k) lies k periods before maturity.
  const auto grid = [&](int64_t k) { return add_months(*anchor, -k * months, eom); };
  // The estimate only sets where the search starts.
  int64_t n = std::max<int64_t>(
      static_cast<int64_t>(std::floor((maturity - settlement) / 365.25 * static_cast<double>(frequency))), 1);
  while (n >= 2) {
    auto g = grid(n - 1);
    if (!g) return std::unexpected(g.error());
    if (settlement < *g) break;
    --n;
  }
  int64_t steps = 0;
  for (;;) {
    auto g = grid(n);
    if (!g) return std::unexpected(g.error());
    if (*g <= settlement) break;
    // Only the upward steps are counted; passing max_steps gives #NUM!.
    if (++steps > max_steps) return std::unexpected(CellError::Num);
    ++n;
  }
  auto previous = grid(n);
  auto next = grid(n - 1);
  if (!previous || !next) return std::unexpected(CellError::Num);
  return CouponDates{*previous, *next, n};
}

// Basis 1 uses the actual days of the period. Basis 3 uses 365 / frequency and the rest use 360 /
// frequency, so basis 2 with quarterly coupons gives 90.
double period_days(double from, double to, int basis, int frequency) noexcept {
  if (basis == 1) return to - from;
  return (basis == 3 ? 365.0 : 360.0) / frequency;
}

// a counts from the previous coupon to settlement. The 30/360 bases derive dsc as the nominal
// period minus a, and the others count actual days to the next coupon. In the coupon_dates example
// with basis 0, a is (1 - 15) + 30 * (2 - 11) + 360, which is 76, and dsc is 180 - 76, which is
// 104.
std::expected<CouponSchedule, CellError> coupon_schedule(double settlement, double maturity, int frequency,
                                                         int basis) {
  auto dates = coupon_dates(settlement, maturity, frequency);
  if (!dates) return std::unexpected(dates.error());
  const double e = period_days(dates->previous, dates->next, basis, frequency);
  auto a = day_count(dates->previous, settlement, basis);
  if (!a) return std::unexpected(a.error());
  const double dsc = (basis == 0 || basis == 4) ? 360.0 / frequency - *a : dates->next - settlement;
  if (e <= 0) return std::unexpected(CellError::Num);
  return CouponSchedule{static_cast<double>(dates->coupons), e, *a, dsc, frequency};
}

// For grid dates that rise with the index, returns the k with at(k) <= x < at(k + 1): it walks
// down until at(k) <= x, then up while at(k + 1) <= x. Every date computed counts toward
// max_dates, and passing it gives #NUM!.
std::expected<int64_t, CellError> coupon_period_index(double x, const Grid& grid, int64_t max_dates) {
  const double estimate = std::floor((x - grid.first) / 365.25 * static_cast<double>(grid.frequency));
  // The clamp keeps the estimate inside the range int64_t can hold before the cast.
  int64_t k = static_cast<int64_t>(
      std::clamp(estimate, static_cast<double>(-kGridIndexClamp), static_cast<double>(kGridIndexClamp)));
  int64_t computed = 0;
  const auto at = [&](int64_t j) -> Number {
    if (++computed > max_dates) return std::unexpected(CellError::Num);
    return grid.at(j);
  };
  for (;;) {
    auto q = at(k);
    if (!q) return std::unexpected(q.error());
    if (*q <= x) break;
    --k;
  }
  for (;;) {
    auto q = at(k + 1);
    if (!q) return std::unexpected(q.error());
    if (*q > x) break;
    ++k;
  }
  return k;
}

}  // namespace tabryn::financial
