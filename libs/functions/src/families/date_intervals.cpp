// Distances between dates and working-day arithmetic: DATEDIF, DAYS360, YEARFRAC, NETWORKDAYS(.INTL) and
// WORKDAY(.INTL). They follow the workbook's date system; the financial family's day counts are a separate
// set of rules and share nothing with these.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "families/common.h"
#include "families/date_common.h"
#include "families/finance_rows.h"
#include "tabryn/core/date.h"
#include "tabryn/core/input.h"
#include "tabryn/core/text.h"

namespace tabryn::functions::fam {

namespace {

using dates::count_from;
using dates::date_arg;
using dates::floor_mod;
using dates::kSerialLimit;
using dates::month_length;
using dates::system_of;
using dates::weekday_index;

// WORKDAY moves at most this many working days.
constexpr double kMaxWorkdays = 10'000'000;
// The last whole day number a date may have, one below kSerialLimit; add_workdays rejects results
// beyond it.
constexpr int64_t kLastSerial = 2958465;

struct Ymd {
  int64_t y = 0;
  int64_t m = 0;
  int64_t d = 0;
};

// Converts a day number to its calendar date in the workbook's system; a serial the conversion
// rejects becomes #NUM!.
std::expected<Ymd, CellError> ymd(double serial, DateSystem ds) {
  auto p = core::serial_to_datetime(ds, serial);
  if (!p) return std::unexpected(CellError::Num);
  return Ymd{p->year, p->month, p->day};
}

// True on 28 February of a common year or 29 February of a leap year, by Gregorian month length.
bool last_of_february(const Ymd& p) { return p.m == 2 && p.d == month_length(p.y, 2); }

struct DatePair {
  double start = 0;
  double end = 0;
};

// The start and end dates in arguments 0 and 1; the start's error comes first.
std::expected<DatePair, CellError> date_pair(std::span<const Arg> args) {
  auto start = date_arg(args, 0);
  if (!start) return std::unexpected(start.error());
  auto end = date_arg(args, 1);
  if (!end) return std::unexpected(end.error());
  return DatePair{*start, *end};
}

// Checks run in order: both dates, then the unit's text, then end before start (#NUM!). The unit
// is upper-cased, so "ym" works like "YM".
Value datedif_impl(std::span<const Arg> args, FunctionEnv& env) {
  const DateSystem ds = system_of(env);
  auto pair = date_pair(args);
  if (!pair) return err(pair.error());
  const auto [start, end] = *pair;
  auto unit_text = args[2].value.to_scalar().to_text();
  if (!unit_text) return err(unit_text.error());
  const std::string unit = core::ascii_upper(*unit_text);
  if (end < start) return err(CellError::Num);
  auto a = ymd(start, ds);
  if (!a) return err(a.error());
  auto b = ymd(end, ds);
  if (!b) return err(b.error());
  // Counts whole months, one fewer when the end's day is before the start's day. From 15 Jan 2023
  // to 10 Mar 2023: 2 - 1 = 1 month, so Y is 0 and YM is 1.
  int64_t months = (b->y - a->y) * 12 + (b->m - a->m);
  if (b->d < a->d) --months;
  if (unit == "Y") return num(static_cast<double>(months / 12));
  if (unit == "M") return num(static_cast<double>(months));
  if (unit == "D") return num(end - start);
  if (unit == "YM") return num(static_cast<double>(months % 12));
  // When the end's day is earlier, it borrows the length of the month before the end's month, with
  // January borrowing December's 31. From 15 Jan to 10 Mar 2023: 10 - 15 + 28 = 23 days.
  if (unit == "MD") {
    int64_t days = b->d - a->d;
    if (b->d < a->d) days += b->m == 1 ? 31 : month_length(b->y, b->m - 1);
    return num(static_cast<double>(days));
  }
  // Uses the start's anniversary in the last year not after the end, its day clamped to that
  // month. A 29 Feb start lands on 28 Feb in a common year.
  if (unit == "YD") {
    const bool before = b->m < a->m || (b->m == a->m && b->d < a->d);
    const int64_t year = before ? b->y - 1 : b->y;
    const int64_t day = std::min<int64_t>(a->d, month_length(year, a->m));
    auto anniversary = core::date_to_serial(ds, year, a->m, day);
    if (!anniversary) return err(CellError::Num);
    return num(end - *anniversary);
  }
  // Any unit other than Y, M, D, MD, YM and YD gives #NUM!.
  return err(CellError::Num);
}

// Each date is read and converted before the next one, so the start's errors come first; the
// method defaults to false, the US rule.
Value days360_impl(std::span<const Arg> args, FunctionEnv& env) {
  const DateSystem ds = system_of(env);
  auto start = date_arg(args, 0);
  if (!start) return err(start.error());
  auto a = ymd(*start, ds);
  if (!a) return err(a.error());
  auto end = date_arg(args, 1);
  if (!end) return err(end.error());
  auto b = ymd(*end, ds);
  if (!b) return err(b.error());
  auto european = args::bool_arg_or(args, 2, false);
  if (!european) return err(european.error());
  int64_t d1 = a->d;
  int64_t d2 = b->d;
  if (*european) {
    d1 = std::min<int64_t>(d1, 30);
    d2 = std::min<int64_t>(d2, 30);
  } else {
    // The end date is never moved for being the last day of February.
    if (d1 == 31) {
      d1 = 30;
    } else if (last_of_february(*a)) {
      d1 = 30;
    }
    // The end's 31 becomes 30 only when the start's day is now 30. From 31 Jan to 31 Mar: d1 = 30,
    // d2 = 30, giving 2 * 30 + 0 = 60 days.
    if (d2 == 31 && d1 >= 30) d2 = 30;
  }
  return num(static_cast<double>((b->y - a->y) * 360 + (b->m - a->m) * 30 + (d2 - d1)));
}

// Whether a 29 February of one of the years first..last lies in lo..hi.
bool leap_day_between(DateSystem ds, double lo, double hi, int64_t first, int64_t last) {
  // Only leap years are tried; a 29 February that the date system cannot express is skipped rather
  // than failing.
  for (int64_t y = first; y <= last; ++y) {
    if (!core::is_leap_year(y)) continue;
    auto s = core::date_to_serial(ds, y, 2, 29);
    if (s && *s >= lo && *s <= hi) return true;
  }
  return false;
}

// Start and end may come in either order, since lo and hi are used, so the fraction is never
// negative. Basis is truncated, and it is range-checked only after both dates convert, so a date
// error wins over a bad basis.
Value yearfrac_impl(std::span<const Arg> args, FunctionEnv& env) {
  const DateSystem ds = system_of(env);
  auto pair = date_pair(args);
  if (!pair) return err(pair.error());
  const auto [start, end] = *pair;
  int64_t basis = 0;
  if (given(args, 2)) {
    auto b = dates::count_arg(args, 2);
    if (!b) return err(b.error());
    basis = *b;
  }
  const double lo = std::min(start, end);
  const double hi = std::max(start, end);
  auto a = ymd(lo, ds);
  if (!a) return err(a.error());
  auto b = ymd(hi, ds);
  if (!b) return err(b.error());
  const double days = hi - lo;
  if (basis < 0 || basis > 4) return err(CellError::Num);
  int64_t d1 = a->d;
  int64_t d2 = b->d;
  const auto thirty = [&] {
    return static_cast<double>((b->y - a->y) * 360 + (b->m - a->m) * 30 + d2 - d1) / 360.0;
  };
  switch (basis) {
    // US 30/360: a 31st start becomes 30, and the end's 31 follows it. A start on the last day of
    // February becomes 30, and so does an end on the last day of February.
    case 0:
      if (d1 == 31) {
        d1 = 30;
        if (d2 == 31) d2 = 30;
      } else if (d1 == 30 && d2 == 31) {
        d2 = 30;
      } else if (last_of_february(*a)) {
        d1 = 30;
        if (last_of_february(*b)) d2 = 30;
      }
      return num(thirty());
    // Actual/actual. Within one calendar year the year is 366 days when that year is leap or the
    // end is 29 Feb. Within a span of at most one year it is 366 when a 29 Feb lies between the
    // dates or the end is 29 Feb. Otherwise it is the average length of the calendar years
    // touched.
    case 1: {
      const bool end_leap_day = b->m == 2 && b->d == 29;
      double denominator = 365;
      if (a->y == b->y) {
        denominator = core::is_leap_year(a->y) || end_leap_day ? 366 : 365;
      } else if (b->y == a->y + 1 && (a->m > b->m || (a->m == b->m && a->d >= b->d))) {
        denominator = leap_day_between(ds, lo, hi, a->y, b->y) || end_leap_day ? 366 : 365;
      } else {
        // Example: 2020 to 2022 runs from 1 Jan 2020 to 1 Jan 2023, 1096 days / 3 = 365.33. When 1
        // January after the end year cannot be expressed, hi + 1 stands in as the end of that
        // span.
        auto first = core::date_to_serial(ds, a->y, 1, 1);
        if (!first) return err(CellError::Num);
        auto after = core::date_to_serial(ds, b->y + 1, 1, 1);
        const double after_last = after ? *after : hi + 1;
        denominator = (after_last - *first) / static_cast<double>(b->y - a->y + 1);
      }
      return num(days / denominator);
    }
    case 2: return num(days / 360);
    case 3: return num(days / 365);
    // Basis 4 (European 30/360) caps both days at 30 with no February rule; bases outside 0..4
    // were already rejected.
    default:
      d1 = std::min<int64_t>(d1, 30);
      d2 = std::min<int64_t>(d2, 30);
      return num(thirty());
  }
}

// Seven flags by weekday index (0 Sunday .. 6 Saturday); a set flag is a day off.
using WeekendMask = std::array<bool, 7>;
// Indexed 0 Sunday .. 6 Saturday, so the set flags at 0 and 6 make Saturday and Sunday the
// weekend.
constexpr WeekendMask kSaturdaySunday = {true, false, false, false, false, false, true};

int working_days_per_week(const WeekendMask& mask) {
  return static_cast<int>(std::count(mask.begin(), mask.end(), false));
}

// A missing weekend, or an empty literal, is Saturday and Sunday; an empty value taken from a
// reference goes on to the number reading below.
std::expected<WeekendMask, CellError> weekend_arg(std::span<const Arg> args, size_t i) {
  if (i >= args.size()) return kSaturdaySunday;
  const Value v = args[i].value.to_scalar();
  if (v.is_empty() && !args[i].from_ref) return kSaturdaySunday;
  if (v.is_error()) return std::unexpected(v.as_error());
  if (v.is_text()) {
    // Seven characters, Monday first; a text is never read as a weekend code.
    const std::string_view t = v.as_text();
    if (t.size() != 7) return std::unexpected(CellError::Value);
    WeekendMask mask{};
    for (size_t k = 0; k < 7; ++k) {
      if (t[k] != '0' && t[k] != '1') return std::unexpected(CellError::Value);
      // Text position k (Monday first) maps to weekday index (k + 1) % 7: position 0, Monday, is
      // index 1, and position 6, Sunday, is index 0. A mask with no working day is #VALUE!.
      mask[(k + 1) % 7] = t[k] == '1';
    }
    if (working_days_per_week(mask) == 0) return std::unexpected(CellError::Value);
    return mask;
  }
  // Codes are read under the 1900 system whatever the workbook's system, and truncated. For code
  // 1: (1 + 5) % 7 = 6 Saturday and (1 + 6) % 7 = 0 Sunday. For codes 11..17, code 11 is Sunday
  // alone. Any other code is #NUM!.
  auto code = count_from(v.to_number(DateSystem::D1900));
  if (!code) return std::unexpected(code.error());
  WeekendMask mask{};
  if (*code >= 1 && *code <= 7) {
    // Code 1 is Saturday and Sunday, 2 Sunday and Monday, ... 7 Friday and Saturday.
    mask[floor_mod(*code + 5, 7)] = true;
    mask[floor_mod(*code + 6, 7)] = true;
  } else if (*code >= 11 && *code <= 17) {
    mask[*code - 11] = true;
  } else {
    return std::unexpected(CellError::Num);
  }
  return mask;
}

// The holidays as whole day numbers, ascending, each once.
std::expected<std::vector<int64_t>, CellError> holiday_list(std::span<const Arg> args, size_t i) {
  std::vector<int64_t> days;
  if (i >= args.size()) return days;
  const args::ArrayView view = args::as_array(args[i].value);
  days.reserve(view.data.size());
  for (const Value& element : view.data) {
    const Value e = element.to_scalar();
    double x = 0;
    switch (e.kind()) {
      case ValueKind::Empty: continue;
      case ValueKind::Error: return std::unexpected(e.as_error());
      case ValueKind::Number: x = e.as_number(); break;
      case ValueKind::Bool: x = e.as_bool() ? 1 : 0; break;
      case ValueKind::Text: {
        auto parsed = core::parse_number_input(core::trim_white_space(e.as_text()), DateSystem::D1900);
        if (!parsed) return std::unexpected(CellError::Value);
        x = parsed->value;
        break;
      }
      case ValueKind::Array: continue;  // to_scalar never leaves an array
    }
    if (!(x >= 0 && x < kSerialLimit)) return std::unexpected(CellError::Num);
    days.push_back(static_cast<int64_t>(std::floor(x)));
  }
  std::sort(days.begin(), days.end());
  days.erase(std::unique(days.begin(), days.end()), days.end());
  return days;
}

bool is_working(int64_t day, const WeekendMask& mask, DateSystem ds) { return !mask[weekday_index(day, ds)]; }

// The holidays in first..last that fall on working days.
int64_t working_holidays(const std::vector<int64_t>& holidays, int64_t first, int64_t last, const WeekendMask& mask,
                         DateSystem ds) {
  int64_t count = 0;
  for (auto it = std::lower_bound(holidays.begin(), holidays.end(), first); it != holidays.end() && *it <= last;
       ++it) {
    if (is_working(*it, mask, ds)) ++count;
  }
  return count;
}

// Both end dates count. Whole weeks contribute the working days per week each, and the last n % 7
// days are tested one by one. For Monday to the next Monday, 8 days: one week gives 5 and the
// remaining Monday makes 6. The sign follows the argument order.
Value count_workdays(std::span<const Arg> args, FunctionEnv& env, const WeekendMask& mask, size_t holidays_at) {
  const DateSystem ds = system_of(env);
  auto pair = date_pair(args);
  if (!pair) return err(pair.error());
  const auto [start, end] = *pair;
  auto holidays = holiday_list(args, holidays_at);
  if (!holidays) return err(holidays.error());
  const auto lo = static_cast<int64_t>(std::min(start, end));
  const auto hi = static_cast<int64_t>(std::max(start, end));
  const int64_t n = hi - lo + 1;
  const int64_t q = n / 7;
  int64_t count = q * working_days_per_week(mask);
  for (int64_t day = lo + 7 * q; day <= hi; ++day) {
    if (is_working(day, mask, ds)) ++count;
  }
  count -= working_holidays(*holidays, lo, hi, mask, ds);
  return num(static_cast<double>(start > end ? -count : count));
}

// Days are truncated and limited to 10,000,000 in magnitude; zero returns the start itself, even
// when that is a weekend or holiday.
Value add_workdays(std::span<const Arg> args, FunctionEnv& env, const WeekendMask& mask, size_t holidays_at) {
  const DateSystem ds = system_of(env);
  auto start = date_arg(args, 0);
  if (!start) return err(start.error());
  auto days_in = args::number_arg(args, 1);
  if (!days_in) return err(days_in.error());
  const double days = std::trunc(*days_in);
  if (!(std::fabs(days) <= kMaxWorkdays)) return err(CellError::Num);
  auto holidays = holiday_list(args, holidays_at);
  if (!holidays) return err(holidays.error());
  if (days == 0) return num(*start);
  const int64_t dir = days > 0 ? 1 : -1;
  const int64_t w = working_days_per_week(mask);
  int64_t n = static_cast<int64_t>(std::fabs(days));
  int64_t pos = static_cast<int64_t>(*start);
  // Each round moves over n working days, then as many again as the holidays it passed over; the
  // windows of the rounds do not overlap, so every holiday is met once.
  while (n > 0) {
    // Using n - 1 leaves between 1 and w days to step singly, so each round ends on a working day.
    // With w = 5 and n = 12: q = 2 jumps 14 days, then 2 working days are stepped.
    const int64_t q = (n - 1) / w;
    int64_t next = pos + 7 * q * dir;
    n -= q * w;
    while (n > 0) {
      next += dir;
      if (is_working(next, mask, ds)) --n;
    }
    n = dir > 0 ? working_holidays(*holidays, pos + 1, next, mask, ds)
                : working_holidays(*holidays, next, pos - 1, mask, ds);
    pos = next;
    // The range is checked after each round, so a move past either end of the serials gives #NUM!.
    if (pos < 0 || pos > kLastSerial) return err(CellError::Num);
  }
  return num(static_cast<double>(pos));
}

Value networkdays_impl(std::span<const Arg> args, FunctionEnv& env) {
  return count_workdays(args, env, kSaturdaySunday, 2);
}

Value networkdays_intl_impl(std::span<const Arg> args, FunctionEnv& env) {
  // The weekend is read before the dates, so its error wins over a date error; holidays then sit
  // at argument 3 instead of 2.
  auto mask = weekend_arg(args, 2);
  if (!mask) return err(mask.error());
  return count_workdays(args, env, *mask, 3);
}

Value workday_impl(std::span<const Arg> args, FunctionEnv& env) { return add_workdays(args, env, kSaturdaySunday, 2); }

Value workday_intl_impl(std::span<const Arg> args, FunctionEnv& env) {
  auto mask = weekend_arg(args, 2);
  if (!mask) return err(mask.error());
  return add_workdays(args, env, *mask, 3);
}

// Argument kind lists: kSSW and kSSSW mark the last, holidays, position as Whole, while kS has a
// single Scalar entry.
constexpr ArgKind kS[] = {ArgKind::Scalar};
constexpr ArgKind kSSW[] = {ArgKind::Scalar, ArgKind::Scalar, ArgKind::Whole};
constexpr ArgKind kSSSW[] = {ArgKind::Scalar, ArgKind::Scalar, ArgKind::Scalar, ArgKind::Whole};
constexpr auto D = Category::DateTime;

constexpr FunctionDef kRows[] = {
    {"DATEDIF", kS, "DATEDIF(start_date, end_date, unit)",
     "Counts whole years, months or days between two dates. unit: Y, M, D, MD, YM or YD.", 3, 3, &datedif_impl, D,
     false},
    {"DAYS360", kS, "DAYS360(start_date, end_date, [method])",
     "Counts days between two dates on a 360-day year (US or European method).", 2, 3, &days360_impl, D, false},
    {"NETWORKDAYS", kSSW, "NETWORKDAYS(start_date, end_date, [holidays])",
     "Counts working days (Monday to Friday) between two dates, excluding holidays.", 2, 3, &networkdays_impl, D,
     false},
    {"NETWORKDAYS.INTL", kSSSW, "NETWORKDAYS.INTL(start_date, end_date, [weekend], [holidays])",
     "Counts working days between two dates with a custom weekend, excluding holidays.", 2, 4,
     &networkdays_intl_impl, D, false},
    {"WORKDAY", kSSW, "WORKDAY(start_date, days, [holidays])",
     "Returns the date a number of working days before or after a date.", 2, 3, &workday_impl, D, false},
    {"WORKDAY.INTL", kSSSW, "WORKDAY.INTL(start_date, days, [weekend], [holidays])",
     "Returns the date a number of working days away with a custom weekend.", 2, 4, &workday_intl_impl, D, false},
    {"YEARFRAC", kS, "YEARFRAC(start_date, end_date, [basis])",
     "Returns the fraction of a year between two dates under a day-count basis.", 2, 3, &yearfrac_impl, D, false},
};

}  // namespace

// Returns a view of the static table of interval functions.
std::span<const FunctionDef> date_interval_rows() { return kRows; }

}  // namespace tabryn::functions::fam
