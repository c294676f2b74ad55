// The byte-level JSON reader. The order of consuming and checking in each step decides the line and
// column of a fault, which users see; keep it when changing anything here.
#include "tabryn/jsonfmt/reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "tabryn/core/text.h"
#include "tabryn/jsonfmt/number_format.h"

namespace tabryn::json {
namespace {

// Takes an int, so a negative end-of-input value tests false with no separate check.
bool is_digit(int c) noexcept { return c >= '0' && c <= '9'; }

// Returns -1 for any byte that is not a hex digit; decode_hex4 turns that into "invalid escape".
int hex_value(unsigned char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Length of the valid UTF-8 sequence at p (lead byte >= 0x80), or 0 when it is not valid.
size_t utf8_sequence(const unsigned char* p, size_t avail) noexcept {
  // Lead bytes C2-DF start two bytes, E0-EF three and F0-F4 four; C0, C1, F5 and above, and bare
  // continuation bytes all give 0.
  unsigned char c = p[0];
  size_t len;
  uint32_t min;
  uint32_t cp;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2, min = 0x80, cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3, min = 0x800, cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4, min = 0x10000, cp = c & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of input counts as invalid rather than reading past n_.
  if (avail < len) return 0;
  for (size_t k = 1; k < len; ++k) {
    // Each following byte must have the form 10xxxxxx; its low six bits are shifted into the code
    // point.
    if ((p[k] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[k] & 0x3F);
  }
  // Refuses overlong forms (E0 80 80 decodes to 0, below 0x800), values past U+10FFFF (F4 90 80 80
  // gives 0x110000) and surrogates (ED A0 80 gives 0xD800).
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// Names a number in the style of the other fault texts, for example "integer `300`" or "floating
// point `1.5`".
std::string describe_number(const JsonNumber& n) {
  switch (n.kind) {
    case JsonNumber::Kind::U64: return describe_integer(n.u);
    case JsonNumber::Kind::I64: return describe_integer(n.i);
    case JsonNumber::Kind::F64: return describe_float(n.f);
  }
  return {};
}

}  // namespace

std::string JsonError::text() const {
  if (!has_position()) return message;
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// Line and column are worked out only when asked for, by counting newlines up to the fault index,
// so reading does not track lines; the column counts bytes, not characters.
JsonError JsonReader::error() const {
  JsonError e;
  e.message = err_message_;
  // The index is the fault's own index once it is positioned, else the current one; min clamps it
  // to the input length.
  size_t end = std::min(positioned_ ? err_index_ : i_, n_);
  size_t line = 1;
  size_t line_start = 0;
  for (size_t k = 0; k < end; ++k) {
    if (p_[k] == '\n') {
      ++line;
      line_start = k + 1;
    }
  }
  e.line = line;
  // The index points just past the byte meant, so the column is 1-based: in "[1,]", fail_at_peek
  // at ']' (index 3) stores 4, giving column 4.
  e.column = end - line_start;
  return e;
}

// The first fault wins: later calls return false without overwriting, so the innermost message
// survives while callers unwind; it always returns false so callers can return its result.
bool JsonReader::set_fault(std::string message, size_t index, bool positioned) {
  if (failed_) return false;
  failed_ = true;
  err_message_ = std::move(message);
  err_index_ = index;
  positioned_ = positioned;
  return false;
}

// Points at the next, unconsumed byte (i_ + 1 in the 1-based column sense); at the end of input it
// clamps to n_.
bool JsonReader::fail_at_peek(std::string message) {
  return set_fault(std::move(message), std::min(n_, i_ + 1), true);
}

// Points at the byte just consumed: after "nux" fails in parse_ident, i_ is 3 and column 3 is the
// 'x'.
bool JsonReader::fail_here(std::string message) { return set_fault(std::move(message), i_, true); }

// A fault with no position of its own; fix_position can give it one later.
bool JsonReader::fail(std::string message) { return set_fault(std::move(message), 0, false); }

// Lets a caller pin an unpositioned fault to where reading stands now; a fault that already has a
// position is left alone.
void JsonReader::fix_position() noexcept {
  if (failed_ && !positioned_) {
    positioned_ = true;
    err_index_ = i_;
  }
}

// The counter is decremented before the test, so with N left, N-1 further nested entries succeed
// and the Nth fails.
bool JsonReader::enter() {
  if (--depth_left_ == 0) return fail_at_peek("recursion limit exceeded");
  return true;
}

// Skips whitespace and returns the first byte of the value without consuming it; running out of
// input here is a fault at the end.
bool JsonReader::peek_value_start(int& c) {
  c = skip_ws();
  if (c < 0) return fail_at_peek("EOF while parsing a value");
  return true;
}

// Consumes a scalar of the wrong type in full so the message can name it and the position lands on
// its last byte, e.g. "abc" where a bool is wanted gives `invalid type: string "abc", expected a
// boolean`; a malformed scalar reports its own syntax fault instead.
bool JsonReader::fail_invalid_type_at_peek(std::string_view expected) {
  std::string found;
  switch (peek()) {
    case 'n':
      eat();
      if (!parse_ident("ull")) return false;
      found = "null";
      break;
    case 't':
      eat();
      if (!parse_ident("rue")) return false;
      found = "boolean `true`";
      break;
    case 'f':
      eat();
      if (!parse_ident("alse")) return false;
      found = "boolean `false`";
      break;
    case '-':
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9': {
      JsonNumber num;
      if (!parse_number(num)) return false;
      found = describe_number(num);
      break;
    }
    case '"': {
      eat();
      std::string_view s;
      if (!parse_str(s)) return false;
      found = describe_string(s);
      break;
    }
    case '[':
      found = "sequence";
      break;
    case '{':
      found = "map";
      break;
    default:
      return fail_at_peek("expected value");
  }
  return fail_here("invalid type: " + found + ", expected " + std::string(expected));
}

// The caller has already eaten the first letter; "nul" at the end of input reports EOF, and "nulL"
// reports "expected ident" at the 'L'.
bool JsonReader::parse_ident(std::string_view rest) {
  for (char expected : rest) {
    if (i_ >= n_) return fail_here("EOF while parsing a value");
    char c = p_[i_++];
    if (c != expected) return fail_here("expected ident");
  }
  return true;
}

bool JsonReader::read_bool(bool& out) {
  int c;
  if (!peek_value_start(c)) return false;
  if (c == 't') {
    eat();
    if (!parse_ident("rue")) return false;
    out = true;
    return true;
  }
  if (c == 'f') {
    eat();
    if (!parse_ident("alse")) return false;
    out = false;
    return true;
  }
  return fail_invalid_type_at_peek("a boolean");
}

// Negative integers are an "invalid value" and anything with '.' or an exponent an "invalid type",
// even 1.0; e.g. 300 read as u8 gives "invalid value: integer `300`, expected u8".
bool JsonReader::visit_number_unsigned(const JsonNumber& n, uint64_t max, std::string_view name,
                                       uint64_t& out) {
  switch (n.kind) {
    case JsonNumber::Kind::U64:
      if (n.u <= max) {
        out = n.u;
        return true;
      }
      return fail_here("invalid value: " + describe_integer(n.u) + ", expected " + std::string(name));
    case JsonNumber::Kind::I64:
      return fail_here("invalid value: " + describe_integer(n.i) + ", expected " + std::string(name));
    case JsonNumber::Kind::F64:
      return fail_here("invalid type: " + describe_float(n.f) + ", expected " + std::string(name));
  }
  return false;
}

// Only text that starts like a number is parsed here; any other value goes to the type fault,
// which names what was found.
bool JsonReader::read_unsigned(uint64_t max, std::string_view name, uint64_t& out) {
  int c;
  if (!peek_value_start(c)) return false;
  if (c == '-' || is_digit(c)) {
    JsonNumber n;
    if (!parse_number(n)) return false;
    return visit_number_unsigned(n, max, name, out);
  }
  return fail_invalid_type_at_peek(name);
}

// The range check in read_unsigned keeps v within 0..255, so the narrowing cast loses nothing.
bool JsonReader::read_u8(uint8_t& out) {
  uint64_t v = 0;
  if (!read_unsigned(0xFF, "u8", v)) return false;
  out = static_cast<uint8_t>(v);
  return true;
}

bool JsonReader::read_u16(uint16_t& out) {
  uint64_t v = 0;
  if (!read_unsigned(0xFFFF, "u16", v)) return false;
  out = static_cast<uint16_t>(v);
  return true;
}

bool JsonReader::read_u32(uint32_t& out) {
  uint64_t v = 0;
  if (!read_unsigned(0xFFFFFFFFu, "u32", v)) return false;
  out = static_cast<uint32_t>(v);
  return true;
}

// UINT64_MAX as the limit means any non-negative integer fits; only negatives and floats are
// refused.
bool JsonReader::read_u64(uint64_t& out) { return read_unsigned(UINT64_MAX, "u64", out); }

bool JsonReader::read_usize(uint64_t& out) { return read_unsigned(UINT64_MAX, "usize", out); }

// parse_number gives non-negative integers as U64 and only negatives as I64, so each case needs a
// single bound: 32767 and -32768 pass, 32768 and -32769 fail.
bool JsonReader::read_i16(int16_t& out) {
  int c;
  if (!peek_value_start(c)) return false;
  if (!(c == '-' || is_digit(c))) return fail_invalid_type_at_peek("i16");
  JsonNumber n;
  if (!parse_number(n)) return false;
  switch (n.kind) {
    case JsonNumber::Kind::U64:
      if (n.u <= 32767) {
        out = static_cast<int16_t>(n.u);
        return true;
      }
      return fail_here("invalid value: " + describe_integer(n.u) + ", expected i16");
    case JsonNumber::Kind::I64:
      if (n.i >= -32768) {
        out = static_cast<int16_t>(n.i);
        return true;
      }
      return fail_here("invalid value: " + describe_integer(n.i) + ", expected i16");
    case JsonNumber::Kind::F64:
      return fail_here("invalid type: " + describe_float(n.f) + ", expected i16");
  }
  return false;
}

// Integers are accepted and converted; a U64 above 2^53 rounds to the nearest double.
bool JsonReader::read_f64(double& out) {
  int c;
  if (!peek_value_start(c)) return false;
  if (!(c == '-' || is_digit(c))) return fail_invalid_type_at_peek("f64");
  JsonNumber n;
  if (!parse_number(n)) return false;
  switch (n.kind) {
    case JsonNumber::Kind::U64: out = static_cast<double>(n.u); break;
    case JsonNumber::Kind::I64: out = static_cast<double>(n.i); break;
    case JsonNumber::Kind::F64: out = n.f; break;
  }
  return true;
}

// Every kind is narrowed to float, so the value is rounded to float precision.
bool JsonReader::read_f32(float& out) {
  int c;
  if (!peek_value_start(c)) return false;
  if (!(c == '-' || is_digit(c))) return fail_invalid_type_at_peek("f32");
  JsonNumber n;
  if (!parse_number(n)) return false;
  switch (n.kind) {
    case JsonNumber::Kind::U64: out = static_cast<float>(n.u); break;
    case JsonNumber::Kind::I64: out = static_cast<float>(n.i); break;
    case JsonNumber::Kind::F64: out = static_cast<float>(n.f); break;
  }
  return true;
}

// The view points into the input when the string has no escapes, otherwise into scratch_, which
// the next parse_str clears; copy it before reading anything else.
bool JsonReader::read_str(std::string_view& out, std::string_view expected) {
  int c;
  if (!peek_value_start(c)) return false;
  if (c != '"') return fail_invalid_type_at_peek(expected);
  eat();
  return parse_str(out);
}

// Copies out of the view, so the result outlives later reads.
bool JsonReader::read_string(std::string& out) {
  std::string_view s;
  if (!read_str(s)) return false;
  out.assign(s);
  return true;
}

// The unit value is JSON null and nothing else.
bool JsonReader::read_unit() {
  int c;
  if (!peek_value_start(c)) return false;
  if (c == 'n') {
    eat();
    return parse_ident("ull");
  }
  return fail_invalid_type_at_peek("unit");
}

// Consumes a null if one is next and otherwise leaves the value untouched for the caller's real
// read; it does not fail at the end of input, leaving that to the read that follows.
bool JsonReader::read_null_or(bool& is_null) {
  is_null = false;
  if (skip_ws() == 'n') {
    eat();
    if (!parse_ident("ull")) return false;
    is_null = true;
  }
  return true;
}

// With no '.' or exponent, a non-negative integer that fits 64 bits is U64 and a negative one down
// to -2^63 is I64; "-0", larger magnitudes and all others are F64.
bool JsonReader::parse_number(JsonNumber& out) {
  const size_t start = i_;
  bool positive = true;
  if (peek() == '-') {
    eat();
    positive = false;
  }
  if (i_ >= n_) return fail_here("EOF while parsing a value");
  const char first = p_[i_++];
  uint64_t sig = 0;
  bool too_long = false;  // the integer part no longer fits 64 bits: the number becomes a float
  bool nonzero = false;
  int64_t int_digits = 0;  // digits of the integer part when it is not "0"
  // JSON allows no leading zeros: "01" fails at the '1'.
  if (first == '0') {
    if (is_digit(peek())) return fail_at_peek("invalid number");
  } else if (first >= '1' && first <= '9') {
    sig = static_cast<uint64_t>(first - '0');
    nonzero = true;
    int_digits = 1;
    while (i_ < n_ && is_digit(p_[i_])) {
      uint64_t d = static_cast<uint64_t>(p_[i_] - '0');
      // The same test as sig*10 + d > UINT64_MAX without overflowing; once set, later digits are
      // only counted, e.g. 18446744073709551616 becomes a float.
      if (!too_long && sig > (UINT64_MAX - d) / 10) too_long = true;
      if (!too_long) sig = sig * 10 + d;
      ++int_digits;
      ++i_;
    }
  } else {
    return fail_here("invalid number");
  }
  bool is_float = too_long;
  // Counts zeros after the point before the first non-zero digit, only while the integer part is
  // zero: "0.00012" gives 3.
  int64_t lead_frac_zeros = 0;
  if (peek() == '.') {
    is_float = true;
    eat();
    bool any = false;
    bool seen_nonzero = nonzero;
    while (i_ < n_ && is_digit(p_[i_])) {
      any = true;
      if (p_[i_] != '0') {
        nonzero = true;
        seen_nonzero = true;
      } else if (!seen_nonzero) {
        ++lead_frac_zeros;
      }
      ++i_;
    }
    // "1." followed by a non-digit is an invalid number; "1." at the end of input is EOF.
    if (!any) return fail_at_peek(i_ < n_ ? "invalid number" : "EOF while parsing a value");
  }
  int64_t exponent = 0;
  if (peek() == 'e' || peek() == 'E') {
    is_float = true;
    eat();
    bool positive_exp = true;
    if (peek() == '+') {
      eat();
    } else if (peek() == '-') {
      eat();
      positive_exp = false;
    }
    if (i_ >= n_) return fail_here("EOF while parsing a value");
    const char e0 = p_[i_++];
    if (!is_digit(e0)) return fail_here("invalid number");
    int64_t ex = e0 - '0';
    while (i_ < n_ && is_digit(p_[i_])) {
      int64_t d = p_[i_] - '0';
      ++i_;
      // Stops the exponent at the int32 limit; the remaining digits are skipped rather than
      // accumulated.
      if (ex > (std::numeric_limits<int32_t>::max() - d) / 10) {
        // An exponent past 32 bits: infinity is refused, anything that tends to zero is zero.
        if (nonzero && positive_exp) return fail_here("number out of range");
        while (i_ < n_ && is_digit(p_[i_])) ++i_;
        out.kind = JsonNumber::Kind::F64;
        out.f = positive ? 0.0 : -0.0;
        return true;
      }
      ex = ex * 10 + d;
    }
    exponent = positive_exp ? ex : -ex;
  }
  if (!is_float) {
    if (positive) {
      out.kind = JsonNumber::Kind::U64;
      out.u = sig;
    } else if (sig == 0 || sig > (uint64_t{1} << 63)) {
      out.kind = JsonNumber::Kind::F64;
      out.f = -static_cast<double>(sig);
    } else {
      out.kind = JsonNumber::Kind::I64;
      // The subtraction wraps in unsigned arithmetic; for "-9223372036854775808" sig is 2^63 and
      // the result is INT64_MIN.
      out.i = static_cast<int64_t>(0 - sig);
    }
    return true;
  }
  double v = 0.0;
  // from_chars reparses the whole text, sign included, to get correct rounding.
  auto r = std::from_chars(p_ + start, p_ + i_, v);
  if (r.ec == std::errc::result_out_of_range || (r.ec == std::errc() && !std::isfinite(v))) {
    // Decimal exponent of the first significant digit decides between overflow and underflow.
    int64_t e10 = (int_digits > 0 ? int_digits - 1 : -(lead_frac_zeros + 1)) + exponent;
    if (nonzero && e10 >= 0) return fail_here("number out of range");
    v = positive ? 0.0 : -0.0;
  } else if (r.ec != std::errc()) {
    // A from_chars failure other than range is reported as an invalid number at the current
    // position.
    return fail_here("invalid number");
  }
  out.kind = JsonNumber::Kind::F64;
  out.f = v;
  return true;
}

// With fewer than four bytes left, i_ moves to the end so the fault points at the end of input.
bool JsonReader::decode_hex4(uint32_t& out) {
  if (i_ + 4 > n_) {
    i_ = n_;
    return fail_here("EOF while parsing a string");
  }
  uint32_t v = 0;
  for (int k = 0; k < 4; ++k) {
    int h = hex_value(static_cast<unsigned char>(p_[i_]));
    ++i_;
    if (h < 0) return fail_here("invalid escape");
    v = (v << 4) | static_cast<uint32_t>(h);
  }
  out = v;
  return true;
}

// The backslash is already consumed; the decoded text is appended to s.
bool JsonReader::parse_escape(std::string& s) {
  if (i_ >= n_) return fail_here("EOF while parsing a string");
  char c = p_[i_++];
  switch (c) {
    case '"': s.push_back('"'); return true;
    case '\\': s.push_back('\\'); return true;
    case '/': s.push_back('/'); return true;
    case 'b': s.push_back('\b'); return true;
    case 'f': s.push_back('\f'); return true;
    case 'n': s.push_back('\n'); return true;
    case 'r': s.push_back('\r'); return true;
    case 't': s.push_back('\t'); return true;
    case 'u': break;
    default: return fail_here("invalid escape");
  }
  uint32_t n = 0;
  if (!decode_hex4(n)) return false;
  // A trailing surrogate (DC00-DFFF) cannot stand first.
  if (n >= 0xDC00 && n <= 0xDFFF) return fail_here("lone leading surrogate in hex escape");
  // Not a surrogate at all: appended as one code point.
  if (n < 0xD800 || n > 0xDBFF) {
    core::utf8_append(s, n);
    return true;
  }
  // A leading surrogate: the escape of a trailing one must follow at once.
  if (i_ >= n_) return fail_here("EOF while parsing a string");
  if (p_[i_++] != '\\') return fail_here("unexpected end of hex escape");
  if (i_ >= n_) return fail_here("EOF while parsing a string");
  if (p_[i_++] != 'u') return fail_here("unexpected end of hex escape");
  uint32_t n2 = 0;
  if (!decode_hex4(n2)) return false;
  if (n2 < 0xDC00 || n2 > 0xDFFF) return fail_here("lone leading surrogate in hex escape");
  core::utf8_append(s, (((n - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000);
  return true;
}

// Plain runs are left in place; only when an escape appears are the runs so far and the decoded
// escapes gathered in scratch_.
bool JsonReader::parse_str(std::string_view& out) {
  const size_t start = i_;
  size_t seg = i_;
  bool copied = false;
  bool utf8_ok = true;
  scratch_.clear();
  const auto* u = reinterpret_cast<const unsigned char*>(p_);
  for (;;) {
    while (i_ < n_) {
      unsigned char c = u[i_];
      // Stops at a quote, a backslash or a control byte below 0x20; ASCII bytes step by one and
      // multi-byte UTF-8 steps by its length.
      if (c == '"' || c == '\\' || c < 0x20) break;
      if (c < 0x80) {
        ++i_;
        continue;
      }
      size_t len = utf8_sequence(u + i_, n_ - i_);
      if (len == 0) {
        // Reported when the string closes, as the whole text is checked at that point.
        utf8_ok = false;
        ++i_;
      } else {
        i_ += len;
      }
    }
    // An unclosed string reports EOF, even when it also held bad UTF-8.
    if (i_ >= n_) return fail_here("EOF while parsing a string");
    const char c = p_[i_];
    if (c == '"') {
      if (copied) scratch_.append(p_ + seg, i_ - seg);
      ++i_;
      // Bad UTF-8 is reported only here, with the position just after the closing quote.
      if (!utf8_ok) return fail_here("invalid unicode code point");
      // Without escapes the view is the input between the quotes, with neither quote included.
      out = copied ? std::string_view(scratch_) : std::string_view(p_ + start, i_ - 1 - start);
      return true;
    }
    if (c == '\\') {
      scratch_.append(p_ + seg, i_ - seg);
      copied = true;
      ++i_;
      if (!parse_escape(scratch_)) return false;
      seg = i_;
      continue;
    }
    // The control byte is consumed so the fault points at it.
    ++i_;
    return fail_here("control character (\\u0000-\\u001F) found while parsing a string");
  }
}

// Returns 1 when an element follows, 0 at ']' (left unconsumed) and -1 after a fault; first marks
// that no comma is needed yet, e.g. "[1 2]" gives "expected `,` or `]`" and "[1,]" gives "trailing
// comma".
int JsonReader::next_element(bool& first) {
  int c = skip_ws();
  if (c < 0) return fail_at_peek("EOF while parsing a list"), -1;
  if (c == ']') return 0;
  if (first) {
    first = false;
    return 1;
  }
  if (c == ',') {
    eat();
    int d = skip_ws();
    if (d == ']') return fail_at_peek("trailing comma"), -1;
    if (d < 0) return fail_at_peek("EOF while parsing a value"), -1;
    return 1;
  }
  return fail_at_peek("expected `,` or `]`"), -1;
}

// The same protocol for object members; the opening quote of the key is left for read_key.
int JsonReader::next_key(bool& first) {
  int c = skip_ws();
  if (c < 0) return fail_at_peek("EOF while parsing an object"), -1;
  if (c == '}') return 0;
  if (first) {
    first = false;
    if (c == '"') return 1;
    return fail_at_peek("key must be a string"), -1;
  }
  if (c == ',') {
    eat();
    int d = skip_ws();
    if (d == '"') return 1;
    if (d == '}') return fail_at_peek("trailing comma"), -1;
    if (d < 0) return fail_at_peek("EOF while parsing a value"), -1;
    return fail_at_peek("key must be a string"), -1;
  }
  return fail_at_peek("expected `,` or `}`"), -1;
}

// Only valid straight after next_key has returned 1.
bool JsonReader::read_key(std::string_view& key) {
  eat();  // the opening quote that next_key saw
  return parse_str(key);
}

// Skips whitespace before the colon; a missing colon is reported at the byte found instead.
bool JsonReader::read_colon() {
  int c = skip_ws();
  if (c == ':') {
    eat();
    return true;
  }
  if (c < 0) return fail_at_peek("EOF while parsing an object");
  return fail_at_peek("expected `:`");
}

// Closes a list of known length once all its expected elements are read: "[1,2,3]" where two are
// wanted gives "trailing characters", and "[1,2,]" gives "trailing comma".
bool JsonReader::end_seq() {
  int c = skip_ws();
  if (c == ']') {
    eat();
    return true;
  }
  if (c == ',') {
    eat();
    if (skip_ws() == ']') return fail_at_peek("trailing comma");
    return fail_at_peek("trailing characters");
  }
  if (c >= 0) return fail_at_peek("trailing characters");
  return fail_at_peek("EOF while parsing a list");
}

// Unlike end_seq, the comma is not consumed, so the fault points at the comma.
bool JsonReader::end_map() {
  int c = skip_ws();
  if (c == '}') {
    eat();
    return true;
  }
  if (c == ',') return fail_at_peek("trailing comma");
  if (c >= 0) return fail_at_peek("trailing characters");
  return fail_at_peek("EOF while parsing an object");
}

bool JsonReader::skip_value() {
  // Open containers below the innermost one; no nesting allowance is taken for skipped values.
  std::string frames;
  // enclosing is the container the next value belongs to (0 at the top level) and frames holds
  // those outside it as '[' or '{' bytes, so nesting is followed without recursion.
  int enclosing = 0;
  for (;;) {
    int c = skip_ws();
    if (c < 0) return fail_at_peek("EOF while parsing a value");
    int frame = 0;
    switch (c) {
      case 'n': eat(); if (!parse_ident("ull")) return false; break;
      case 't': eat(); if (!parse_ident("rue")) return false; break;
      case 'f': eat(); if (!parse_ident("alse")) return false; break;
      case '-':
      case '0': case '1': case '2': case '3': case '4':
      case '5': case '6': case '7': case '8': case '9': {
        // Syntax only: a skipped number is never out of range.
        if (c == '-') eat();
        // A missing byte becomes 0, which falls through to "invalid number".
        int d = i_ < n_ ? static_cast<unsigned char>(p_[i_++]) : 0;
        if (d == '0') {
          if (is_digit(peek())) return fail_at_peek("invalid number");
        } else if (d >= '1' && d <= '9') {
          while (is_digit(peek())) eat();
        } else {
          return fail_here("invalid number");
        }
        if (peek() == '.') {
          eat();
          bool any = false;
          while (is_digit(peek())) eat(), any = true;
          if (!any) return fail_at_peek("invalid number");
        }
        if (peek() == 'e' || peek() == 'E') {
          eat();
          if (peek() == '+' || peek() == '-') eat();
          int e = i_ < n_ ? static_cast<unsigned char>(p_[i_++]) : 0;
          if (!is_digit(e)) return fail_here("invalid number");
          while (is_digit(peek())) eat();
        }
        break;
      }
      case '"': {
        eat();
        std::string_view s;
        if (!parse_str(s)) return false;
        break;
      }
      case '[':
      case '{':
        // The outer container is saved before the new one becomes current.
        if (enclosing) frames.push_back(static_cast<char>(enclosing));
        enclosing = 0;
        eat();
        frame = c;
        break;
      default:
        return fail_at_peek("expected value");
    }
    bool accept_comma;
    int cur;
    // Decides which container the value just read sits in; a scalar at the top level ends the skip
    // at once.
    if (frame) {
      accept_comma = false;
      cur = frame;
    } else if (enclosing) {
      accept_comma = true;
      cur = enclosing;
      enclosing = 0;
    } else if (!frames.empty()) {
      accept_comma = true;
      cur = frames.back();
      frames.pop_back();
    } else {
      return true;
    }
    // After a value a comma starts the next member and a matching close pops outwards, returning
    // once the outermost container closes; right after an opener any other byte starts the first
    // member, e.g. "[1}" gives "expected `,` or `]`".
    for (;;) {
      int d = skip_ws();
      if (d == ',' && accept_comma) {
        eat();
        break;
      }
      if ((d == ']' && cur == '[') || (d == '}' && cur == '{')) {
        eat();
        if (frames.empty()) return true;
        cur = frames.back();
        frames.pop_back();
        accept_comma = true;
        continue;
      }
      if (d >= 0) {
        if (accept_comma) return fail_at_peek(cur == '[' ? "expected `,` or `]`" : "expected `,` or `}`");
        break;
      }
      return fail_at_peek(cur == '[' ? "EOF while parsing a list" : "EOF while parsing an object");
    }
    // Each object member needs its key and colon before the value that the next pass reads.
    if (cur == '{') {
      int d = skip_ws();
      if (d == '"') {
        eat();
      } else if (d >= 0) {
        return fail_at_peek("key must be a string");
      } else {
        return fail_at_peek("EOF while parsing an object");
      }
      std::string_view key;
      if (!parse_str(key)) return false;
      if (!read_colon()) return false;
    }
    enclosing = cur;
  }
}

// Gives the wording used in fault messages, e.g. "integer `300`".
std::string describe_integer(uint64_t v) { return "integer `" + std::to_string(v) + "`"; }

std::string describe_integer(int64_t v) { return "integer `" + std::to_string(v) + "`"; }

// Uses the short form, so 1e20 reads "floating point `1e20`" and a NaN reads "floating point
// `NaN`".
std::string describe_float(double v) { return "floating point `" + format_f64_short(v) + "`"; }

std::string describe_string(std::string_view s) {
  std::string out = "string \"";
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case 0: out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          static const char* hex = "0123456789abcdef";
          out += "\\u{";
          if (c >= 0x10) out.push_back(hex[c >> 4]);
          out.push_back(hex[c & 15]);
          out += "}";
        } else {
          out.push_back(ch);
        }
    }
  }
  out += "\"";
  return out;
}

// Wording depends on the count: with names Legacy and Iterated, "Plain" gives "unknown variant
// `Plain`, expected `Legacy` or `Iterated`"; three or more names give "one of" and a comma list.
std::string unknown_variant_message(std::string_view name, const std::string_view* names, size_t count) {
  std::string out = "unknown variant `";
  out.append(name);
  out += "`, expected ";
  if (count == 0) {
    out += "there are no variants";
  } else if (count == 1) {
    out += "`" + std::string(names[0]) + "`";
  } else if (count == 2) {
    out += "`" + std::string(names[0]) + "` or `" + std::string(names[1]) + "`";
  } else {
    out += "one of ";
    for (size_t k = 0; k < count; ++k) {
      if (k) out += ", ";
      out += "`" + std::string(names[k]) + "`";
    }
  }
  return out;
}

// For example (5, "an array of length 6") gives "invalid length 5, expected an array of length 6".
std::string invalid_length_message(size_t n, std::string_view what) {
  return "invalid length " + std::to_string(n) + ", expected " + std::string(what);
}

// Singular for one field: ("Margins", 1) gives "struct Margins with 1 element", and 13 gives "13
// elements".
std::string struct_length_text(std::string_view name, size_t fields) {
  return "struct " + std::string(name) + " with " + std::to_string(fields) +
         (fields == 1 ? " element" : " elements");
}

}  // namespace tabryn::json
