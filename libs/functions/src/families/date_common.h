// The argument readers and calendar rules the date family's files share: date and count arguments,
// weekday numbering in the workbook's date system and the Gregorian month lengths.
#pragma once

#include <cmath>
#include <cstdint>
#include <expected>
#include <span>

#include "tabryn/core/date.h"
#include "tabryn/functions/args.h"
#include "tabryn/functions/function_def.h"

namespace tabryn::functions::fam::dates {

// Serials at or beyond this are no date in either system.
inline constexpr double kSerialLimit = 2958466;
inline constexpr double kMaxCount = 9007199254740992.0;  // 2^53

inline DateSystem system_of(const FunctionEnv& env) {
  return env.date_1904() ? DateSystem::D1904 : DateSystem::D1900;
}

// A date argument: a whole day number in 0..2958465.
inline std::expected<double, CellError> date_arg(std::span<const Arg> args, size_t i) {
  auto x = args::number_arg(args, i);
  if (!x) return x;
  if (!(*x >= 0 && *x < kSerialLimit)) return std::unexpected(CellError::Num);
  return std::floor(*x);
}

// A count: finite, at most 2^53 in magnitude, truncated toward zero.
inline std::expected<int64_t, CellError> count_from(std::expected<double, CellError> x) {
  if (!x) return std::unexpected(x.error());
  if (!std::isfinite(*x) || std::fabs(*x) > kMaxCount) return std::unexpected(CellError::Num);
  return static_cast<int64_t>(std::trunc(*x));
}
inline std::expected<int64_t, CellError> count_arg(std::span<const Arg> args, size_t i) {
  return count_from(args::number_arg(args, i));
}
inline std::expected<int64_t, CellError> count_arg_or(std::span<const Arg> args, size_t i, double fallback) {
  return count_from(args::number_arg_or(args, i, fallback));
}

inline int64_t floor_mod(int64_t a, int64_t m) {
  const int64_t r = a % m;
  return r < 0 ? r + m : r;
}

// 0 Sunday .. 6 Saturday of a whole serial; serial 1 of the 1900 system is a Sunday, serial 0 of the
// 1904 system a Friday.
inline int64_t weekday_index(int64_t s, DateSystem ds) {
  const int64_t b = ds == DateSystem::D1904 ? 1 : 0;
  return floor_mod(s - b + 6, 7);
}
inline int64_t weekday_index(double s, DateSystem ds) { return weekday_index(static_cast<int64_t>(s), ds); }

// Gregorian month lengths: February 1900 has 28 days here, whatever the 1900 system's serials say.
inline int month_length(int64_t year, int64_t month) {
  switch (month) {
    case 4: case 6: case 9: case 11: return 30;
    case 2: return core::is_leap_year(year) ? 29 : 28;
    default: return 31;
  }
}

}  // namespace tabryn::functions::fam::dates
