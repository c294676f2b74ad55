// Decimal expansions for displayed numbers. Correctly rounded digits come from std::to_chars; the
// 15-digit rule and the half-up rounding at a shown decimal are this module's own.
#include "tabryn/numfmt/digits.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace tabryn::numfmt {

namespace {

// Enough significant digits to write any double exactly (at most 767 are ever non-zero).
constexpr uint32_t kExactDigitsMax = 800;
constexpr uint32_t kMaxComputedDecimals = 400;

// Writes the first n (1..kExactDigitsMax) significant digits of x (as characters) into `digits` and
// returns the decimal exponent of the first.
int32_t scientific_digits(double x, uint32_t n, char* digits) {
  char buf[kExactDigitsMax + 32];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, int(n) - 1);
  const char* p = buf;
  const char* end = r.ptr;
  if (p < end && *p == '-') ++p;
  uint32_t k = 0;
  while (p < end && *p != 'e' && k < n) {
    if (*p >= '0' && *p <= '9') digits[k++] = *p;
    ++p;
  }
  while (k < n) digits[k++] = '0';
  while (p < end && *p != 'e') ++p;
  if (p == end) return 0;
  ++p;
  int32_t exponent = 0;
  const char* q = p;
  if (q < end && *q == '+') ++q;
  auto er = std::from_chars(q, end, exponent);
  return er.ec == std::errc() ? exponent : 0;
}

}  // namespace

ExactDigits exact_digits(double x, uint32_t n) {
  ExactDigits out;
  n = std::max<uint32_t>(n, 1);
  const uint32_t written = std::min(n, kExactDigitsMax);
  char digits[kExactDigitsMax];
  out.exponent = scientific_digits(x, written, digits);
  out.digits.reserve(n);
  for (uint32_t k = 0; k < written; ++k) out.digits.push_back(uint8_t(digits[k] - '0'));
  out.digits.resize(n, 0);  // digits past the exact expansion are zeros
  return out;
}

namespace {

// Typed numbers mostly have short shortest round-trip texts. For a normal double, a shortest text of
// at most 15 digits is within half an ulp of x, far inside the 15-digit rounding interval, so it is
// the 15-digit expansion (and never a tie). Subnormals have too few bits for this to hold.
bool short_digits(double x, Sig15& s) {
  if (x < std::numeric_limits<double>::min()) return false;
  char buf[40];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  const char* p = buf;
  int k = 0;
  for (; p < r.ptr && *p != 'e'; ++p) {
    if (*p < '0' || *p > '9') continue;
    if (k == 15) return false;
    s.digits[size_t(k++)] = uint8_t(*p - '0');
  }
  if (p == r.ptr) return false;
  ++p;
  if (p < r.ptr && *p == '+') ++p;
  int32_t exponent = 0;
  if (std::from_chars(p, r.ptr, exponent).ec != std::errc()) return false;
  for (; k < 15; ++k) s.digits[size_t(k)] = 0;
  s.exponent = exponent;
  return true;
}

}  // namespace

Sig15 sig15_digits(double x) {
  Sig15 s;
  if (!(x > 0) || !std::isfinite(x)) return s;
  if (short_digits(x, s)) return s;
  s = Sig15{};
  char d[kExactDigitsMax];
  const int32_t exp16 = scientific_digits(x, 16, d);
  auto take15 = [&](int32_t exponent) {
    for (int k = 0; k < 15; ++k) s.digits[k] = uint8_t(d[k] - '0');
    s.exponent = exponent;
  };
  take15(exp16);
  const char sixteenth = d[15];
  if (sixteenth <= '4') return s;
  if (sixteenth >= '6') {
    int k = 14;
    while (k >= 0 && s.digits[k] == 9) s.digits[k--] = 0;
    if (k >= 0) {
      ++s.digits[k];
    } else {
      s.digits[0] = 1;
      ++s.exponent;
    }
    return s;
  }
  // The 16th digit is 5: keep the lower neighbour only when x lies exactly halfway.
  auto halfway_in = [&](uint32_t n) {
    scientific_digits(x, n, d);
    if (d[15] != '5') return false;
    for (uint32_t k = 16; k < n; ++k) {
      if (d[k] != '0') return false;
    }
    return true;
  };
  if (halfway_in(30) && halfway_in(kExactDigitsMax)) {
    take15(exp16);  // the exact expansion in `d` starts with the same 15 digits
    return s;
  }
  const int32_t exp15 = scientific_digits(x, 15, d);
  take15(exp15);
  return s;
}

