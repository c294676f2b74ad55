// Series recognition and the values that continue a series: numbers (fitted trend, dates by day or
// by month, times by hour), positions in lists of names, and text with a number inside.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "tabryn/core/date.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/display.h"
#include "tabryn/engine/fill.h"
#include "tabryn/numfmt/number_format.h"

namespace tabryn::fill {

namespace {

constexpr std::array<std::string_view, 7> kWeekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                       "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> kMonths = {"January",   "February", "March",    "April",
                                                      "May",       "June",     "July",     "August",
                                                      "September", "October",  "November", "December"};
constexpr std::array<std::string_view, 4> kQuarters = {"Q1", "Q2", "Q3", "Q4"};

// The built-in lists in the order they are searched, the abbreviations being each name's first
// three characters.
const std::vector<std::vector<std::string>>& builtin_lists() {
  // Five lists: short weekdays, full weekdays, short months, full months and quarters. Because
  // list_index needs equal lengths, "Mon" can only match the short list. "May" is the same in both
  // month lists, so the short list, searched first, claims it and the series continues "Jun".
  static const std::vector<std::vector<std::string>> lists = [] {
    std::vector<std::vector<std::string>> out(5);
    for (std::string_view d : kWeekdays) out[0].emplace_back(d.substr(0, 3));
    for (std::string_view d : kWeekdays) out[1].emplace_back(d);
    for (std::string_view m : kMonths) out[2].emplace_back(m.substr(0, 3));
    for (std::string_view m : kMonths) out[3].emplace_back(m);
    for (std::string_view q : kQuarters) out[4].emplace_back(q);
    return out;
  }();
  return lists;
}

bool contains(std::string_view s, char c) { return s.find(c) != std::string_view::npos; }

// Equal byte lengths and equal bytes once A-Z are lowered; other bytes must match as they are.
std::optional<int64_t> list_index(const std::vector<std::string>& items, std::string_view text) {
  for (size_t i = 0; i < items.size(); ++i) {
    if (core::ascii_iequals(items[i], text)) return int64_t(i);
  }
  return std::nullopt;
}

struct LetterClasses {
  bool any_letter = false;
  bool any_lower = false;
  bool any_upper = false;
};

// Walks the text by UTF-8 code point, so non-ASCII letters count as letters too.
LetterClasses letter_classes(std::string_view s) {
  LetterClasses out;
  for (size_t i = 0; i < s.size();) {
    const char32_t cp = core::utf8_next(s, i);
    out.any_letter = out.any_letter || core::is_alphabetic(cp);
    out.any_lower = out.any_lower || core::is_lowercase(cp);
    out.any_upper = out.any_upper || core::is_uppercase(cp);
  }
  return out;
}

// A least-squares line over x = 0..n-1 for n >= 1; first and last are the fitted values at the two
// ends, not the raw values. For [1,2,4]: xbar 1, ybar 7/3, sxy 3, sxx 2, slope 1.5, first about
// 0.833 and last about 3.833. A single value gives slope 0.
FillSeries linear_fit(std::span<const double> v) {
  const size_t n = v.size();
  const double xbar = double(n - 1) / 2.0;
  double sum = 0;
  for (double y : v) sum += y;
  const double ybar = sum / double(n);
  double sxy = 0, sxx = 0;
  for (size_t x = 0; x < n; ++x) {
    const double dx = double(x) - xbar;
    sxy += dx * (v[x] - ybar);
    sxx += dx * dx;
  }
  const double slope = sxx == 0 ? 0.0 : sxy / sxx;
  return SeriesLinear{.last = (double(n - 1) - xbar) * slope + ybar, .first = ybar - xbar * slope, .step = slope};
}

// Needs at least two values, and only the first two decide: they must share a day of the month and
// differ in month. From the 15th of January to the 15th of March gives 2 months; the step may also
// be negative or a whole number of years.
std::optional<FillSeries> month_rule(std::span<const double> v, DateSystem ds) {
  auto a = core::serial_to_datetime(ds, v[0]);
  auto b = core::serial_to_datetime(ds, v[1]);
  if (!a || !b || a->day != b->day) return std::nullopt;
  if (a->year == b->year && a->month == b->month) return std::nullopt;
  const int64_t months = (int64_t(b->year) * 12 + b->month) - (int64_t(a->year) * 12 + a->month);
  return SeriesMonths{.last = v.back(), .first = v.front(), .months = months};
}

// One value with a time format steps by an hour (1/24 of a day); any other single value is not
// treated as a series.
FillSeries single_time(double v, std::string_view number_format) {
  auto compiled = display::format_cache_get(number_format);
  if (compiled && compiled->category() == numfmt::FormatCategory::Time) {
    return SeriesLinear{.last = v, .first = v, .step = 1.0 / 24.0};
  }
  return SeriesNone{};
}

// The format is searched case-sensitively for letters, including any inside quoted text. 'd' or
// 'y' means a date: one value steps by a day, and several values use the month rule or the fitted
// line. 'm' with 'h' is read as minutes in a time, and 'm' alone as a month.
FillSeries number_series(std::span<const double> v, DateSystem ds, std::string_view fmt) {
  const size_t n = v.size();
  auto months_or_fit = [&]() -> FillSeries {
    if (auto m = month_rule(v, ds)) return *m;
    return linear_fit(v);
  };
  if (contains(fmt, 'd') || contains(fmt, 'y')) {
    if (n == 1) return SeriesLinear{.last = v[0], .first = v[0], .step = 1};
    return months_or_fit();
  }
  if (contains(fmt, 'm')) {
    if (contains(fmt, 'h')) return n == 1 ? single_time(v[0], fmt) : linear_fit(v);
    if (n == 1) return SeriesLinear{.last = v[0], .first = v[0], .step = 1};
    return months_or_fit();
  }
  return n == 1 ? single_time(v[0], fmt) : linear_fit(v);
}

FillSeries text_series(std::span<const std::string_view> texts, std::span<const std::vector<std::string>> custom) {
  auto try_list = [&](const std::vector<std::string>& items) -> std::optional<FillSeries> {
    // The first list, custom lists before built-ins, that holds every text wins, and the step
    // comes from the first two indices only.
    if (items.empty()) return std::nullopt;
    std::vector<int64_t> idx;
    idx.reserve(texts.size());
    for (std::string_view t : texts) {
      auto i = list_index(items, t);
      if (!i) return std::nullopt;
      idx.push_back(*i);
    }
    // The case of the output follows the first text. All capitals with more than one byte (such as
    // "MON") upper-cases the output, text with no capitals lower-cases it, and mixed case such as
    // "Mon" keeps the list's own spelling.
    const LetterClasses first = letter_classes(texts.front());
    return SeriesList{.items = items,
                      .last = idx.back(),
                      .first = idx.front(),
                      .step = idx.size() == 1 ? 1 : idx[1] - idx[0],
                      .upper = first.any_letter && !first.any_lower && texts.front().size() > 1,
                      .lower = !first.any_upper};
  };
  for (const auto& list : custom) {
    if (auto s = try_list(list)) return std::move(*s);
  }
  for (const auto& list : builtin_lists()) {
    if (auto s = try_list(list)) return std::move(*s);
  }
  // The fallback requires every text to split into prefix, number and suffix with the same prefix
  // and suffix (compared byte for byte); the padding width comes from the first text.
  std::vector<TrailingNumber> parts;
  parts.reserve(texts.size());
  for (std::string_view t : texts) {
    auto p = split_trailing_number(t);
    if (!p) return SeriesNone{};
    if (!parts.empty() && (p->prefix != parts.front().prefix || p->suffix != parts.front().suffix)) {
      return SeriesNone{};
    }
    parts.push_back(std::move(*p));
  }
  return SeriesTextNumber{.prefix = parts.front().prefix,
                          .suffix = parts.front().suffix,
                          .last = parts.back().number,
                          .first = parts.front().number,
                          .step = parts.size() == 1 ? 1 : parts[1].number - parts[0].number,
                          .width = parts.front().width};
}

// Non-finite values become #NUM!, and negative zero is stored as 0.
Value number_or_num_error(double w) {
  if (!std::isfinite(w)) return Value::error(CellError::Num);
  return Value::number(w == 0.0 ? 0.0 : w);
}

// base + k * step in 64 bits, nothing on overflow.
std::optional<int64_t> checked_walk(int64_t base, int64_t k, int64_t step) {
  int64_t prod = 0, sum = 0;
  if (__builtin_mul_overflow(k, step, &prod) || __builtin_add_overflow(base, prod, &sum)) return std::nullopt;
  return sum;
}

// Checks only the first code point, decoded from UTF-8.
bool starts_with_upper(std::string_view s) {
  if (s.empty()) return false;
  size_t i = 0;
  return core::is_uppercase(core::utf8_next(s, i));
}

std::optional<Value> list_value(const SeriesList& s, int64_t k, bool forward) {
  const int64_t len = int64_t(s.items.size());
  if (len == 0) return std::nullopt;
  // The step is an index difference, so the product cannot leave 128 bits.
  const __int128 pos = __int128(forward ? s.last : s.first) + __int128(k) * s.step;
  // C++ % keeps the sign of the dividend, so the length is added and the remainder taken again.
  // With length 7 and pos -1: -1 % 7 = -1, then +7 = 6, and 6 % 7 = 6, which is the last item.
  const int64_t i = int64_t(((pos % len) + len) % len);
  const std::string& item = s.items[size_t(i)];
  if (s.upper) return Value::text(core::unicode_upper(item));
  // Lower-casing is applied only to items that start with a capital; other items are returned as
  // listed.
  if (s.lower && starts_with_upper(item)) return Value::text(core::unicode_lower(item));
  return Value::text(item);
}

bool word_char(char32_t cp) { return core::is_alphabetic(cp) || core::is_numeric(cp); }

// The English ordinal ending of `d` in place of the suffix's first two letters, when the suffix
// begins with one ("st", "nd", "rd", "th") that is not the start of a longer word.
std::string ordinal_suffix(const std::string& suffix, int64_t d) {
  // Examples: 12 gives "th" (11 to 13 always do), 22 gives "nd" and 101 gives "st". "thing" stays
  // as it is because its third character is a letter, while in "th." the dot is kept after the new
  // ending. Capitals are used only when both replaced letters were capitals.
  if (suffix.size() < 2) return suffix;
  const std::string two = core::ascii_lower(suffix.substr(0, 2));
  if (two != "st" && two != "nd" && two != "rd" && two != "th") return suffix;
  if (suffix.size() > 2) {
    size_t i = 2;
    if (word_char(core::utf8_next(suffix, i))) return suffix;
  }
  std::string_view ending = "th";
  const int64_t h = d % 100, t = d % 10;
  if (h != 11 && h != 12 && h != 13) {
    if (t == 1) ending = "st";
    if (t == 2) ending = "nd";
    if (t == 3) ending = "rd";
  }
  const bool caps = suffix[0] >= 'A' && suffix[0] <= 'Z' && suffix[1] >= 'A' && suffix[1] <= 'Z';
  std::string out = caps ? core::ascii_upper(ending) : std::string(ending);
  out.append(suffix, 2);
  return out;
}

std::optional<Value> text_number_value(const SeriesTextNumber& s, int64_t k, bool forward) {
  // `k` arrives already signed, so going backwards starts from the first number and walks down.
  const int64_t base = forward ? s.last : s.first;
  auto e = checked_walk(base, k, s.step);
  // INT64_MIN is rejected because its magnitude cannot be formed in int64_t.
  if (!e || *e == std::numeric_limits<int64_t>::min()) return std::nullopt;
  int64_t d = *e < 0 ? -*e : *e;
  // Quarter prefixes wrap 1..4 when there is no suffix and the series starts at 1 to 4. "Quarter
  // 4" forward one step gives e=5, then ((4 % 4) + 4) % 4 + 1 = 1, so the result is "Quarter 1".
  if (s.suffix.empty() && base >= 1 && base <= 4) {
    const std::string head = core::ascii_lower(core::trim_white_space_end(s.prefix));
    if (head == "quarter" || head == "qtr" || head == "q") d = (((*e - 1) % 4 + 4) % 4) + 1;
  }
  std::string digits = std::to_string(d);
  std::string out = s.prefix;
  // Zeros are added only when the digits are shorter than the width; longer numbers are never cut.
  if (int64_t(digits.size()) < s.width) out.append(size_t(s.width - int64_t(digits.size())), '0');
  out += digits;
  out += ordinal_suffix(s.suffix, d);
  return Value::text(out);
}

}  // namespace

