// Rendering a serial date and time through a DateTime section, with fixed English month and weekday
// names.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

#include "tabryn/core/text.h"
#include "tabryn/numfmt/render.h"

namespace tabryn::numfmt {

namespace {

constexpr std::array<std::string_view, 12> kMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December",
};
constexpr std::array<std::string_view, 7> kWeekdayNames = {
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday",
};

// Serials at or past the bound of the chosen date system are out of range.
constexpr double kEndSerial1900 = 2958466;
constexpr double kEndSerial1904 = 2957004;
constexpr int64_t kMsPerDay = 86'400'000;
constexpr int64_t kMsPerHour = 3'600'000;
constexpr int64_t kMsPerMinute = 60'000;
constexpr uint8_t kMaxPadding = 20;

// Out-of-range indexes give no text instead of reading past the tables.
std::string_view month_name(int32_t m) { return m >= 1 && m <= 12 ? kMonthNames[size_t(m - 1)] : ""; }
std::string_view weekday_name(int32_t d) { return d >= 0 && d <= 6 ? kWeekdayNames[size_t(d)] : ""; }

// Addition overflows only when both operands share a sign, so the sign of b gives the direction of
// saturation.
int64_t sat_add(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return r;
}

int64_t sat_mul(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_mul_overflow(a, b, &r)) {
    return (a < 0) != (b < 0) ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  }
  return r;
}

}  // namespace

// A count below 2 gives the plain digits. Wider counts pad to at most 20 digits, with the zeros
// placed after any minus sign: (7, 2) gives "07" and (-5, 3) gives "-005".
std::string format_padded(int64_t value, uint8_t count) {
  std::string digits = std::to_string(value);
  if (count < 2) return digits;
  const size_t width = std::min(count, kMaxPadding);
  const bool negative = value < 0;
  const size_t have = digits.size() - (negative ? 1 : 0);
  if (have < width) digits.insert(negative ? 1 : 0, width - have, '0');
  return digits;
}

