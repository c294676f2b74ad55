// Typed input recognition: the single definition of which texts are numbers, times and dates, and the
// number format each implies.
#include "tabryn/core/input.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <mutex>

#include "tabryn/core/number_text.h"
#include "tabryn/core/text.h"

namespace tabryn::core {

namespace {
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// While set, current_year returns this in place of the clock year.
std::optional<int> g_year_override;

std::string_view trim(std::string_view s) { return trim_white_space(s); }

}  // namespace

// Checks the syntax by hand before from_chars: an optional sign, digits with at most one '.', at
// least one digit, and an exponent that must have digits, with nothing after. So ".5" and "5."
// pass but "e5", "1e" and " 5" fail; inf, infinity and nan are matched case-blind.
std::optional<double> read_decimal(std::string_view s) {
  bool neg = false;
  std::string_view body = s;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    neg = body[0] == '-';
    body.remove_prefix(1);
  }
  if (ascii_iequals(body, "inf") || ascii_iequals(body, "infinity"))
    return neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  if (ascii_iequals(body, "nan")) return std::numeric_limits<double>::quiet_NaN();
  size_t i = 0, digits = 0;
  while (i < body.size() && is_digit(body[i])) ++i, ++digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && is_digit(body[i])) ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    size_t d0 = i;
    while (i < body.size() && is_digit(body[i])) ++i;
    if (i == d0) return std::nullopt;
  }
  if (i != body.size()) return std::nullopt;
  double v = 0;
  auto r = std::from_chars(body.data(), body.data() + body.size(), v, std::chars_format::general);
  // Out-of-range text is split by magnitude: "1e400" becomes infinity and "1e-400" becomes 0, with
  // the sign applied after.
  if (r.ec == std::errc::result_out_of_range) {
    v = decimal_overflows(body) ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (r.ec != std::errc() || r.ptr != body.data() + body.size()) {
    return std::nullopt;
  }
  return neg ? -v : v;
}

std::optional<int64_t> read_integer(std::string_view s) {
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  for (char c : s)
    if (!is_digit(c)) return std::nullopt;
  uint64_t v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc()) return std::nullopt;
  if (neg) {
    if (v > uint64_t(INT64_MAX) + 1) return std::nullopt;
    // 2^63 fits only as INT64_MIN, since negating it as int64_t would overflow.
    return v == uint64_t(INT64_MAX) + 1 ? INT64_MIN : -int64_t(v);
  }
  if (v > uint64_t(INT64_MAX)) return std::nullopt;
  return int64_t(v);
}

int current_year() {
  if (g_year_override) return *g_year_override;
  using namespace std::chrono;
  auto now = system_clock::now();
  // A clock before the epoch falls back to a fixed year.
  if (now < system_clock::time_point{}) return 2026;
  year_month_day ymd{floor<days>(now)};
  return int(ymd.year());
}

void set_current_year_for_tests(std::optional<int> year) { g_year_override = year; }

// Accepts any prefix of at least three letters of an English month name, case-blind: "sep", "Sept"
// and "september" all give 9, while "ma" fails.
std::optional<int> month_from_name(std::string_view text) {
  static constexpr std::string_view kMonths[] = {"january", "february", "march",     "april",   "may",      "june",
                                                 "july",    "august",   "september", "october", "november", "december"};
  if (text.size() < 3) return std::nullopt;
  for (int m = 0; m < 12; ++m)
    if (text.size() <= kMonths[m].size() && ascii_iequals(text, kMonths[m].substr(0, text.size()))) return m + 1;
  return std::nullopt;
}

// A trailing am/pm or a/p switches to 12-hour reading; then one to three colon-separated decimals
// give hours, minutes and seconds. "1:30 pm" gives h = 13, m = 30 and a fraction of 48600/86400 =
// 0.5625.
std::optional<TimeInput> parse_time_input(std::string_view text) {
  std::string_view s = trim(text);
  TimeInput out;
  bool pm = false;
  auto ends = [&](std::string_view suf) {
    return s.size() >= suf.size() && ascii_iequals(s.substr(s.size() - suf.size()), suf);
  };
  if (ends("am") || ends("pm")) {
    pm = ends("pm");
    s.remove_suffix(2);
    s = trim(s);
    out.twelve_hour = true;
  } else if (ends("a") || ends("p")) {
    pm = ends("p");
    s.remove_suffix(1);
    s = trim(s);
    out.twelve_hour = true;
  }
  double parts[3] = {0, 0, 0};
  int n = 0;
  size_t start = 0;
  while (true) {
    size_t c = s.find(':', start);
    std::string_view part = s.substr(start, c == std::string_view::npos ? std::string_view::npos : c - start);
    if (part.empty() || n == 3) return std::nullopt;
    auto v = read_decimal(part);
    if (!v || std::isnan(*v)) return std::nullopt;
    parts[n++] = *v;
    if (c == std::string_view::npos) break;
    start = c + 1;
  }
  double h = parts[0], m = parts[1], sec = parts[2];
  // Infinite minutes or seconds fail here, and infinite hours fail on the hour bounds below.
  if (!(m >= 0 && m < 60) || !(sec >= 0 && sec < 60) || !(h >= 0)) return std::nullopt;
  if (out.twelve_hour) {
    if (h > 12) return std::nullopt;
    // 12 am is hour 0 and 12 pm is hour 12.
    if (h == 12) h = 0;
    if (pm) h += 12;
  } else if (!(h < 10000)) {
    return std::nullopt;
  }
  out.day_fraction = (h * 3600 + m * 60 + sec) / 86400;
  out.has_seconds = n == 3;
  return out;
}