FillSeries detect_series(std::span<const FillSource> sources, std::span<const std::vector<std::string>> custom_lists,
                         DateSystem date_system, std::string_view number_format) {
  // A formula in any source, a mix of numbers and text, or no sources at all gives no series.
  if (sources.empty()) return SeriesNone{};
  bool numbers = true, texts = true;
  for (const FillSource& s : sources) {
    if (s.formula) return SeriesNone{};
    numbers = numbers && s.value.is_number();
    texts = texts && s.value.is_text();
  }
  if (numbers) {
    std::vector<double> v;
    v.reserve(sources.size());
    for (const FillSource& s : sources) v.push_back(s.value.as_number());
    return number_series(v, date_system, number_format);
  }
  if (texts) {
    std::vector<std::string_view> t;
    t.reserve(sources.size());
    for (const FillSource& s : sources) t.push_back(s.value.as_text());
    return text_series(t, custom_lists);
  }
  return SeriesNone{};
}

std::optional<Value> series_value(const FillSeries& series, int64_t k, bool forward, DateSystem date_system) {
  // `k` counts steps beyond the edge of the source block. Going backwards negates it and starts
  // from `first`, so k=1 gives the value just before the block.
  const int64_t signed_k = forward ? k : -k;
  if (const auto* lin = std::get_if<SeriesLinear>(&series)) {
    const double base = forward ? lin->last : lin->first;
    // Rounding to 15 significant digits removes binary noise: 0.1 * 3 is 0.30000000000000004
    // before rounding and 0.3 after.
    return number_or_num_error(round_to_15_digits(base + double(signed_k) * lin->step));
  }
  if (const auto* m = std::get_if<SeriesMonths>(&series)) {
    int64_t months = 0;
    // A month count that overflows gives no value instead of wrapping.
    if (__builtin_mul_overflow(signed_k, m->months, &months)) return std::nullopt;
    auto serial = add_months(date_system, forward ? m->last : m->first, months);
    if (!serial) return std::nullopt;
    return number_or_num_error(*serial);
  }
  if (const auto* list = std::get_if<SeriesList>(&series)) return list_value(*list, signed_k, forward);
  if (const auto* tn = std::get_if<SeriesTextNumber>(&series)) return text_number_value(*tn, signed_k, forward);
  return std::nullopt;
}