// A first pass over the tokens decides the rounding step, whether the calendar date is needed and
// whether hours are 12-hour; a second pass writes the text.
std::optional<Rendered> render_datetime_section(const FormatSection& section, double x, DateSystem date_system) {
  const double end = date_system == DateSystem::D1904 ? kEndSerial1904 : kEndSerial1900;
  if (!std::isfinite(x) || x < 0 || !(x < end)) return std::nullopt;

  uint8_t sub_places = 0;
  bool needs_date = false;
  bool twelve_hour = false;
  for (const FormatToken& t : section.tokens) {
    if (t.tag != TokenTag::DateTime) continue;
    switch (t.part.kind) {
      case DatePartKind::SubSecond:
        sub_places = std::max(sub_places, t.part.count);
        break;
      case DatePartKind::Year:
      case DatePartKind::Month:
      case DatePartKind::Day:
        needs_date = true;
        break;
      case DatePartKind::AmPm:
      case DatePartKind::AP:
        twelve_hour = true;
        break;
      default:
        break;
    }
  }
  // This is the rounding step in milliseconds: whole seconds when there is no SubSecond part, down
  // to 1 ms for three or more places. The longest SubSecond part sets the step for all of them.
  const int64_t unit = sub_places >= 3 ? 1 : sub_places == 2 ? 10 : sub_places == 1 ? 100 : 1000;

  double day = std::floor(x);
  // Example: x = 0.99999999 without sub-seconds gives about 86,399,999.1 ms, which rounds to
  // 86,400 s. So t reaches a full day, the day moves on and t becomes 0.
  int64_t t = int64_t(std::round((x - day) * double(kMsPerDay) / double(unit))) * unit;
  if (t >= kMsPerDay) {
    day += 1;
    t -= kMsPerDay;
  }
  DateTimeParts date{};
  // The day is converted only when a year, month or day part needs it; otherwise `date` stays zero
  // and unused.
  if (needs_date) {
    auto parts = core::serial_to_datetime(date_system, day);
    if (!parts) return std::nullopt;
    date = *parts;
  }
  // Example: t = 3,723,456 gives hour 1, minute 2, second 3 and millis 456.
  const int64_t hour = t / kMsPerHour;
  const int64_t minute = t / kMsPerMinute - 60 * hour;
  const int64_t second = t / 1000 - 60 * (t / kMsPerMinute);
  const int64_t millis = t % 1000;
  // Milliseconds since serial zero, used by the elapsed parts. Example: x = 1.5 gives 129,600,000
  // ms, which [h] shows as 36.
  const int64_t total = sat_add(sat_mul(int64_t(day), kMsPerDay), t);
  const bool afternoon = t >= kMsPerDay / 2;
  int64_t shown_hour = hour;
  // Any AM/PM or A/P part anywhere in the section makes every Hour part 12-hour, with hours 0 and
  // 12 both shown as 12.
  if (twelve_hour) {
    shown_hour = hour % 12;
    if (shown_hour == 0) shown_hour = 12;
  }

  Rendered r;
  std::string& text = r.text;
  auto cut = [](std::string_view name, size_t chars) {
    return name.substr(0, core::utf8_offset_of_scalar(name, chars));
  };
  for (const FormatToken& tok : section.tokens) {
    if (tok.tag == TokenTag::Fill) {
      // Only the first fill character is recorded, at the current byte offset. Later ones are
      // dropped, and none is written into the text.
      if (!r.fill) r.fill = FillMark{tok.ch, text.size()};
      continue;
    }
    if (tok.tag != TokenTag::DateTime) {
      text += tok.text();
      continue;
    }
    const uint8_t count = tok.part.count;
    switch (tok.part.kind) {
      case DatePartKind::Year:
        if (count <= 2) {
          // Two-digit years take the year modulo 100, forced into 0 to 99 so that a negative year
          // still gives two digits.
          const int64_t yy = ((int64_t(date.year) % 100) + 100) % 100;
          text += format_padded(yy, 2);
        } else {
          text += format_padded(date.year, 4);
        }
        break;
      case DatePartKind::Month:
        if (count <= 2) {
          text += format_padded(date.month, count);
        } else if (count == 3) {
          text += cut(month_name(date.month), 3);
        } else if (count == 5) {
          text += cut(month_name(date.month), 1);
        } else {
          text += month_name(date.month);
        }
        break;
      case DatePartKind::Day:
        if (count <= 2) {
          text += format_padded(date.day, count);
        } else if (count == 3) {
          // Three letters give the short weekday; four or more give the full name.
          text += cut(weekday_name(date.weekday), 3);
        } else {
          text += weekday_name(date.weekday);
        }
        break;
      case DatePartKind::Hour:
        text += format_padded(shown_hour, count);
        break;
      case DatePartKind::Minute:
        text += format_padded(minute, count);
        break;
      case DatePartKind::Second:
        text += format_padded(second, count);
        break;
      case DatePartKind::SubSecond: {
        std::string ms = format_padded(millis, 3);
        text += '.';
        // The rounded milliseconds are written as three digits and cut to the requested places.
        // Places beyond three are zeros, since time is kept only to the millisecond.
        text += std::string_view(ms).substr(0, std::min<size_t>(count, 3));
        if (count > 3) text.append(size_t(count - 3), '0');
        break;
      }
      case DatePartKind::ElapsedHours:
        text += format_padded(total / kMsPerHour, count);
        break;
      case DatePartKind::ElapsedMinutes:
        text += format_padded(total / kMsPerMinute, count);
        break;
      case DatePartKind::ElapsedSeconds:
        text += format_padded(total / 1000, count);
        break;
      case DatePartKind::AmPm:
        text += afternoon ? "PM" : "AM";
        break;
      case DatePartKind::AP:
        // Writes the second letter as written in the code for afternoon and the first for morning.
        core::utf8_append(text, afternoon ? tok.part.ap_second : tok.part.ap_first);
        break;
    }
  }
  return r;
}

}  // namespace tabryn::numfmt
