// Dates and times: building them, taking them apart, the current moment, weekdays and week numbers, whole
// months forward and back, dates and times read from text, and day counts. Serials follow the workbook's
// date system wherever a calendar is involved.
#include <time.h>

#include <chrono>
#include <cmath>
#include <string_view>

#include "families/common.h"
#include "families/date_common.h"
#include "tabryn/core/date.h"
#include "tabryn/core/input.h"
#include "tabryn/functions/families/date.h"

namespace tabryn::date {

// Implements the workbook's date and time functions. Each handler reads its arguments through the
// shared date helpers and converts between serials and calendar parts with core::date_to_serial
// and core::serial_to_datetime in the sheet's date system, returning a number or a cell error.
// local_serial turns a clock reading into a fractional-day serial with the local UTC offset added.
// NOW and TODAY take the environment's current serial and lower it by k1904Offset in a 1904
// workbook. WEEKNUM type 21 and ISOWEEKNUM share iso_week, and date_rows exposes the kRows table
// that binds each name to its handler.
double local_serial(std::chrono::system_clock::time_point t) {
  const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  // Readings before the clock's epoch are not converted; they fall back to a fixed serial.
  if (ms < 0) return 46302.5;
  const time_t secs = static_cast<time_t>(ms / 1000);
  struct tm local {};
  int64_t offset_ms = 0;
  // If localtime_r fails, the offset stays zero and the result is left in UTC. tm_gmtoff is in
  // seconds, hence the factor of 1000.
  if (localtime_r(&secs, &local) != nullptr) offset_ms = static_cast<int64_t>(local.tm_gmtoff) * 1000;
  // Milliseconds plus offset, divided by the 86,400,000 ms in a day, give fractional days, and
  // adding 25569 puts them on the serial scale. Example: ms = 43,200,000 with zero offset gives
  // 25569.5.
  return static_cast<double>(ms + offset_ms) / 86400000.0 + 25569.0;
}

double local_now_serial() { return local_serial(std::chrono::system_clock::now()); }

}  // namespace tabryn::date

