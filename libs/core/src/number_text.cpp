// Numbers as text. Every layout here is built from std::to_chars, which gives correctly rounded digits
// from the exact value of the double (ties to even), so no trial formatting is needed.
#include "tabryn/core/number_text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstdlib>

namespace tabryn::core {

namespace {
std::string chars(double x, std::chars_format fmt, int precision) {
  // Fixed notation of 1e308 with 30 decimals needs about 340 characters.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, x, fmt, precision);
  if (r.ec != std::errc()) return "0";
  return std::string(buf, r.ptr);
}
// "1.50000e+05" (std::to_chars scientific text, 'e' at `e`) laid out as "1.5E+05".
std::string scientific_layout(const std::string& s, size_t e) {
  std::string out = strip_trailing_zeros(std::string_view(s).substr(0, e));
  long exp = std::strtol(s.c_str() + e + 1, nullptr, 10);
  out += 'E';
  out += exp < 0 ? '-' : '+';
  long a = exp < 0 ? -exp : exp;
  if (a < 10) out += '0';
  out += std::to_string(a);
  return out;
}

std::string shortest_chars(double x, std::chars_format fmt) {
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, x, fmt);
  if (r.ec != std::errc()) return "0";
  return std::string(buf, r.ptr);
}
}  // namespace

std::string format_fixed(double x, int decimals) {
  if (decimals < 0) decimals = 0;
  if (decimals > 60) decimals = 60;
  return chars(x, std::chars_format::fixed, decimals);
}

std::string format_scientific(double x, int decimals) {
  if (decimals < 0) decimals = 0;
  if (decimals > 60) decimals = 60;
  return chars(x, std::chars_format::scientific, decimals);
}

std::string format_shortest(double x) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, x);
  if (r.ec != std::errc()) return "0";
  return std::string(buf, r.ptr);
}

double round_sig15(double x) {
  if (x == 0 || !std::isfinite(x)) return x;
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 14);
  if (r.ec != std::errc()) return x;
  double back = 0;
  auto p = std::from_chars(buf, r.ptr, back);
  if (p.ec != std::errc()) return x;
  return back;
}

std::string strip_trailing_zeros(std::string_view text) {
  if (text.find('.') == std::string_view::npos) return std::string(text);
  size_t end = text.size();
  while (end > 0 && text[end - 1] == '0') --end;
  while (end > 0 && text[end - 1] == '.') --end;
  std::string r(text.substr(0, end));
  if (r == "-0") return "0";
  return r;
}

std::string format_number_sig(double x, unsigned digits) {
  unsigned p = digits == 0 ? 0 : digits - 1;
  if (p > 65535) p = 65535;
  if (!std::isfinite(x)) return format_shortest(x);
  // to_chars supports any precision but values past 17 digits are just zeros after rounding.
  std::string s = chars(x, std::chars_format::scientific, int(p > 400 ? 400 : p));
  size_t e = s.find('e');
  if (e == std::string::npos) return s;
  return scientific_layout(s, e);
}

std::string format_general_number(double x) {
  if (x == 0 || !std::isfinite(x)) return "0";
  double ax = std::fabs(x);
  // Whole numbers below 10^15 print exactly as integers; skipping the fixed-point layout matters because
  // formula text and cell display print such numbers all the time.
  if (ax < 1e15 && x == std::trunc(x)) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(x));
    return std::string(buf, r.ptr);
  }
  if (ax >= 1e-9 && ax < 1e15) {
    double lg = std::floor(std::log10(ax));
    long d = lg < -2147483648.0 ? -2147483647L : lg > 2147483647.0 ? 2147483647L : long(lg);
    long decimals = 14 - d;
    if (decimals < 0) decimals = 0;
    if (decimals > 30) decimals = 30;
    return strip_trailing_zeros(chars(x, std::chars_format::fixed, int(decimals)));
  }
  return format_number_sig(x, 15);
}

bool decimal_overflows(std::string_view s) noexcept {
  const size_t e = s.find_first_of("eE");
  const std::string_view mant = s.substr(0, e);
  int64_t exp = 0;
  if (e != std::string_view::npos) {
    std::string_view x = s.substr(e + 1);
    const bool neg = !x.empty() && x[0] == '-';
    if (!x.empty() && (x[0] == '-' || x[0] == '+')) x.remove_prefix(1);
    // Clamped: any exponent this large decides the answer alone.
    for (char c : x) exp = std::min<int64_t>(exp * 10 + (c - '0'), 1'000'000'000);
    if (neg) exp = -exp;
  }
  const size_t dot = mant.find('.');
  const std::string_view int_part = mant.substr(0, dot);
  const size_t nz = int_part.find_first_not_of('0');
  if (nz != std::string_view::npos) return int64_t(int_part.size() - nz) - 1 + exp >= 0;
  const std::string_view frac = dot == std::string_view::npos ? std::string_view() : mant.substr(dot + 1);
  const size_t fz = frac.find_first_not_of('0');
  if (fz == std::string_view::npos) return false;
  return -int64_t(fz) - 1 + exp >= 0;
}

std::string format_general_exact(double x) {
  std::string text = format_general_number(x);
  if (x == 0 || !std::isfinite(x) || (std::fabs(x) < 1e15 && x == std::trunc(x))) return text;
  double back = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), back);
  if (r.ec == std::errc() && back == x) return text;
  const double ax = std::fabs(x);
  if (ax >= 1e-9 && ax < 1e15) return shortest_chars(x, std::chars_format::fixed);
  const std::string s = shortest_chars(x, std::chars_format::scientific);
  const size_t e = s.find('e');
  return e == std::string::npos ? s : scientific_layout(s, e);
}

}  // namespace tabryn::core
