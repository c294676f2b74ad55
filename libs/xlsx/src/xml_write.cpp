// XML escapes and number text. Each runs in one pass over the input with one growing buffer.
#include "tabryn/xlsx/xml_write.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "utf8_util.h"

namespace tabryn::xml {

using xlsx_detail::utf8_append;
using xlsx_detail::utf8_decode_at;

namespace {

// Allows tab, LF and CR below U+0020, nothing in the surrogate range, and neither U+FFFE nor
// U+FFFF.
bool xml_carries(char32_t c) {
  if (c < 0x20) return c == 0x09 || c == 0x0A || c == 0x0D;
  if (c >= 0xD800 && c <= 0xDFFF) return false;
  return c != 0xFFFE && c != 0xFFFF;
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  // Callers check is_hex first, and any other character falls through to the uppercase formula.
  return c - 'A' + 10;
}

// "_x" + four hex digits + "_" at position i.
bool x_pattern_at(std::string_view s, size_t i) {
  // Requires seven characters starting at i, so "_x0041" at the very end of s does not match.
  return i + 6 < s.size() && s[i] == '_' && s[i + 1] == 'x' && is_hex(s[i + 2]) && is_hex(s[i + 3]) &&
         is_hex(s[i + 4]) && is_hex(s[i + 5]) && s[i + 6] == '_';
}

// The range U+007F to U+009F is escaped as well, even though xml_carries accepts it.
bool needs_x_escape(char32_t c) { return (c >= 0x7F && c <= 0x9F) || !xml_carries(c); }

// An underscore is escaped when it begins "_x" and four hexadecimal digits that are followed by an
// underscore, or by a character that is itself written as an escape (whose leading underscore
// would otherwise complete the pattern: "_x0041" then U+0001 must not read back as "A").
bool escaped_underscore_at(std::string_view s, size_t i) {
  if (!(i + 6 <= s.size() && s[i + 1] == 'x' && is_hex(s[i + 2]) && is_hex(s[i + 3]) && is_hex(s[i + 4]) &&
        is_hex(s[i + 5]))) {
    return false;
  }
  // Four hex digits that end the string cannot read back as an escape, so the underscore stays.
  if (i + 6 == s.size()) return false;
  if (s[i + 6] == '_') return true;
  size_t j = i + 6;
  // utf8_decode_at reads the character at i + 6. If "_x0041" is followed by U+0001, that character
  // will be written as "_x0001_", so this underscore must become "_x005F_".
  return needs_x_escape(utf8_decode_at(s, j));
}

template <bool Attr>
void append_escaped(std::string& out, std::string_view s) {
  // Reserves an extra eighth of the input size for entity expansion.
  out.reserve(out.size() + s.size() + s.size() / 8);
  size_t i = 0, n = s.size();
  while (i < n) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b >= 0x80) {
      size_t j = i;
      char32_t c = utf8_decode_at(s, j);
      // utf8_decode_at yields U+FFFD both for a bad byte and for a real U+FFFD. Only a three-byte
      // sequence starting with 0xEF is taken as a real one and copied.
      if (c == 0xFFFD && !(j - i == 3 && b == 0xEF)) {
        // An invalid byte: write the replacement character so the output stays well-formed.
        utf8_append(out, 0xFFFD);
      } else if (xml_carries(c)) {
        out.append(s.substr(i, j - i));
      }
      i = j;
      continue;
    }
    switch (b) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        if (Attr) {
          out += "&quot;";
        } else {
          out += '"';
        }
        break;
      case '\t':
        // Inside attributes, tab, LF and CR are written as character references so that a reader's
        // attribute normalisation, like decode_attr_value's, does not turn them into spaces.
        if (Attr) {
          out += "&#9;";
        } else {
          out += '\t';
        }
        break;
      case '\n':
        if (Attr) {
          out += "&#10;";
        } else {
          out += '\n';
        }
        break;
      case '\r':
        if (Attr) {
          out += "&#13;";
        } else {
          out += '\r';
        }
        break;
      default:
        // Control bytes below U+0020 other than tab, LF and CR are dropped, while 0x7F is kept.
        if (b >= 0x20) out += char(b);
        break;
    }
    ++i;
  }
}

}  // namespace