FixedDigits fixed_digits(const Sig15& s, int32_t e, uint32_t a) {
  const uint32_t m = std::min(a, kMaxComputedDecimals);
  const int64_t j = int64_t(m) + e;
  std::string kept;
  if (j >= 14) {
    kept.reserve(size_t(j) + 1);
    for (uint8_t dg : s.digits) kept.push_back(char('0' + dg));
    kept.append(size_t(j - 14), '0');
  } else if (j >= 0) {
    for (int64_t k = 0; k <= j; ++k) kept.push_back(char('0' + s.digits[size_t(k)]));
    if (s.digits[size_t(j + 1)] >= 5) {
      int64_t k = j;
      while (k >= 0 && kept[size_t(k)] == '9') kept[size_t(k--)] = '0';
      if (k >= 0) {
        ++kept[size_t(k)];
      } else {
        kept.insert(kept.begin(), '1');
      }
    }
  } else if (j == -1) {
    if (s.digits[0] >= 5) kept = "1";
  }
  const size_t lead = std::min(kept.find_first_not_of('0'), kept.size());
  const std::string_view digits = std::string_view(kept).substr(lead);
  const size_t c = digits.size();
  FixedDigits out;
  if (c > m) {
    out.integer.assign(digits.substr(0, c - m));
    out.decimals.assign(digits.substr(c - m));
  } else {
    out.decimals.assign(m - c, '0');
    out.decimals.append(digits);
  }
  if (a > kMaxComputedDecimals) out.decimals.append(a - kMaxComputedDecimals, '0');
  return out;
}

FixedDigits fixed_digits_of(double x, uint32_t a) {
  if (x == 0 || !std::isfinite(x)) return FixedDigits{{}, std::string(a, '0')};
  const Sig15 s = sig15_digits(x);
  return fixed_digits(s, s.exponent, a);
}

namespace {

void strip_trailing_zeros(std::string& f) {
  while (!f.empty() && f.back() == '0') f.pop_back();
}

}  // namespace

std::optional<std::string> general_to_width(double x, uint32_t width) {
  if (!std::isfinite(x)) return std::nullopt;
  if (x == 0) {
    if (width >= 1) return std::string("0");
    return std::nullopt;
  }
  const Sig15 s = sig15_digits(std::fabs(x));
  const int64_t c = s.exponent;
  const std::string_view sign = x < 0 ? "-" : "";
  const int64_t w = width;
  const int64_t sign_len = int64_t(sign.size());
  std::string text;
  if (c >= -4 && std::max<int64_t>(c, 0) + sign_len < w) {
    const int64_t room = w - (std::max<int64_t>(c, 0) + 1) - sign_len;
    // Decimals past the computed ones are zeros that would be stripped, so the cap changes nothing.
    int64_t n = std::min<int64_t>(room >= 1 ? room - 1 : 0, kMaxComputedDecimals);
    for (;;) {
      FixedDigits fd = fixed_digits(s, int32_t(c), uint32_t(n));
      strip_trailing_zeros(fd.decimals);
      if (fd.integer.empty() && fd.decimals.empty()) break;
      text.assign(sign);
      text += fd.integer.empty() ? std::string_view("0") : std::string_view(fd.integer);
      if (!fd.decimals.empty()) {
        text += '.';
        text += fd.decimals;
      }
      if (int64_t(text.size()) <= w) return text;
      if (n == 0) break;
      --n;
    }
  }
  for (int64_t f = std::min<int64_t>(w, 14);; --f) {
    FixedDigits fd = fixed_digits(s, 0, uint32_t(f));
    int64_t shown = c;
    if (fd.integer.size() > 1) {
      fd = fixed_digits(s, -1, uint32_t(f));
      shown = c + 1;
    }
    strip_trailing_zeros(fd.decimals);
    text.assign(sign);
    text += fd.integer.empty() ? std::string_view("0") : std::string_view(fd.integer);
    if (!fd.decimals.empty()) {
      text += '.';
      text += fd.decimals;
    }
    text += 'E';
    text += shown < 0 ? '-' : '+';
    const int64_t ax = shown < 0 ? -shown : shown;
    if (ax < 10) text += '0';
    text += std::to_string(ax);
    if (int64_t(text.size()) <= w) return text;
    if (f <= 0) return std::nullopt;
  }
}

}  // namespace tabryn::numfmt
