// How tokens are named inside parse messages ("Number(2.0)", "Word(\"A1\")", "`)`", "end of formula").
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "tabryn/core/text.h"
#include "tabryn/formula/token.h"

namespace tabryn {

namespace {

// Indexed by TokenKind's numeric value, so the names must follow the enumerators' order.
constexpr std::string_view kKindName[] = {"Number", "Text",  "Bool",   "Error",  "Word",      "Sheet",
                                          "Func",   "Struct", "Op",    "LParen", "RParen",    "LBrace",
                                          "RBrace", "Comma", "Semicolon", "Colon", "Trim", "Space", "Eof"};

// Shortest exact digits with at least one digit after the point; exponent form ("1e16", "1.5e-5")
// below 1e-4 and from 1e16 on.
std::string number_text(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
  char buf[64];
  double a = std::fabs(x);
  // Zero takes the fixed branch, so it prints "0.0" rather than an exponent. to_chars without a
  // precision gives the shortest exact digits, and ".0" is added to whole numbers, so 2 gives
  // "2.0".
  if (a == 0 || (a >= 1e-4 && a < 1e16)) {
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
    std::string s(buf, r.ptr);
    if (s.find('.') == std::string::npos) s += ".0";
    return s;
  }
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  std::string s(buf, r.ptr);
  // to_chars always writes an exponent sign and at least two digits. The "+" is dropped and
  // leading zeros are stripped, so "1e+16" gives "1e16" and "1.5e-05" gives "1.5e-5".
  size_t e = s.find('e');
  std::string mant = s.substr(0, e);
  std::string_view exp = std::string_view(s).substr(e + 1);
  bool neg = exp[0] == '-';
  exp.remove_prefix(1);
  while (exp.size() > 1 && exp[0] == '0') exp.remove_prefix(1);
  return mant + "e" + (neg ? "-" : "") + std::string(exp);
}

void append_quoted(std::string& out, std::string_view t) {
  out += '"';
  for (size_t i = 0; i < t.size();) {
    char32_t c = core::utf8_next(t, i);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case 0:
        out += "\\0";
        break;
      default:
        if (c < 0x20 || (c >= 0x7f && c < 0xa0)) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
          out += buf;
        } else {
          core::utf8_append(out, c);
        }
    }
  }
  out += '"';
}

}  // namespace

// Punctuation kinds print as a fixed spelling or their plain kind name. Kinds that carry a value
// show it, as in Sheet("Jan", Some("Mar")) for a span of sheets.
std::string Token::describe() const {
  switch (kind) {
    case TokenKind::RParen:
      return "`)`";
    case TokenKind::Comma:
      return "`,`";
    case TokenKind::Eof:
      return "end of formula";
    case TokenKind::LParen:
    case TokenKind::LBrace:
    case TokenKind::RBrace:
    case TokenKind::Semicolon:
    case TokenKind::Colon:
    case TokenKind::Space:
      return std::string(kKindName[static_cast<size_t>(kind)]);
    case TokenKind::Number:
      return "Number(" + number_text(number) + ")";
    case TokenKind::Bool:
      return boolean ? "Bool(true)" : "Bool(false)";
    case TokenKind::Error:
      return "Error(" + std::string(cell_error_name(error)) + ")";
    case TokenKind::Trim:
      // Any trim kind other than Leading or Trailing prints as Trim(All).
      return trim == TrimKind::Leading ? "Trim(Leading)" : trim == TrimKind::Trailing ? "Trim(Trailing)" : "Trim(All)";
    case TokenKind::Sheet: {
      std::string out = "Sheet(";
      append_quoted(out, text);
      out += ", ";
      if (has_last) {
        out += "Some(";
        append_quoted(out, text2);
        out += ')';
      } else {
        out += "None";
      }
      out += ')';
      return out;
    }
    case TokenKind::Text:
    case TokenKind::Word:
    case TokenKind::Func:
    case TokenKind::Struct:
    case TokenKind::Op: {
      std::string out(kKindName[static_cast<size_t>(kind)]);
      out += '(';
      append_quoted(out, text);
      out += ')';
      return out;
    }
  }
  // Reached only for a value outside the enumerators.
  return {};
}

}  // namespace tabryn
