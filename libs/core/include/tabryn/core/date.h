// Date and time serial numbers in the two date systems (1900 with its fictitious 29 February, and 1904).
#pragma once

#include <cstdint>
#include <optional>

namespace tabryn {

enum class DateSystem : uint8_t { D1900, D1904 };

struct DateTimeParts {
  int32_t year = 0;
  int32_t month = 0;
  int32_t day = 0;
  int32_t hour = 0;
  int32_t minute = 0;
  int32_t second = 0;
  int32_t millisecond = 0;
  int32_t weekday = 0;  // 0 = Sunday
  bool operator==(const DateTimeParts&) const = default;
};

namespace core {
inline constexpr double kMaxSerial1900 = 2958465;
inline constexpr double kMaxSerial1904 = 2957003;

// Serial of a calendar date; months and days carry over, years 0-1899 get 1900 added. None outside
// the system's range or on overflow.
std::optional<double> date_to_serial(DateSystem ds, int64_t year, int64_t month, int64_t day);
// Calendar date, time of day and weekday of a serial; none for NaN, negative or too large serials.
std::optional<DateTimeParts> serial_to_datetime(DateSystem ds, double serial);
// Days from 1970-01-01 to a proleptic Gregorian date (month 1-12), and back.
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) noexcept;
void civil_from_days(int64_t z, int64_t& y, unsigned& m, unsigned& d) noexcept;
bool is_leap_year(int64_t y) noexcept;
}  // namespace core

}  // namespace tabryn