namespace {
// Only D1900 gives February 1900 a 29th day, matching the fictitious day in its serials.
int max_day(DateSystem ds, int64_t year, int64_t month) {
  switch (month) {
    case 4: case 6: case 9: case 11: return 30;
    case 2:
      if (ds == DateSystem::D1900 && year == 1900) return 29;
      return is_leap_year(year) ? 29 : 28;
    default: return 31;
  }
}

// Pieces of two characters or fewer pivot: "29" gives 2029, "30" gives 1930 and "5" gives 2005.
// Longer pieces are taken as written, so "0099" stays 99 and make_date rejects it.
int64_t pivot_year(int64_t y, std::string_view part_as_cut) {
  if (part_as_cut.size() <= 2) return y < 30 ? 2000 + y : 1900 + y;
  return y;
}

// The day is checked against the month's length and the year must be at least 1900 before the
// serial is built; the format travels with the serial.
std::optional<DateInput> make_date(DateSystem ds, int64_t y, int64_t m, int64_t d, const char* fmt) {
  if (m < 1 || m > 12 || d < 1 || y < 1900 || d > max_day(ds, y, m)) return std::nullopt;
  auto s = date_to_serial(ds, y, m, d);
  if (!s) return std::nullopt;
  return DateInput{*s, fmt};
}

// Up to three pieces of a text and how many there were in all; a date has two or three, so more are
// only counted (this runs on every field of an import: no allocation).
struct Pieces {
  std::string_view at[3];
  size_t count = 0;
  void push(std::string_view p) noexcept {
    if (count < 3) at[count] = p;
    ++count;
  }
  // Only indexes below 3 are stored, so callers compare size() first.
  std::string_view operator[](size_t i) const noexcept { return at[i]; }
  size_t size() const noexcept { return count; }
};

std::optional<DateInput> parse_date_words(std::string_view t, DateSystem ds) {
  Pieces pieces;
  size_t start = 0;
  for (size_t i = 0; i <= t.size(); ++i) {
    // Splits on spaces and commas and skips empty pieces, so "March 5, 2024" gives three pieces.
    if (i == t.size() || t[i] == ' ' || t[i] == ',') {
      if (i > start) pieces.push(t.substr(start, i - start));
      start = i + 1;
    }
  }
  if (pieces.size() != 3) return std::nullopt;
  auto year = read_integer(pieces[2]);
  if (!year) return std::nullopt;
  int64_t y = pivot_year(*year, pieces[2]);
  // Month-first and day-first orders both give "d-mmm-yy": "March 5, 2024" as well as "5 March
  // 2024".
  if (auto m = month_from_name(pieces[0])) {
    if (auto d = read_integer(pieces[1])) return make_date(ds, y, *m, *d, "d-mmm-yy");
  }
  if (auto d = read_integer(pieces[0])) {
    if (auto m = month_from_name(pieces[1])) return make_date(ds, y, *m, *d, "d-mmm-yy");
  }
  return std::nullopt;
}
}  // namespace