namespace tabryn::functions::fam {

namespace {

// The serial of 1 January 1904 in the 1900 system, less one.
constexpr double k1904Offset = 1462;

using dates::count_arg;
using dates::count_arg_or;
using dates::date_arg;
using dates::floor_mod;
using dates::kSerialLimit;
using dates::month_length;
using dates::system_of;
using dates::weekday_index;

// Months and days outside their usual ranges are passed on to core::date_to_serial as they are. A
// failed conversion gives #NUM!.
Value date_impl(std::span<const Arg> args, FunctionEnv& env) {
  auto y = count_arg(args, 0);
  if (!y) return err(y.error());
  auto m = count_arg(args, 1);
  if (!m) return err(m.error());
  auto d = count_arg(args, 2);
  if (!d) return err(d.error());
  // The bounds keep the inputs small before conversion: years 0 to 9999, months within a million
  // either way, and days within a hundred million.
  if (*y < 0 || *y > 9999 || std::abs(*m) > 1'000'000 || std::abs(*d) > 100'000'000) return err(CellError::Num);
  auto serial = core::date_to_serial(system_of(env), *y, *m, *d);
  if (!serial) return err(CellError::Num);
  // The floor drops any fraction the conversion returns, so the result is always a whole day.
  return num(std::floor(*serial));
}

// Each part is truncated toward zero first, so TIME(1.9, 0, 0) uses hour 1.
Value time_impl(std::span<const Arg> args, FunctionEnv&) {
  double parts[3] = {0, 0, 0};
  for (size_t i = 0; i < 3; ++i) {
    auto x = args::number_arg(args, i);
    if (!x) return err(x.error());
    parts[i] = std::trunc(*x);
  }
  for (double p : parts) {
    // The negated test also rejects NaN. Negative parts pass this check and are refused only if
    // the total is negative, so TIME(1, -30, 0) is 1800 seconds, or 0.020833 of a day.
    if (!(p <= 32767)) return err(CellError::Num);
  }
  const double total = parts[0] * 3600 + parts[1] * 60 + parts[2];
  if (total < 0) return err(CellError::Num);
  // fmod wraps totals of a day or more. Example: TIME(25, 0, 0) is 90000 s, which wraps to 3600 s
  // and gives 1/24.
  return num(std::fmod(total, 86400.0) / 86400.0);
}

enum class Part { Year, Month, Day };

// YEAR, MONTH and DAY share one body. P is fixed at compile time, so the switch returns one field,
// and the final #NUM! is reached only for a P outside the enum.
template <Part P>
Value date_part_impl(std::span<const Arg> args, FunctionEnv& env) {
  auto s = date_arg(args, 0);
  if (!s) return err(s.error());
  auto parts = core::serial_to_datetime(system_of(env), *s);
  if (!parts) return err(CellError::Num);
  switch (P) {
    case Part::Year: return num(parts->year);
    case Part::Month: return num(parts->month);
    case Part::Day: return num(parts->day);
  }
  return err(CellError::Num);
}

enum class Clock { Hour, Minute, Second };

// HOUR, MINUTE and SECOND use only the fraction of the serial, rounded to whole seconds, and
// ignore the day. Only serials in [0, kSerialLimit) are accepted, and the negated test refuses NaN
// too.
template <Clock P>
Value time_part_impl(std::span<const Arg> args, FunctionEnv&) {
  auto x = args::number_arg(args, 0);
  if (!x) return err(x.error());
  if (!(*x >= 0 && *x < kSerialLimit)) return err(CellError::Num);
  // A time that rounds up to midnight is midnight of the same day.
  int64_t secs = static_cast<int64_t>(std::round((*x - std::floor(*x)) * 86400));
  if (secs >= 86400) secs = 0;
  switch (P) {
    // Example: serial 0.75 is 64800 seconds, giving hour 18, minute 0 and second 0.
    case Clock::Hour: return num(static_cast<double>(secs / 3600));
    case Clock::Minute: return num(static_cast<double>((secs / 60) % 60));
    case Clock::Second: return num(static_cast<double>(secs % 60));
  }
  return err(CellError::Num);
}

// The environment's current serial is lowered by k1904Offset when the workbook uses the 1904
// system, so one moment maps to that system's smaller serial.
double now_serial(FunctionEnv& env) {
  double t = env.now();
  if (env.date_1904()) t -= k1904Offset;
  return t;
}

Value now_impl(std::span<const Arg>, FunctionEnv& env) { return num(now_serial(env)); }
// TODAY floors the same moment, dropping the time of day.
Value today_impl(std::span<const Arg>, FunctionEnv& env) { return num(std::floor(now_serial(env))); }

Value weekday_impl(std::span<const Arg> args, FunctionEnv& env) {
  auto s = date_arg(args, 0);
  if (!s) return err(s.error());
  auto type = count_arg_or(args, 1, 1);
  if (!type) return err(type.error());
  const int64_t w = weekday_index(*s, system_of(env));
  // w runs 0 to 6. Type 1 shifts it to 1..7, type 2 moves w = 0 to the end as 7, and type 3 counts
  // from w = 1 as 0, with w = 0 becoming 6.
  switch (*type) {
    case 1: case 17: return num(static_cast<double>(w + 1));
    case 2: case 11: return num(static_cast<double>(w == 0 ? 7 : w));
    case 3: return num(static_cast<double>(w == 0 ? 6 : w - 1));
    case 12: case 13: case 14: case 15: case 16:
      // Types 12 to 16 start the week on later days. For type 12 the value is floor_mod(w - 2, 7)
      // + 1, so w = 2 gives 1 and w = 1 gives 7. Each higher type moves the first day on by one.
      return num(static_cast<double>(floor_mod(w - *type + 10, 7) + 1));
    default: return err(CellError::Num);
  }
}

// Moves the date to the Thursday of its Monday-started week, takes that Thursday's year, and
// counts whole weeks from that year's 1 January.
std::expected<double, CellError> iso_week(double s, DateSystem ds) {
  const int64_t w = weekday_index(s, ds);
  // iso runs from 1 (w = 1) to 7 (w = 0), so subtracting it and adding 4 lands on the day whose
  // iso is 4.
  const int64_t iso = w == 0 ? 7 : w;
  const double thursday = s - static_cast<double>(iso) + 4;
  // A Thursday at serial 0 or below is not split into parts; it is counted as 1900.
  int64_t year = 1900;
  if (thursday > 0) {
    auto parts = core::serial_to_datetime(ds, thursday);
    if (!parts) return std::unexpected(CellError::Num);
    year = parts->year;
  }
  auto jan1 = core::date_to_serial(ds, year, 1, 1);
  if (!jan1) return std::unexpected(CellError::Num);
  // Example: a Thursday 10 days after 1 January gives floor(10 / 7) + 1 = 2.
  return std::floor((thursday - *jan1) / 7) + 1;
}

Value weeknum_impl(std::span<const Arg> args, FunctionEnv& env) {
  auto s = date_arg(args, 0);
  if (!s) return err(s.error());
  auto type = count_arg_or(args, 1, 1);
  if (!type) return err(type.error());
  const DateSystem ds = system_of(env);
  int64_t k = 0;
  // k is the weekday index that starts a week. It is 0 for types 1 and 17, 1 for types 2 and 11,
  // and type - 10 (2 to 6) for types 12 to 16. Type 21 uses ISO weeks instead.
  switch (*type) {
    case 1: case 17: k = 0; break;
    case 2: case 11: k = 1; break;
    case 12: case 13: case 14: case 15: case 16: k = *type - 10; break;
    case 21: return num(iso_week(*s, ds));
    default: return err(CellError::Num);
  }
  auto parts = core::serial_to_datetime(ds, *s);
  if (!parts) return err(CellError::Num);
  auto jan1 = core::date_to_serial(ds, parts->year, 1, 1);
  if (!jan1) return err(CellError::Num);
  // offset is how many days 1 January falls after the week's start day, so week 1 is the possibly
  // partial week that holds 1 January.
  const int64_t offset = floor_mod(weekday_index(*jan1, ds) - k, 7);
  // Example: with k = 0 and 1 January at w = 3, offset is 3. The 5th, 4 days later, gives floor(7
  // / 7) + 1 = 2.
  return num(std::floor((*s - *jan1 + static_cast<double>(offset)) / 7) + 1);
}

Value isoweeknum_impl(std::span<const Arg> args, FunctionEnv& env) {
  auto s = date_arg(args, 0);
  if (!s) return err(s.error());
  return num(iso_week(*s, system_of(env)));
}

// Month shifts beyond this size either way give #NUM! before any year arithmetic.
constexpr int64_t kMaxMonths = 200'000;

// Shared by EDATE and EOMONTH. Year and month become one month count t, the shift is added, and
// floor_mod splits t back so negative shifts borrow whole years.
template <bool EndOfMonth>
Value month_shift_impl(std::span<const Arg> args, FunctionEnv& env) {
  const DateSystem ds = system_of(env);
  auto s = date_arg(args, 0);
  if (!s) return err(s.error());
  auto parts = core::serial_to_datetime(ds, *s);
  if (!parts) return err(CellError::Num);
  auto months = count_arg(args, 1);
  if (!months) return err(months.error());
  if (std::abs(*months) > kMaxMonths) return err(CellError::Num);
  const int64_t t = int64_t(parts->year) * 12 + (parts->month - 1) + *months;
  // Example: March 2020 is t = 2020 * 12 + 2 = 24242. Shifting by -3 gives 24239, whose floor_mod
  // is 11, so the result is year 2019, month 12.
  const int64_t year = (t - floor_mod(t, 12)) / 12;
  const int64_t month = floor_mod(t, 12) + 1;
  // Targets outside the years 1900 to 9999 give #NUM!.
  if (year < 1900 || year > 9999) return err(CellError::Num);
  const int64_t length = month_length(year, month);
  // EDATE keeps the start day but clamps it to the target month's length, so 31 January plus one
  // month is the last day of February. EOMONTH always takes the length.
  const int64_t day = EndOfMonth ? length : std::min<int64_t>(parts->day, length);
  auto serial = core::date_to_serial(ds, year, month, day);
  if (!serial) return err(CellError::Num);
  return num(std::floor(*serial));
}

// A parsed text's numeric value, together with the number format parse_input chose for it.
struct ParsedDateTime {
  double number = 0;
  std::string format;
};

// The number a date or time text stands for, with the format it implies; anything that is not such a text
// gives #VALUE!.
std::expected<ParsedDateTime, CellError> parse_datetime_arg(std::span<const Arg> args, FunctionEnv& env) {
  const Value v = args[0].value.to_scalar();
  if (v.is_error()) return std::unexpected(v.as_error());
  if (!v.is_text()) return std::unexpected(CellError::Value);
  core::ParsedInput parsed = core::parse_input(v.as_text(), system_of(env));
  if (!parsed.value.is_number() || !parsed.format) return std::unexpected(CellError::Value);
  const std::string& f = *parsed.format;
  // Only texts whose implied format contains d, h or y are accepted. Texts that parse to numbers
  // under any other format are refused.
  if (f.find_first_of("dhy") == std::string::npos) return std::unexpected(CellError::Value);
  return ParsedDateTime{parsed.value.as_number(), f};
}

Value datevalue_impl(std::span<const Arg> args, FunctionEnv& env) {
  auto p = parse_datetime_arg(args, env);
  if (!p) return err(p.error());
  // DATEVALUE further needs d or y in the format, so a format with only h is #VALUE!. The floor
  // drops any time of day.
  if (p->format.find_first_of("dy") == std::string::npos) return err(CellError::Value);
  return num(std::floor(p->number));
}

Value timevalue_impl(std::span<const Arg> args, FunctionEnv& env) {
  auto p = parse_datetime_arg(args, env);
  if (!p) return err(p.error());
  // TIMEVALUE keeps only the fraction, so a text that parses to a whole day gives 0.
  return num(p->number - std::floor(p->number));
}

Value days_impl(std::span<const Arg> args, FunctionEnv&) {
  auto end = date_arg(args, 0);
  if (!end) return err(end.error());
  auto start = date_arg(args, 1);
  if (!start) return err(start.error());
  // The result is the plain difference of the two serials. Fractions are kept, and an end before
  // the start gives a negative count.
  return num(*end - *start);
}

constexpr ArgKind kS[] = {ArgKind::Scalar};
constexpr auto D = Category::DateTime;

// Each row gives the name, argument kinds, signature, help text, minimum and maximum argument
// counts, handler and category, then a final flag set only for NOW and TODAY.
constexpr FunctionDef kRows[] = {
    {"DATE", kS, "DATE(year, month, day)", "Builds a date serial number from a year, month and day.", 3, 3,
     &date_impl, D, false},
    {"TIME", kS, "TIME(hour, minute, second)", "Builds a time (a fraction of a day) from hours, minutes and seconds.",
     3, 3, &time_impl, D, false},
    {"YEAR", kS, "YEAR(serial_number)", "Returns the year of a date.", 1, 1, &date_part_impl<Part::Year>, D, false},
    {"MONTH", kS, "MONTH(serial_number)", "Returns the month (1-12) of a date.", 1, 1, &date_part_impl<Part::Month>,
     D, false},
    {"DAY", kS, "DAY(serial_number)", "Returns the day of the month of a date.", 1, 1, &date_part_impl<Part::Day>, D,
     false},
    {"HOUR", kS, "HOUR(serial_number)", "Returns the hour (0-23) of a time.", 1, 1, &time_part_impl<Clock::Hour>, D,
     false},
    {"MINUTE", kS, "MINUTE(serial_number)", "Returns the minute (0-59) of a time.", 1, 1,
     &time_part_impl<Clock::Minute>, D, false},
    {"SECOND", kS, "SECOND(serial_number)", "Returns the second (0-59) of a time.", 1, 1,
     &time_part_impl<Clock::Second>, D, false},
    {"NOW", kS, "NOW()", "Returns the current date and time.", 0, 0, &now_impl, D, true},
    {"TODAY", kS, "TODAY()", "Returns the current date.", 0, 0, &today_impl, D, true},
    {"WEEKDAY", kS, "WEEKDAY(serial_number, [return_type])", "Returns the day of the week of a date as a number.", 1,
     2, &weekday_impl, D, false},
    {"WEEKNUM", kS, "WEEKNUM(serial_number, [return_type])", "Returns the week number of a date within its year.",
     1, 2, &weeknum_impl, D, false},
    {"ISOWEEKNUM", kS, "ISOWEEKNUM(date)", "Returns the ISO 8601 week number of a date.", 1, 1, &isoweeknum_impl, D,
     false},
    {"EDATE", kS, "EDATE(start_date, months)", "Returns the date a number of months before or after a date.", 2, 2,
     &month_shift_impl<false>, D, false},
    {"EOMONTH", kS, "EOMONTH(start_date, months)", "Returns the last day of the month a number of months away.", 2,
     2, &month_shift_impl<true>, D, false},
    {"DATEVALUE", kS, "DATEVALUE(date_text)", "Converts a date written as text into a date serial number.", 1, 1,
     &datevalue_impl, D, false},
    {"TIMEVALUE", kS, "TIMEVALUE(time_text)", "Converts a time written as text into a fraction of a day.", 1, 1,
     &timevalue_impl, D, false},
    {"DAYS", kS, "DAYS(end_date, start_date)", "Returns the number of days between two dates.", 2, 2, &days_impl, D,
     false},
};

}  // namespace

std::span<const FunctionDef> date_rows() { return kRows; }

}  // namespace tabryn::functions::fam