// The day is clamped to the length of the target month: the 31st of January 2023 plus one month is
// the 28th of February, or the 29th in a leap year.
std::optional<double> add_months(DateSystem date_system, double serial, int64_t months) {
  auto parts = core::serial_to_datetime(date_system, serial);
  if (!parts) return std::nullopt;
  int64_t total = 0;
  if (__builtin_add_overflow(int64_t(parts->year) * 12 + parts->month - 1, months, &total)) return std::nullopt;
  // Division truncates toward zero, so a negative remainder is moved into 0..11 by borrowing a
  // year.
  int64_t year = total / 12, month0 = total % 12;
  if (month0 < 0) {
    month0 += 12;
    year -= 1;
  }
  // Years outside the int32 range give nothing.
  if (year < std::numeric_limits<int32_t>::min() || year > std::numeric_limits<int32_t>::max()) return std::nullopt;
  const int64_t month = month0 + 1;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int64_t days = kDays[month0];
  if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) days = 29;
  const int64_t day = std::min<int64_t>(parts->day, days);
  return core::date_to_serial(date_system, year, month, day);
}

// Scales so that 15 significant digits sit left of the point, rounds, then scales back. For
// 0.30000000000000004, e is -1 and p is 10^15, and the result is 0.3. When p overflows or
// underflows to 0, x is returned unchanged.
double round_to_15_digits(double x) {
  if (x == 0 || !std::isfinite(x)) return x;
  double e = std::floor(std::log10(std::fabs(x)));
  e = std::clamp(e, double(std::numeric_limits<int32_t>::min()), double(std::numeric_limits<int32_t>::max()));
  const double p = std::pow(10.0, 14.0 - e);
  if (!std::isfinite(p) || p == 0) return x;
  return std::round(x * p) / p;
}

// Exposes split_numbered_text under the fill namespace; the splitting itself is done there.
std::optional<TrailingNumber> split_trailing_number(std::string_view text) { return split_numbered_text(text); }

}  // namespace tabryn::fill