std::optional<DateInput> parse_date_input(std::string_view text, DateSystem ds) {
  std::string_view t = trim(text);
  while (!t.empty() && t.back() == ',') t.remove_suffix(1);
  Pieces cut;
  size_t start = 0;
  for (size_t i = 0; i <= t.size(); ++i) {
    // Unlike the word split, empty pieces are kept, so "-5" is cut into "" and "5".
    if (i == t.size() || t[i] == '/' || t[i] == '-' || t[i] == '.') {
      cut.push(t.substr(start, i - start));
      start = i + 1;
    }
  }
  if (cut.size() == 3) {
    auto a = read_integer(trim(cut[0])), b = read_integer(trim(cut[1])), c = read_integer(trim(cut[2]));
    if (a && b && c) {
      // Exactly four characters in the first piece means year first ("2024-03-05"); otherwise the
      // order is month/day/year ("3/5/24" gives 5 March 2024).
      if (cut[0].size() == 4) return make_date(ds, *a, *b, *c, "yyyy-mm-dd");
      return make_date(ds, pivot_year(*c, cut[2]), *a, *b, "m/d/yyyy");
    }
    if (a && c) {
      // A month name between two numbers, as in "5-Mar-24", is read as day-month-year.
      if (auto m = month_from_name(trim(cut[1]))) return make_date(ds, pivot_year(*c, cut[2]), *m, *a, "d-mmm-yy");
    }
  } else if (cut.size() == 2) {
    auto a = read_integer(trim(cut[0])), b = read_integer(trim(cut[1]));
    // With a month number first, a second number up to 31 is a day in the current year ("3/5"). A
    // four-character second piece is a year, so "3/2024" gives 1 March 2024. Anything else fails
    // here without trying the word forms.
    if (a && b && *a >= 1 && *a <= 12) {
      if (*b >= 1 && *b <= 31) {
        int64_t y = current_year();
        if (y < 1900) return std::nullopt;
        return make_date(ds, y, *a, *b, "d-mmm");
      }
      if (cut[1].size() == 4) return make_date(ds, *b, *a, 1, "mmm-yy");
      return std::nullopt;
    }
    if (a) {
      // "5-Mar" is day 5 of March in the current year; below, "Mar-24" is 1 March 2024.
      if (auto m = month_from_name(trim(cut[1]))) return make_date(ds, current_year(), *m, *a, "d-mmm");
    }
    if (b) {
      if (auto m = month_from_name(trim(cut[0]))) return make_date(ds, pivot_year(*b, cut[1]), *m, 1, "mmm-yy");
    }
  }
  return parse_date_words(t, ds);
}

