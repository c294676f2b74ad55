// Recognition of typed input: what a text means (number, percent, currency, fraction, time, date,
// truth value, error or text) and the number format it implies.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tabryn/core/date.h"
#include "tabryn/core/value.h"

namespace tabryn::core {

struct ParsedInput {
  Value value;
  std::optional<std::string> format;  // implied number-format code
};

struct NumberInput {
  double value = 0;
  std::optional<std::string> format;
};

struct TimeInput {
  double day_fraction = 0;
  bool has_seconds = false;
  bool twelve_hour = false;
};

struct DateInput {
  double serial = 0;
  std::string format;
};

// Never fails: unrecognised text becomes a Text value holding the text as typed.
ParsedInput parse_input(std::string_view text, DateSystem ds);
// `t` must already be trimmed.
std::optional<NumberInput> parse_number_input(std::string_view t, DateSystem ds);
// Trims and reads with D1900; the number alone.
std::optional<double> parse_number(std::string_view text);
std::optional<TimeInput> parse_time_input(std::string_view text);
std::optional<DateInput> parse_date_input(std::string_view text, DateSystem ds);
// 1-12 for an English month name or a prefix of one with at least three letters.
std::optional<int> month_from_name(std::string_view text);

// The strict decimal reader: optional sign, digits with optional point, optional exponent, or
// inf/infinity/nan. No white space.
std::optional<double> read_decimal(std::string_view s);
// Optional sign and digits as a signed 64-bit integer.
std::optional<int64_t> read_integer(std::string_view s);

// The year used for dates typed without one (UTC year; 2026 if the clock is before 1970).
// Tests may pin it with set_current_year_for_tests.
int current_year();
void set_current_year_for_tests(std::optional<int> year);

}  // namespace tabryn::core