void append_escaped_text(std::string& out, std::string_view text) { append_escaped<false>(out, text); }
void append_escaped_attr(std::string& out, std::string_view text) { append_escaped<true>(out, text); }

std::string escape_text(std::string_view text) {
  std::string out;
  append_escaped<false>(out, text);
  return out;
}

std::string escape_attr(std::string_view text) {
  std::string out;
  append_escaped<true>(out, text);
  return out;
}

std::string encode_x_escapes(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  static constexpr char kHex[] = "0123456789ABCDEF";
  size_t i = 0, n = s.size();
  while (i < n) {
    auto b = static_cast<unsigned char>(s[i]);
    // An underscore that would start a readable escape is itself written as "_x005F_", so
    // decode_x_escapes returns it unchanged.
    if (b == '_' && escaped_underscore_at(s, i)) {
      out += "_x005F_";
      ++i;
      continue;
    }
    size_t j = i;
    char32_t c = b < 0x80 ? char32_t(b) : utf8_decode_at(s, j);
    // For an ASCII byte, decoding is skipped and j moves one past it.
    if (b < 0x80) j = i + 1;
    // Writes four uppercase hex digits, e.g. U+0001 as "_x0001_". Sixteen bits suffice because
    // every character that needs_x_escape selects lies at or below U+FFFF.
    if (needs_x_escape(c)) {
      out += "_x";
      out += kHex[(c >> 12) & 0xF];
      out += kHex[(c >> 8) & 0xF];
      out += kHex[(c >> 4) & 0xF];
      out += kHex[c & 0xF];
      out += '_';
    } else if (c == 0xFFFD && b >= 0x80 && !(j - i == 3 && b == 0xEF)) {
      utf8_append(out, 0xFFFD);
    } else {
      out.append(s.substr(i, j - i));
    }
    i = j;
  }
  return out;
}

std::string decode_x_escapes(std::string_view s) {
  // Without any "_x" the input is copied unchanged.
  if (s.find("_x") == std::string_view::npos) return std::string(s);
  std::string out;
  out.reserve(s.size());
  size_t i = 0, n = s.size();
  while (i < n) {
    if (s[i] == '_' && x_pattern_at(s, i)) {
      char32_t c = char32_t(hex_value(s[i + 2]) << 12 | hex_value(s[i + 3]) << 8 | hex_value(s[i + 4]) << 4 |
                            hex_value(s[i + 5]));
      // A pattern that names a surrogate is not decoded, and its characters are copied as plain
      // text.
      if (!(c >= 0xD800 && c <= 0xDFFF)) {
        utf8_append(out, c);
        i += 7;
        continue;
      }
    }
    out += s[i];
    ++i;
  }
  return out;
}

std::string escape_cell_text(std::string_view text) {
  // The "_x" escapes are applied before the XML escapes, and their underscores and hex digits pass
  // through escape_text unchanged.
  std::string e = escape_text(encode_x_escapes(text));
  auto edge = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  // xml:space="preserve" is added when the text starts or ends with a space, tab, LF or CR, or
  // contains an LF anywhere. Empty text gives "<t></t>".
  bool preserve = !text.empty() && (edge(text.front()) || edge(text.back()) ||
                                    text.find('\n') != std::string_view::npos);
  std::string out;
  out.reserve(e.size() + 32);
  out += preserve ? "<t xml:space=\"preserve\">" : "<t>";
  out += e;
  out += "</t>";
  return out;
}