namespace {
// Accepts an optional sign and an optional '$', which may itself be followed by '-' as in "$-5".
// It also takes a trailing '%' and comma thousands groups before the '.': the first group has 1 to
// 3 digits and each later one exactly 3. "$1,234.50" gives 1234.5 with the two-decimal currency
// format.
std::optional<NumberInput> parse_plain(std::string_view t) {
  bool negative = false, currency = false, percent = false, thousands = false;
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
    negative = t[0] == '-';
    t = trim_white_space_start(t.substr(1));
  }
  if (!t.empty() && t[0] == '$') {
    currency = true;
    t = trim_white_space_start(t.substr(1));
    if (!t.empty() && t[0] == '-' && !negative) {
      negative = true;
      t.remove_prefix(1);
    }
  }
  if (t.empty()) return std::nullopt;
  if (t.back() == '%') {
    t = trim_white_space_end(t.substr(0, t.size() - 1));
    if (t.empty()) return std::nullopt;
    percent = true;
  }
  std::string body;
  if (t.find(',') != std::string_view::npos) {
    size_t dot = t.find('.');
    std::string_view ip = t.substr(0, dot);
    size_t start = 0;
    bool first = true;
    while (true) {
      size_t c = ip.find(',', start);
      std::string_view g = ip.substr(start, c == std::string_view::npos ? std::string_view::npos : c - start);
      if (first ? (g.empty() || g.size() > 3) : g.size() != 3) return std::nullopt;
      body += g;
      first = false;
      if (c == std::string_view::npos) break;
      start = c + 1;
    }
    if (dot != std::string_view::npos) body += t.substr(dot);
    thousands = true;
  } else {
    body = t;
  }
  for (char c : body)
    if (!(is_digit(c) || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E')) return std::nullopt;
  // The body must start with a digit or '.', which keeps out inf, nan and a second sign.
  if (!(is_digit(body[0]) || body[0] == '.')) return std::nullopt;
  auto v = read_decimal(body);
  // Values that are not finite, such as "1e400", are not taken as numbers here.
  if (!v || !std::isfinite(*v)) return std::nullopt;
  double x = *v;
  if (percent) x /= 100;
  if (negative) x = -x;
  bool has_dot = body.find('.') != std::string::npos;
  NumberInput out{x, std::nullopt};
  // Format precedence is currency, then percent, then exponent, then thousands; a plain number
  // gets no format.
  if (currency) out.format = has_dot ? "\"$\"#,##0.00" : "\"$\"#,##0";
  else if (percent) out.format = has_dot ? "0.00%" : "0%";
  else if (body.find_first_of("eE") != std::string::npos) out.format = "0.00E+00";
  else if (thousands) out.format = has_dot ? "#,##0.00" : "#,##0";
  return out;
}

// Reads a whole number, a space and num/den, so "1 1/2" gives 1.5. Leading '-' signs are removed
// from the whole part, and one negation is applied when the text starts with '-', so "-1 1/2"
// gives -1.5.
std::optional<NumberInput> parse_fraction(std::string_view t) {
  size_t sp = t.find(' ');
  if (sp == std::string_view::npos) return std::nullopt;
  std::string_view w = t.substr(0, sp);
  while (!w.empty() && w[0] == '-') w.remove_prefix(1);
  std::string_view r = trim(t.substr(sp + 1));
  auto whole = read_decimal(w);
  if (!whole || !std::isfinite(*whole)) return std::nullopt;
  size_t slash = r.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  auto num = read_decimal(r.substr(0, slash)), den = read_decimal(r.substr(slash + 1));
  if (!num || !den || std::isnan(*num) || std::isnan(*den) || *den == 0) return std::nullopt;
  double v = *whole + *num / *den;
  if (t[0] == '-') v = -v;
  return NumberInput{v, "# ?/?"};
}

// Tries plain numbers, fractions, times and dates in that order, then a date and a time split at
// each space from the left. "March 5, 2024 3:00 pm" fails at the first two spaces and succeeds at
// the third, adding 0.625 to the date serial.
std::optional<NumberInput> parse_unwrapped(std::string_view t, DateSystem ds) {
  if (t.empty()) return std::nullopt;
  if (auto r = parse_plain(t)) return r;
  if (auto r = parse_fraction(t)) return r;
  if (auto tm = parse_time_input(t)) {
    // A time of a day or more, such as "30:00", shows elapsed hours.
    const char* fmt = tm->day_fraction >= 1 ? "[h]:mm:ss"
                      : tm->twelve_hour     ? (tm->has_seconds ? "h:mm:ss AM/PM" : "h:mm AM/PM")
                                            : (tm->has_seconds ? "h:mm:ss" : "h:mm");
    return NumberInput{tm->day_fraction, fmt};
  }
  if (auto d = parse_date_input(t, ds)) return NumberInput{d->serial, d->format};
  for (size_t sp = t.find(' '); sp != std::string_view::npos; sp = t.find(' ', sp + 1)) {
    auto d = parse_date_input(t.substr(0, sp), ds);
    if (!d) continue;
    auto tm = parse_time_input(t.substr(sp + 1));
    if (!tm) continue;
    return NumberInput{d->serial + tm->day_fraction, "m/d/yyyy h:mm"};
  }
  return std::nullopt;
}
}  // namespace

std::optional<NumberInput> parse_number_input(std::string_view t, DateSystem ds) {
  // Parentheses negate; unwrapped in a loop so deep nesting costs no stack.
  bool negate = false;
  // Each enclosing pair flips the sign: "(5)" gives -5 and "((5))" gives 5. The inner text is
  // trimmed each round.
  while (t.size() >= 2 && t.front() == '(' && t.back() == ')') {
    t = trim(t.substr(1, t.size() - 2));
    negate = !negate;
  }
  auto r = parse_unwrapped(t, ds);
  if (r && negate) r->value = -r->value;
  return r;
}

std::optional<double> parse_number(std::string_view text) {
  // Always reads with D1900 and keeps only the value, dropping the implied format.
  auto r = parse_number_input(trim(text), DateSystem::D1900);
  if (!r) return std::nullopt;
  return r->value;
}

ParsedInput parse_input(std::string_view text, DateSystem ds) {
  // Empty text gives an empty value. A leading apostrophe makes the rest text, untrimmed, even if
  // it would parse.
  if (text.empty()) return {Value(), std::nullopt};
  if (text[0] == '\'') return {Value::text(text.substr(1)), std::nullopt};
  std::string_view t = trim(text);
  if (ascii_iequals(t, "true")) return {Value::boolean(true), std::nullopt};
  if (ascii_iequals(t, "false")) return {Value::boolean(false), std::nullopt};
  if (auto e = cell_error_parse(t)) return {Value::error(*e), std::nullopt};
  if (auto n = parse_number_input(t, ds)) {
    // A number that is not finite becomes a Num error, and the implied format is kept.
    if (!std::isfinite(n->value)) return {Value::error(CellError::Num), std::move(n->format)};
    // Turns -0, as from "-0", into +0.
    double v = n->value == 0 ? 0.0 : n->value;
    return {Value::number(v), std::move(n->format)};
  }
  // Unrecognised input stays text as given, untrimmed.
  return {Value::text(text), std::nullopt};
}

}  // namespace tabryn::core
