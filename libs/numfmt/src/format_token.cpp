// Construction, literal text and equality of format tokens.
#include "tabryn/numfmt/number_format.h"

#include "tabryn/core/text.h"

namespace tabryn::numfmt {

// Builds and inspects the tokens a compiled section is made of. Each factory sets the tag and only
// the fields that tag uses: str for Literal and Denominator, ch for Digit and Fill, the case and
// sign flags for Exponent, and part for DateTime. eq compares exactly those fields, so unused
// fields never affect equality. text() gives the fixed characters a token contributes when printed
// as plain text, and tokens whose output depends on the value give empty text. push_literal keeps
// a token list from holding two Literals in a row.
FormatToken FormatToken::literal(std::string text) {
  FormatToken t;
  t.tag = TokenTag::Literal;
  t.str = std::move(text);
  return t;
}

FormatToken FormatToken::digit(char32_t c) {
  FormatToken t;
  t.tag = TokenTag::Digit;
  t.ch = c;
  return t;
}

FormatToken FormatToken::simple(TokenTag tag) {
  FormatToken t;
  t.tag = tag;
  return t;
}

FormatToken FormatToken::exponent(bool upper, bool plus) {
  FormatToken t;
  t.tag = TokenTag::Exponent;
  t.upper = upper;
  t.plus = plus;
  return t;
}

FormatToken FormatToken::denominator(std::string digits) {
  FormatToken t;
  t.tag = TokenTag::Denominator;
  t.str = std::move(digits);
  return t;
}

FormatToken FormatToken::fill(char32_t c) {
  FormatToken t;
  t.tag = TokenTag::Fill;
  t.ch = c;
  return t;
}

FormatToken FormatToken::date(DatePart part) {
  FormatToken t;
  t.tag = TokenTag::DateTime;
  t.part = part;
  return t;
}

std::string FormatToken::text() const {
  switch (tag) {
    case TokenTag::Literal:
    case TokenTag::Denominator:
      return str;
    case TokenTag::Digit: {
      std::string s;
      core::utf8_append(s, ch);
      return s;
    }
    case TokenTag::DecimalPoint:
      return ".";
    case TokenTag::Comma:
      return ",";
    case TokenTag::Percent:
      return "%";
    case TokenTag::Exponent:
      // The letter in upper or lower case, followed by "+" when plus is set and "-" otherwise, for
      // example "E+".
      return std::string(upper ? "E" : "e") + (plus ? "+" : "-");
    case TokenTag::Slash:
      return "/";
    case TokenTag::Fill:
    case TokenTag::TextPlaceholder:
    case TokenTag::General:
    case TokenTag::DateTime:
      return {};
  }
  return {};
}

bool FormatToken::eq(const FormatToken& a, const FormatToken& b) noexcept {
  // Differing tags are never equal; within one tag only the fields its factory sets are compared.
  if (a.tag != b.tag) return false;
  switch (a.tag) {
    case TokenTag::Literal:
    case TokenTag::Denominator:
      return a.str == b.str;
    case TokenTag::Digit:
    case TokenTag::Fill:
      return a.ch == b.ch;
    case TokenTag::Exponent:
      return a.upper == b.upper && a.plus == b.plus;
    case TokenTag::DateTime:
      return a.part == b.part;
    case TokenTag::DecimalPoint:
    case TokenTag::Comma:
    case TokenTag::Percent:
    case TokenTag::Slash:
    case TokenTag::TextPlaceholder:
    case TokenTag::General:
      return true;
  }
  return false;
}

void push_literal(std::vector<FormatToken>& tokens, std::string_view text) {
  if (text.empty()) return;
  // Text is appended to a trailing Literal rather than starting a new one, so pushing "a" and then
  // "b" leaves one Literal "ab". Empty text adds nothing.
  if (!tokens.empty() && tokens.back().tag == TokenTag::Literal) {
    tokens.back().str.append(text);
  } else {
    tokens.push_back(FormatToken::literal(std::string(text)));
  }
}

}  // namespace tabryn::numfmt
