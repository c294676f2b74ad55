// Calendar arithmetic for both date systems, including the fictitious 29 February 1900 of D1900.
#include "tabryn/core/date.h"

#include <cmath>

namespace tabryn::core {

bool is_leap_year(int64_t y) noexcept { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Days from 1970-01-01 (March-based years, 400-year eras).
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) noexcept {
  // Counts years from March, so the leap day ends a year and January and February belong to the
  // year before.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Inverse of days_from_civil: it uses the same era split, then reads month and day back from the
// March-based day of year.
void civil_from_days(int64_t z, int64_t& y, unsigned& m, unsigned& d) noexcept {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

std::optional<double> date_to_serial(DateSystem ds, int64_t year, int64_t month, int64_t day) {
  int64_t mm;
  if (__builtin_sub_overflow(month, int64_t(1), &mm)) return std::nullopt;
  // floor division for the month carry
  int64_t q = mm / 12;
  // Floor division carries months across years: month 13 gives q = 1, m = 0, which is January of
  // the next year; month 0 gives mm = -1, q = -1, m = 11, which is December of the year before.
  if (mm % 12 != 0 && mm < 0) --q;
  int64_t m = mm - 12 * q;
  // Years 0 to 1899 are offsets from 1900, so 99 means 1999.
  if (year >= 0 && year <= 1899) year += 1900;
  int64_t y;
  if (__builtin_add_overflow(year, q, &y)) return std::nullopt;
  const int64_t min_year = ds == DateSystem::D1900 ? 1900 : 1904;
  if (y < min_year || y > 9999) return std::nullopt;
  int64_t n = days_from_civil(y, unsigned(m + 1), 1);
  int64_t offset;
  if (ds == DateSystem::D1904) {
    offset = 24107;
  } else {
    // In D1900, January and February 1900 sit one serial lower than later dates, which leaves room
    // for the fictitious 29 February.
    offset = (y == 1900 && m <= 1) ? 25568 : 25569;
  }
  int64_t s = n + offset;
  int64_t dm1;
  if (__builtin_sub_overflow(day, int64_t(1), &dm1)) return std::nullopt;
  // Days may run past the month: day 0 is the last day of the month before and day 32 spills into
  // the next. Only the serial range check bounds them.
  if (__builtin_add_overflow(s, dm1, &s)) return std::nullopt;
  const int64_t max = ds == DateSystem::D1900 ? 2958465 : 2957003;
  if (s < 0 || s > max) return std::nullopt;
  return static_cast<double>(s);
}

std::optional<DateTimeParts> serial_to_datetime(DateSystem ds, double x) {
  const double limit = ds == DateSystem::D1900 ? 2958466.0 : 2957004.0;
  if (!std::isfinite(x) || x < 0 || x >= limit) return std::nullopt;
  int64_t D = static_cast<int64_t>(std::floor(x));
  // Time is rounded to the millisecond, and a fraction that rounds up to a whole day carries into
  // the date, so 0.9999999999 gives D = 1, ms = 0.
  int64_t ms = static_cast<int64_t>(std::round((x - double(D)) * 86400000.0));
  if (ms >= 86400000) {
    D += 1;
    ms -= 86400000;
  }
  DateTimeParts p;
  p.hour = int32_t(ms / 3600000);
  p.minute = int32_t((ms / 60000) % 60);
  p.second = int32_t((ms / 1000) % 60);
  p.millisecond = int32_t(ms % 1000);
  int64_t y;
  unsigned m, d;
  if (ds == DateSystem::D1904) {
    civil_from_days(days_from_civil(1904, 1, 1) + D, y, m, d);
    p.weekday = int32_t((((D - 24103) % 7) + 7) % 7);
  } else {
    p.weekday = int32_t((D + 6) % 7);
    // Serial 0 shows as day 0 of January 1900 and serial 60 as the fictitious 29 February. Serials
    // before 60 count from a base one day later than those after it.
    if (D == 0) {
      y = 1900, m = 1, d = 0;
    } else if (D == 60) {
      y = 1900, m = 2, d = 29;
    } else if (D < 60) {
      civil_from_days(days_from_civil(1899, 12, 31) + D, y, m, d);
    } else {
      civil_from_days(days_from_civil(1899, 12, 30) + D, y, m, d);
    }
  }
  p.year = int32_t(y);
  p.month = int32_t(m);
  p.day = int32_t(d);
  return p;
}

}  // namespace tabryn::core