void append_number(std::string& out, double x) {
  // NaN and infinities are written as "0".
  if (!std::isfinite(x)) {
    out += '0';
    return;
  }
  double ax = std::fabs(x);
  char buf[64];
  // Integral values below 1e15 in magnitude are written as plain integers, e.g. 42.0 as "42".
  // Zero, including negative zero, is written as "0".
  if (ax < 1e15 && std::trunc(x) == x) {
    if (x == 0) {
      out += '0';
      return;
    }
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(x));
    out.append(buf, r.ptr);
    return;
  }
  // Shortest round-trip digits and the decimal exponent of the first digit.
  auto r = std::to_chars(buf, buf + sizeof buf, ax, std::chars_format::scientific);
  // For example, 1234.5 gives "1.2345e+03", so the digits are "12345" and the exponent is 3.
  std::string_view sci(buf, size_t(r.ptr - buf));
  size_t epos = sci.find('e');
  char digit_buf[32];
  size_t n_digits = 0;
  for (char c : sci.substr(0, epos)) {
    if (c != '.') digit_buf[n_digits++] = c;
  }
  std::string_view digits(digit_buf, n_digits);
  int exp = 0;
  // from_chars for integers does not accept '+', so it is skipped, while a '-' is read.
  std::from_chars(sci.data() + epos + 1 + (sci[epos + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exp);
  if (x < 0) out += '-';
  // Magnitudes of 1e16 and up, and those below 1e-4, use a mantissa and an 'E' exponent, e.g. 1e-5
  // as "1E-5" and 2.5e20 as "2.5E20".
  if (ax >= 1e16 || ax < 1e-4) {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out.append(digits.substr(1));
    }
    out += 'E';
    auto e = std::to_chars(buf, buf + sizeof buf, exp);
    out.append(buf, e.ptr);
    return;
  }
  if (exp >= 0) {
    size_t int_len = size_t(exp) + 1;
    // When every digit lies before the point, zeros pad the integer part and ".0" is added, e.g.
    // 1e15 becomes "1000000000000000.0". Otherwise 1234.5 splits into "1234" and "5".
    if (digits.size() <= int_len) {
      out.append(digits);
      out.append(int_len - digits.size(), '0');
      out += ".0";
    } else {
      out.append(digits.substr(0, int_len));
      out += '.';
      out.append(digits.substr(int_len));
    }
  } else {
    // A negative exponent puts -exp - 1 zeros after "0.", e.g. 0.00123, with exponent -3, becomes
    // "0.00123".
    out += "0.";
    out.append(size_t(-exp - 1), '0');
    out.append(digits);
  }
}

std::string format_number(double x) {
  std::string out;
  append_number(out, x);
  return out;
}

}  // namespace tabryn::xml

namespace tabryn::xlsx {

namespace {

// Bijective base 26 from a zero-based column: 0 gives "A", 25 gives "Z" and 26 gives "AA".
// Widening to 64 bits keeps col + 1 from wrapping.
std::string column_letters(uint32_t col) {
  std::string s;
  uint64_t n = uint64_t(col) + 1;
  while (n > 0) {
    uint64_t rem = (n - 1) % 26;
    s.insert(s.begin(), char('A' + rem));
    n = (n - 1) / 26;
  }
  return s;
}

}  // namespace

std::string range_fmt_absolute(const RangeRef& r) {
  // Rows spanning 0 to kLastRow mean whole columns, written as "$A:$C", and columns spanning 0 to
  // kLastCol mean whole rows, written as "$1:$3". A range that spans both takes the full cell
  // form.
  bool whole_cols = r.start.row == 0 && r.end.row == kLastRow;
  bool whole_rows = r.start.col == 0 && r.end.col == kLastCol;
  // Rows are stored zero-based and written one-based.
  auto row = [](uint32_t x) { return std::to_string(uint64_t(x) + 1); };
  if (whole_cols && !whole_rows) return "$" + column_letters(r.start.col) + ":$" + column_letters(r.end.col);
  if (whole_rows && !whole_cols) return "$" + row(r.start.row) + ":$" + row(r.end.row);
  // A single cell is written without a colon, e.g. "$B$2".
  if (!whole_cols && !whole_rows && r.start == r.end) return "$" + column_letters(r.start.col) + "$" + row(r.start.row);
  return "$" + column_letters(r.start.col) + "$" + row(r.start.row) + ":$" + column_letters(r.end.col) + "$" +
         row(r.end.row);
}

}  // namespace tabryn::xlsx
