// ODS cell values: the value type and value attribute of a finished cell, its collected text and
// whether it had a formula give a Value and, for dates, durations and percentages, a number format.
// Anything that cannot be represented is kept as text and reported once.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "ods_state.h"
#include "tabryn/core/date.h"
#include "tabryn/xlsx/reader_ops.h"

namespace tabryn::ods {

namespace {

// These are the only formats passed to `format_style`, so its cache never holds more than these
// four entries.
constexpr std::string_view kDateFormat = "yyyy-mm-dd";
constexpr std::string_view kDateTimeFormat = "yyyy-mm-dd hh:mm:ss.000";
constexpr std::string_view kDurationFormat = "[h]:mm:ss.000";
constexpr std::string_view kPercentFormat = "0.00%";

// Empty text is refused, which is why `is_plain_decimal` rejects "1." and ".5".
bool all_digits(std::string_view s) noexcept {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Text already checked to be an unsigned decimal number, read as a finite double; nothing when it
// overflows. An underflow reads as the nearest double (zero), as the C library reads it.
std::optional<double> read_checked(std::string_view s) {
  double v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // `from_chars` leaves `v` unchanged on out-of-range, so `strtod` supplies the value: infinity on
  // overflow, which the finiteness check refuses, or the nearest small value on underflow.
  if (r.ec == std::errc::result_out_of_range) v = std::strtod(std::string(s).c_str(), nullptr);
  else if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

// A digit run as a number of units; a run too long for a double gives infinity, which the caller's
// range check refuses.
double digits_value(std::string_view s) { return read_checked(s).value_or(HUGE_VAL); }

// The caller must already have checked that both characters are digits.
int two_digits(std::string_view s) noexcept { return (s[0] - '0') * 10 + (s[1] - '0'); }

// The standard decimal text of a number: optional sign, digits with an optional fraction (at least
// one digit on either side of the point), optional exponent. The words for infinity and
// not-a-number are numbers too, but never finite, so they are refused with every other text.
std::optional<double> parse_number(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  const size_t mantissa = i;
  size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  // At least one digit is needed before or after the point: ".5" and "5." pass, while "." and "-"
  // fail.
  if (digits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const size_t exp = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    // An exponent marker must be followed by at least one digit, so "1e" and "1e+" are refused.
    if (i == exp) return std::nullopt;
  }
  // Any leftover character refuses the whole text, so "1.5x" and words such as "inf" never parse.
  if (i != s.size()) return std::nullopt;
  // from_chars takes no '+'; the sign is applied after.
  const bool negative = s[0] == '-';
  // For example, "-1.5e2" reads "1.5e2" as 150 and returns -150; "-0" gives negative zero.
  const auto v = read_checked(s.substr(mantissa));
  if (!v) return std::nullopt;
  return negative ? -*v : *v;
}

int days_in_month(int64_t year, int month) noexcept {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2) {
    // Gregorian leap rule: years divisible by 100 are leap only when divisible by 400.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return leap ? 29 : 28;
  }
  return kDays[month - 1];
}

uint32_t format_style(OdsReadState& state, std::string_view format) {
  // Each distinct format is turned into a style only once, derived from style 0; later cells with
  // the same format reuse that style index.
  for (const auto& [text, style] : state.format_styles) {
    if (text == format) return style;
  }
  const uint32_t style = xlsx::style_with_num_fmt(state.workbook.styles, 0, format);
  state.format_styles.emplace_back(std::string(format), style);
  return style;
}

}  // namespace

// Accepts unsigned digits with at most one point and digits on both sides: "12" and "1.5" pass,
// while "1.", ".5", "+1" and "1.2.3" fail.
std::optional<double> is_plain_decimal(std::string_view text) {
  const size_t dot = text.find('.');
  if (dot == std::string_view::npos) {
    if (!all_digits(text)) return std::nullopt;
  } else if (!all_digits(text.substr(0, dot)) || !all_digits(text.substr(dot + 1))) {
    return std::nullopt;
  }
  return read_checked(text);
}

std::optional<std::pair<double, std::string_view>> parse_date_value(std::string_view text) {
  const size_t t = text.find('T');
  const std::string_view date = text.substr(0, t);
  // The date part must be exactly "YYYY-MM-DD" with digit fields; a time-zone suffix or extra text
  // makes the length test fail.
  if (date.size() != 10 || date[4] != '-' || date[7] != '-' || !all_digits(date.substr(0, 4)) ||
      !all_digits(date.substr(5, 2)) || !all_digits(date.substr(8, 2))) {
    return std::nullopt;
  }
  const int year = two_digits(date.substr(0, 2)) * 100 + two_digits(date.substr(2, 2));
  const int month = two_digits(date.substr(5, 2));
  const int day = two_digits(date.substr(8, 2));
  // The day is checked against the month's real length, so a 30th of February is refused before
  // conversion.
  if (year < 1900 || year > 9999 || month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) {
    return std::nullopt;
  }
  const auto serial = core::date_to_serial(DateSystem::D1900, year, month, day);
  // The serial conversion may still refuse a date, and the value is then unsupported.
  if (!serial) return std::nullopt;
  if (t == std::string_view::npos) return std::pair{*serial, kDateFormat};
  const std::string_view time = text.substr(t + 1);
  const size_t c1 = time.find(':');
  if (c1 == std::string_view::npos) return std::nullopt;
  const size_t c2 = time.find(':', c1 + 1);
  // The time must have exactly two colons; a missing seconds field or an extra field is refused.
  if (c2 == std::string_view::npos || time.find(':', c2 + 1) != std::string_view::npos) return std::nullopt;
  const std::string_view hh = time.substr(0, c1), mm = time.substr(c1 + 1, c2 - c1 - 1), ss = time.substr(c2 + 1);
  if (hh.size() != 2 || mm.size() != 2 || !all_digits(hh) || !all_digits(mm)) return std::nullopt;
  const int hours = two_digits(hh), minutes = two_digits(mm);
  if (hours > 23 || minutes > 59) return std::nullopt;
  // The whole-seconds part must be two digits, and any fraction must have digits after the point,
  // as `is_plain_decimal` requires.
  if (ss.substr(0, ss.find('.')).size() != 2) return std::nullopt;
  const auto seconds = is_plain_decimal(ss);
  if (!seconds || *seconds >= 60) return std::nullopt;
  // The time is a fraction of a day added to the serial: 12:30:15.5 adds 45015.5 / 86400, about
  // 0.521.
  return std::pair{*serial + (hours * 3600.0 + minutes * 60.0 + *seconds) / 86400.0, kDateTimeFormat};
}

std::optional<double> parse_duration(std::string_view text) {
  std::string_view rest = text;
  // Reads a leading '-', then 'P', optional whole days and a 'T' part with hours, minutes and
  // seconds. Only seconds may have a fraction, and years and months are not read.
  const bool negative = rest.starts_with('-');
  if (negative) rest.remove_prefix(1);
  if (!rest.starts_with('P')) return std::nullopt;
  rest.remove_prefix(1);
  double days = 0, hours = 0, minutes = 0, seconds = 0;
  bool time_part = true;
  if (const size_t d = rest.find('D'); d != std::string_view::npos) {
    if (!all_digits(rest.substr(0, d))) return std::nullopt;
    days = digits_value(rest.substr(0, d));
    rest.remove_prefix(d + 1);
    // "P1D" alone has no time part; "P" alone is refused below, and "P1DT" fails later because it
    // names no unit.
    if (rest.empty()) time_part = false;
  } else if (rest.empty()) {
    return std::nullopt;
  }
  if (time_part) {
    if (!rest.starts_with('T')) return std::nullopt;
    rest.remove_prefix(1);
    bool found = false;
    // The text before a designator must be all digits, which also enforces unit order: in "T5M1H",
    // the text before 'H' is "5M1" and is refused.
    auto unit = [&](char designator, double& out) {
      const size_t at = rest.find(designator);
      if (at == std::string_view::npos) return true;
      if (!all_digits(rest.substr(0, at))) return false;
      out = digits_value(rest.substr(0, at));
      rest.remove_prefix(at + 1);
      found = true;
      return true;
    };
    if (!unit('H', hours) || !unit('M', minutes)) return std::nullopt;
    if (const size_t at = rest.find('S'); at != std::string_view::npos) {
      const auto s = is_plain_decimal(rest.substr(0, at));
      if (!s) return std::nullopt;
      seconds = *s;
      rest.remove_prefix(at + 1);
      found = true;
    }
    if (!found || !rest.empty()) return std::nullopt;
  }
  // For example, "PT1H30M" gives 5400 seconds, or 0.0625 of a day.
  const double total = days * 86400 + hours * 3600 + minutes * 60 + seconds;
  const double result = total / 86400;
  // Overlong digit runs read as infinity and are refused here; the bound is checked before the
  // sign is applied, so it limits both directions.
  if (!std::isfinite(result) || result > kMaxDurationDays) return std::nullopt;
  return negative ? -result : result;
}

std::pair<Value, uint32_t> cell_value(OdsReadState& state) {
  const OdsCell& c = state.cell;
  const std::optional<std::string_view> value =
      c.has_value ? std::optional<std::string_view>(c.value) : std::nullopt;
  // Fallback order: the collected text, then the raw value attribute, then a placeholder that
  // depends on whether a formula was present.
  auto unsupported = [&]() -> std::pair<Value, uint32_t> {
    xlsx::warnings_push(state.warnings, std::string(kUnsupportedValueNote));
    if (!c.text.empty()) return {Value::text(c.text), 0};
    if (value) return {Value::text(*value), 0};
    return {Value::text(c.has_formula ? kUnavailableFormulaResult : kUnsupportedValue), 0};
  };
  auto number = [&](std::string_view format) -> std::pair<Value, uint32_t> {
    if (!value) return unsupported();
    const auto x = parse_number(*value);
    if (!x) return unsupported();
    // An empty format means style 0, so plain numbers add no style.
    return {Value::number(*x), format.empty() ? 0 : format_style(state, format)};
  };
  if (!c.has_value_type) {
    // A formula without a value type has no result to show, so it is unsupported even if text was
    // collected.
    if (c.has_formula) return unsupported();
    if (c.text.empty()) return {Value(), 0};
    return {Value::text(c.text), 0};
  }
  const std::string_view type = c.value_type;
  if (type == "float" || type == "currency") return number({});
  if (type == "string") {
    // A `string-value` attribute takes priority over the paragraphs' text.
    if (value) return {Value::text(*value), 0};
    // A formula cell with no paragraphs has no visible result, so it is unsupported instead of
    // being given empty text.
    if (c.paragraphs == 0 && c.has_formula) return unsupported();
    return {Value::text(c.text), 0};
  }
  if (type == "percentage") return number(kPercentFormat);
  if (type == "date") {
    if (!value) return unsupported();
    const auto d = parse_date_value(*value);
    if (!d) return unsupported();
    return {Value::number(d->first), format_style(state, d->second)};
  }
  if (type == "time") {
    if (!value) return unsupported();
    const auto d = parse_duration(*value);
    if (!d) return unsupported();
    return {Value::number(*d), format_style(state, kDurationFormat)};
  }
  if (type == "boolean") {
    // Only the exact, case-sensitive texts "true", "1", "false" and "0" are accepted; a missing
    // value compares unequal to all of them.
    if (value == "true" || value == "1") return {Value::boolean(true), 0};
    if (value == "false" || value == "0") return {Value::boolean(false), 0};
    return unsupported();
  }
  if (type == "void") {
    // A void cell with a formula has an unknown result, so it is reported as unsupported rather
    // than left empty.
    if (c.has_formula) return unsupported();
    return {Value(), 0};
  }
  // Any other value type, including "error", is kept as text through the fallback.
  return unsupported();
}

}  // namespace tabryn::ods
