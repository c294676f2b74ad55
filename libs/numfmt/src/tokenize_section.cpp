// Scanning one section text into raw tokens, with its bracket contents (colours, conditions,
// currency tags, elapsed-time units) interpreted on the way.
#include <charconv>
#include <cmath>

#include "tabryn/core/text.h"
#include "tabryn/numfmt/number_format.h"

namespace tabryn::numfmt {

namespace {

// Largest run length a DatePart count can hold in its uint8_t; longer runs of letters are clamped
// to it rather than wrapping.
constexpr uint8_t kMaxPartCount = 255;

// Matches a fixed set of currency code points; any scalar not listed, such as U+00A4, leaves the
// section's currency flag unset.
bool is_currency_char(char32_t c) noexcept {
  switch (c) {
    case 0x24:    // $
    case 0xA2:    // cent
    case 0xA3:    // pound
    case 0xA5:    // yen
    case 0xE3F:   // baht
    case 0x20A9:  // won
    case 0x20AA:  // new shekel
    case 0x20AB:  // dong
    case 0x20AC:  // euro
    case 0x20B9:  // rupee
    case 0x20BD:  // rouble
      return true;
    default:
      return false;
  }
}

// Decodes the text scalar by scalar with core::utf8_next, which advances i, and stops at the first
// currency sign.
bool has_currency_char(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    if (is_currency_char(core::utf8_next(s, i))) return true;
  }
  return false;
}

// Folds only A to Z (for example 'M' + 32 gives 'm'); every other scalar, including non-ASCII
// letters, is returned unchanged.
char32_t ascii_lower(char32_t c) noexcept { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// Clamps a run length to 255, so a run of 300 letters stores 255.
uint8_t capped_count(size_t n) noexcept { return n > kMaxPartCount ? kMaxPartCount : static_cast<uint8_t>(n); }

// Optional sign, digits with an optional fraction, optional exponent (also inf/nan, which the caller
// rejects as not finite). The whole text must be used.
std::optional<double> read_bound(std::string_view s) {
  if (s.empty()) return std::nullopt;
  // std::from_chars rejects a leading '+', so it is stripped here; a second sign after it is
  // refused so that "+-4" does not parse as -4.
  if (s[0] == '+') {
    s.remove_prefix(1);
    if (s.empty() || s[0] == '+' || s[0] == '-') return std::nullopt;
  }
  double v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Trailing text, as in "4x", or an out-of-range value, as in "1e400", gives no bound.
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// Tries a colour name, an indexed colour, a condition, a currency or locale tag and an
// elapsed-time unit, in that order; anything else is dropped. A later bracket of the same kind
// overwrites an earlier colour or condition, so "[Blue][Green]" ends Green.
void interpret_bracket(std::string_view content, RawSection& raw) {
  // Matching uses trimmed, lower-cased text, so "[ RED ]" is red; the currency branch reads the
  // untouched content so the symbol keeps its bytes.
  std::string low = core::ascii_lower(core::trim_white_space(content));
  static constexpr std::pair<std::string_view, ColorName> kColors[] = {
      {"black", ColorName::Black},     {"blue", ColorName::Blue}, {"cyan", ColorName::Cyan},
      {"green", ColorName::Green},     {"magenta", ColorName::Magenta}, {"red", ColorName::Red},
      {"white", ColorName::White},     {"yellow", ColorName::Yellow},
  };
  for (const auto& [name, color] : kColors) {
    if (low == name) {
      raw.color = SectionColor{color, 0};
      return;
    }
  }
  // Indexed colour is "color", optional spaces and '+', then decimal digits; for "Color +56" rest
  // becomes "56".
  if (low.starts_with("color")) {
    std::string_view rest = core::trim_white_space(std::string_view(low).substr(5));
    if (!rest.empty() && rest[0] == '+') rest.remove_prefix(1);
    bool ok = !rest.empty();
    unsigned v = 0;
    for (char c : rest) {
      // Stopping once v exceeds 255 keeps v bounded on long digit runs; such a value is out of
      // range anyway.
      if (c < '0' || c > '9' || v > 255) {
        ok = false;
        break;
      }
      v = v * 10 + unsigned(c - '0');
    }
    // Only 1 to 56 is accepted: "color0007" gives 7, while "color0" or "color57" fall through and,
    // matching nothing later, are ignored.
    if (ok && v >= 1 && v <= 56) {
      raw.color = SectionColor{ColorName::Indexed, static_cast<uint8_t>(v)};
      return;
    }
  }
  // Two-character operators are tested before the one-character ones so "<=" is not read as '<'
  // followed by "=".
  if (!low.empty() && (low[0] == '<' || low[0] == '=' || low[0] == '>')) {
    std::string_view s = low;
    ConditionOp op;
    size_t len = 2;
    if (s.starts_with("<=")) {
      op = ConditionOp::LessEqual;
    } else if (s.starts_with(">=")) {
      op = ConditionOp::GreaterEqual;
    } else if (s.starts_with("<>")) {
      op = ConditionOp::NotEqual;
    } else {
      len = 1;
      op = s[0] == '<' ? ConditionOp::Less : s[0] == '=' ? ConditionOp::Equal : ConditionOp::Greater;
    }
    auto bound = read_bound(core::trim_white_space(s.substr(len)));
    // A missing, malformed or non-finite bound leaves any earlier condition as it was; returning
    // here also keeps the text from being tried as any other bracket kind.
    if (bound && std::isfinite(*bound)) raw.condition = std::pair{*bound, op};
    return;
  }
  // The symbol is the text after '$' up to the first '-', so "[$-F400]" yields nothing and leaves
  // the currency flag unset, while a symbol before "-407" is kept as a literal.
  if (!content.empty() && content[0] == '$') {
    std::string_view sym = content.substr(1);
    sym = sym.substr(0, sym.find('-'));
    if (!sym.empty()) {
      push_literal(raw.tokens, sym);
      raw.currency = true;
    }
    return;
  }
  // The whole body must repeat one of h, m or s, so "[hh]" counts 2 while "[hm]" is ignored.
  if (!low.empty() && (low[0] == 'h' || low[0] == 'm' || low[0] == 's') &&
      low.find_first_not_of(low[0]) == std::string::npos) {
    DatePartKind kind = low[0] == 'h'   ? DatePartKind::ElapsedHours
                        : low[0] == 'm' ? DatePartKind::ElapsedMinutes
                                        : DatePartKind::ElapsedSeconds;
    raw.tokens.push_back(FormatToken::date(DatePart{kind, capped_count(low.size()), 0, 0}));
  }
}

}  // namespace

// Scans the section scalar by scalar; each case consumes its character plus any bytes it owns by
// advancing ni, and the loop then resumes at ni.
RawSection tokenize_section(std::string_view s) {
  RawSection raw;
  auto& out = raw.tokens;
  // A '[' opens a bracket only when some ']' appears after it; with none left, as in "0[", it
  // becomes a literal.
  const size_t last_close = s.rfind(']');
  size_t i = 0;
  while (i < s.size()) {
    size_t ni = i;
    const char32_t c = core::utf8_next(s, ni);
    switch (c) {
      case '"': {
        // Quoted text runs to the next quote or, when unterminated, to the end; it is pushed as
        // one literal and may set the currency flag.
        size_t end = s.find('"', ni);
        if (end == std::string_view::npos) end = s.size();
        std::string_view lit = s.substr(ni, end - ni);
        if (has_currency_char(lit)) raw.currency = true;
        push_literal(out, lit);
        // Steps past the closing quote, but not past the end when there was none.
        i = end == s.size() ? end : end + 1;
        continue;
      }
      // Each of these consumes the following scalar: a backslash shows it literally, an underscore
      // shows one space in its place, and an asterisk makes it the fill character.
      case '\\':
      case '_':
      case '*': {
        if (ni >= s.size()) {
          i = ni;  // a trailing escape shows nothing
          continue;
        }
        size_t nj = ni;
        const char32_t d = core::utf8_next(s, nj);
        if (c == '\\') {
          if (is_currency_char(d)) raw.currency = true;
          push_literal(out, s.substr(ni, nj - ni));
        } else if (c == '_') {
          push_literal(out, " ");
        } else {
          out.push_back(FormatToken::fill(d));
        }
        i = nj;
        continue;
      }
      case '0':
      case '#':
      case '?':
        out.push_back(FormatToken::digit(c));
        break;
      case '.':
        out.push_back(FormatToken::simple(TokenTag::DecimalPoint));
        break;
      case ',':
        out.push_back(FormatToken::simple(TokenTag::Comma));
        break;
      case '%':
        out.push_back(FormatToken::simple(TokenTag::Percent));
        break;
      case '@':
        out.push_back(FormatToken::simple(TokenTag::TextPlaceholder));
        break;
      case '/': {
        out.push_back(FormatToken::simple(TokenTag::Slash));
        // Only a digit 1 to 9 starts a fixed denominator, read greedily, so "/16" gives "16" while
        // "/0" leaves the 0 as a digit placeholder.
        if (ni < s.size() && s[ni] >= '1' && s[ni] <= '9') {
          size_t end = ni;
          while (end < s.size() && s[end] >= '0' && s[end] <= '9') ++end;
          out.push_back(FormatToken::denominator(std::string(s.substr(ni, end - ni))));
          ni = end;
        }
        break;
      }
      case 'E':
      case 'e': {
        // An E or e directly followed by a sign is an exponent token recording the letter's case
        // and whether the sign is '+'; otherwise it and any following e letters become a
        // four-digit year, as in "eeee".
        if (ni < s.size() && (s[ni] == '+' || s[ni] == '-')) {
          out.push_back(FormatToken::exponent(c == 'E', s[ni] == '+'));
          ni += 1;
        } else {
          while (ni < s.size() && (s[ni] == 'e' || s[ni] == 'E')) ++ni;
          out.push_back(FormatToken::date(DatePart{DatePartKind::Year, 4, 0, 0}));
        }
        break;
      }
      case 'd':
      case 'D':
      case 'h':
      case 'H':
      case 'm':
      case 'M':
      case 's':
      case 'S':
      case 'y':
      case 'Y': {
        const char32_t lc = ascii_lower(c);
        while (ni < s.size() && ascii_lower(char32_t(static_cast<unsigned char>(s[ni]))) == lc) ++ni;
        DatePartKind kind = lc == 'd'   ? DatePartKind::Day
                            : lc == 'h' ? DatePartKind::Hour
                            : lc == 'm' ? DatePartKind::Month
                            : lc == 's' ? DatePartKind::Second
                                        : DatePartKind::Year;
        // ni - i is the run length in bytes, which equals the letter count since every letter in
        // the run is ASCII.
        out.push_back(FormatToken::date(DatePart{kind, capped_count(ni - i), 0, 0}));
        break;
      }
      case 'A':
      case 'a': {
        std::string_view rest = s.substr(ni);
        // "A/P" keeps both letters as written for the renderer; "AM/PM" is matched in any case,
        // and a lone A is a literal.
        if (rest.size() >= 2 && rest[0] == '/' && (rest[1] == 'P' || rest[1] == 'p')) {
          out.push_back(FormatToken::date(DatePart{DatePartKind::AP, 0, c, char32_t(rest[1])}));
          ni += 2;
        } else if (core::ascii_istarts_with(rest, "M/PM")) {
          out.push_back(FormatToken::date(DatePart{DatePartKind::AmPm, 0, 0, 0}));
          ni += 4;
        } else {
          push_literal(out, s.substr(i, ni - i));
        }
        break;
      }
      case 'G':
      case 'g': {
        // "General" in any case becomes one token; any other G is a literal letter.
        if (core::ascii_istarts_with(s.substr(ni), "eneral")) {
          out.push_back(FormatToken::simple(TokenTag::General));
          ni += 6;
        } else {
          push_literal(out, s.substr(i, ni - i));
        }
        break;
      }
      case '[': {
        if (last_close != std::string_view::npos && last_close > i) {
          const size_t close = s.find(']', ni);
          // close cannot be npos here, because last_close > i guarantees a ']' at or after ni.
          interpret_bracket(s.substr(ni, close - ni), raw);
          ni = close + 1;
        } else {
          push_literal(out, "[");
        }
        break;
      }
      // Any other scalar, including multi-byte ones, is copied as a literal, and a currency sign
      // among them sets the flag.
      default:
        if (is_currency_char(c)) raw.currency = true;
        push_literal(out, s.substr(i, ni - i));
        break;
    }
    i = ni;
  }
  return raw;
}

}  // namespace tabryn::numfmt
