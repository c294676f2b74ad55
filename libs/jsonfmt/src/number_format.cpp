// Float texts from std::to_chars' shortest scientific form, re-laid out by decimal exponent.
#include "tabryn/jsonfmt/number_format.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace tabryn::json {
namespace {

// Shortest round-trip digits of a finite non-zero magnitude and the decimal exponent of the first
// digit: value = 0.d1d2d3... x 10^(exp + 1).
struct Digits {
  char d[32];
  int len = 0;
  int exp = 0;
};

template <class F>
Digits shortest_digits(F x) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  Digits out;
  const char* p = buf;
  const char* end = r.ptr;
  if (p < end && *p == '-') ++p;
  while (p < end && *p != 'e') {
    if (*p != '.') out.d[out.len++] = *p;
    ++p;
  }
  int e = 0;
  if (p < end && *p == 'e') {
    ++p;
    bool neg = false;
    if (p < end && (*p == '+' || *p == '-')) neg = *p++ == '-';
    while (p < end) e = e * 10 + (*p++ - '0');
    if (neg) e = -e;
  }
  // to_chars never writes trailing zeros in the mantissa of the shortest form, but be safe.
  while (out.len > 1 && out.d[out.len - 1] == '0') --out.len;
  out.exp = e;
  return out;
}

// Lays out digits: plain when lo <= exp <= hi, else exponent notation.
void layout(std::string& out, bool negative, const Digits& dg, int lo, int hi, bool plus) {
  if (negative) out.push_back('-');
  int e = dg.exp;
  if (e >= lo && e <= hi) {
    if (e < 0) {
      out.append("0.");
      out.append(static_cast<size_t>(-e - 1), '0');
      out.append(dg.d, dg.len);
    } else if (dg.len <= e + 1) {
      out.append(dg.d, dg.len);
      out.append(static_cast<size_t>(e + 1 - dg.len), '0');
      out.append(".0");
    } else {
      out.append(dg.d, e + 1);
      out.push_back('.');
      out.append(dg.d + e + 1, dg.len - (e + 1));
    }
    return;
  }
  out.push_back(dg.d[0]);
  if (dg.len > 1) {
    out.push_back('.');
    out.append(dg.d + 1, dg.len - 1);
  }
  out.push_back('e');
  if (e < 0) {
    out.push_back('-');
    e = -e;
  } else if (plus) {
    out.push_back('+');
  }
  char eb[8];
  auto r = std::to_chars(eb, eb + sizeof eb, e);
  out.append(eb, r.ptr);
}

template <class F>
void append_float(std::string& out, F x, int lo, int hi, bool plus) {
  if (x == 0) {
    out.append(std::signbit(x) ? "-0.0" : "0.0");
    return;
  }
  layout(out, std::signbit(x), shortest_digits(x), lo, hi, plus);
}

}  // namespace

void append_f64(std::string& out, double x) {
  if (!std::isfinite(x)) {
    out.append("null");
    return;
  }
  append_float(out, x, -5, 15, true);
}

void append_f32(std::string& out, float x) {
  if (!std::isfinite(x)) {
    out.append("null");
    return;
  }
  append_float(out, x, -6, 12, true);
}

std::string format_f64(double x) {
  std::string s;
  append_f64(s, x);
  return s;
}

std::string format_f32(float x) {
  std::string s;
  append_f32(s, x);
  return s;
}

std::string format_f64_short(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
  std::string s;
  append_float(s, x, -5, 15, false);
  return s;
}

}  // namespace tabryn::json
