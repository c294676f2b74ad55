// The formula tokenizer: literals, quoted sheet names, error literals, trim-range operators, whole-row
// shorthands, structured-reference brackets and function-call words, each with its byte span.
#include <charconv>
#include <string>

#include "tabryn/core/cell_ref.h"
#include "tabryn/core/number_text.h"
#include "tabryn/core/text.h"
#include "tabryn/formula/token.h"
#include "unicode_props.h"

namespace tabryn::formula {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// True only when the whole word is a cell address, with nothing left after the prefix
// parse_cell_prefix reads.
bool is_cell_address(std::string_view w) {
  auto p = core::parse_cell_prefix(w);
  return p && p->rest.empty();
}
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::unexpected<ParseError> fail(std::string message, size_t pos) {
  return std::unexpected(ParseError{std::move(message), pos});
}

// step reads one token at byte offset i, appends it to out and returns the offset after it;
// tokenize calls it until the end. brace_depth counts open "{" so that localized mode can read "\"
// and ";" as array separators.
struct Scanner {
  std::string_view s;
  bool localized;
  std::vector<Token> out;
  int brace_depth = 0;

  // Returns '\0' past the end, so lookahead needs no bounds checks.
  char at(size_t i) const { return i < s.size() ? s[i] : '\0'; }

  // The returned reference lasts only until the next push, which may reallocate out.
  Token& push(TokenKind k, size_t start, size_t end) {
    Token t;
    t.kind = k;
    t.start = start;
    t.end = end;
    out.push_back(std::move(t));
    return out.back();
  }

  // End of the identifier run starting at i.
  size_t ident_end(size_t i) const {
    while (i < s.size()) {
      // "\" is an identifier character, but in localized mode inside braces it ends the word so it
      // can act as a separator.
      if (localized && brace_depth > 0 && s[i] == '\\') break;
      size_t k = i;
      char32_t c = core::utf8_next(s, k);
      if (!is_ident_char(c)) break;
      i = k;
    }
    return i;
  }

  // "$", a digit or an ASCII letter: what may follow a trim operator's dot.
  bool trim_follower(size_t i) const {
    char c = at(i);
    return c == '$' || is_digit(c) || is_alpha(c);
  }

  std::expected<size_t, ParseError> number(size_t i) {
    const char dec = localized ? ',' : '.';
    size_t j = i;
    while (is_digit(at(j))) ++j;
    if (j > i) {
      // Whole-row shorthand: "1:3", "1:$3", "1.:5", "1:.5" keep the leading digits as a word.
      size_t k = j;
      bool colon = false;
      if (at(k) == ':') {
        colon = true;
        k += 1;
      } else if (at(k) == '.' && at(k + 1) == ':') {
        colon = true;
        k += 2;
      }
      if (colon) {
        if (at(k) == '.') ++k;
        if (at(k) == '$') ++k;
        if (is_digit(at(k))) {
          push(TokenKind::Word, i, j).text = std::string(s.substr(i, j - i));
          return j;
        }
      }
    }
    // The integer part may be empty when step sent ".5" here.
    if (at(j) == dec) {
      ++j;
      while (is_digit(at(j))) ++j;
    }
    // The exponent is taken only when digits follow, so in "2e" the "e" is left for the next
    // token.
    if (at(j) == 'e' || at(j) == 'E') {
      size_t k = j + 1;
      if (at(k) == '+' || at(k) == '-') ++k;
      if (is_digit(at(k))) {
        while (is_digit(at(k))) ++k;
        j = k;
      }
    }
    std::string text(s.substr(i, j - i));
    std::string plain = text;
    // from_chars reads only "." as the decimal point, so the localized comma is swapped for one.
    if (localized) {
      for (char& c : plain) {
        if (c == ',') c = '.';
      }
    }
    double v = 0;
    auto [p, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), v);
    // Any text left unread makes the number bad.
    bool ok = p == plain.data() + plain.size();
    if (ec == std::errc::result_out_of_range) {
      // Too small a magnitude reads as zero; too large a one is refused rather than becoming infinite.
      ok = ok && !core::decimal_overflows(plain);
      // from_chars leaves v unmodified on this error.
      v = 0;
    } else if (ec != std::errc()) {
      ok = false;
    }
    if (!ok) return fail("bad number `" + text + "`", i);
    push(TokenKind::Number, i, j).number = v;
    return j;
  }

  std::expected<size_t, ParseError> step(size_t i) {
    const char c = s[i];
    const char dec = localized ? ',' : '.';

    // Each run of blanks becomes one Space token.
    if (is_blank(c)) {
      size_t j = i;
      while (j < s.size() && is_blank(s[j])) ++j;
      push(TokenKind::Space, i, j);
      return j;
    }
    // A doubled quote inside stands for one quote, so the text "a""b" gives a"b. The span includes
    // both quotes.
    if (c == '"') {
      std::string text;
      size_t j = i + 1;
      for (;;) {
        if (j >= s.size()) return fail("unterminated text", i);
        if (s[j] == '"') {
          if (at(j + 1) == '"') {
            text += '"';
            j += 2;
            continue;
          }
          ++j;
          break;
        }
        text += s[j++];
      }
      push(TokenKind::Text, i, j).text = std::move(text);
      return j;
    }
    if (c == '#') {
      // A "#" touching the word just before it becomes an operator. Otherwise it must start an
      // error literal.
      if (!out.empty() && out.back().kind == TokenKind::Word && out.back().end == i) {
        push(TokenKind::Op, i, i + 1).text.assign(1, '#');
        return i + 1;
      }
      // "#CIRC!" is a value, never a literal: only the first ten kinds are tried.
      for (int k = 0; k < 10; ++k) {
        auto kind = static_cast<CellError>(k);
        std::string_view lit = cell_error_text(kind);
        // Matching ignores ASCII case and checks only the start of the rest, so the first kind in
        // enum order whose text is a prefix wins.
        if (core::ascii_istarts_with(s.substr(i), lit)) {
          push(TokenKind::Error, i, i + lit.size()).error = kind;
          return i + lit.size();
        }
      }
      return fail("unknown error literal", i);
    }
    // In a quoted sheet name "''" stands for "'", and "!" must follow the closing quote. A ":"
    // inside splits the name into a span, so 'Jan:Mar'!A1 gives text "Jan" and text2 "Mar".
    if (c == '\'') {
      std::string name;
      size_t j = i + 1;
      for (;;) {
        if (j >= s.size()) return fail("unterminated sheet name", i);
        if (s[j] == '\'') {
          if (at(j + 1) == '\'') {
            name += '\'';
            j += 2;
            continue;
          }
          ++j;
          break;
        }
        name += s[j++];
      }
      if (at(j) != '!' || j >= s.size()) return fail("expected ! after sheet name", j);
      Token& t = push(TokenKind::Sheet, i, j + 1);
      size_t colon = name.find(':');
      if (colon == std::string::npos) {
        t.text = std::move(name);
      } else {
        t.text = name.substr(0, colon);
        t.text2 = name.substr(colon + 1);
        t.has_last = true;
      }
      return j + 1;
    }
    if (c == '.') {
      // ".:" is a leading trim. ".:." is a trim at both ends, but only when "$", a digit or a
      // letter follows.
      if (at(i + 1) == ':') {
        if (at(i + 2) == '.' && trim_follower(i + 3)) {
          push(TokenKind::Trim, i, i + 3).trim = TrimKind::All;
          return i + 3;
        }
        push(TokenKind::Trim, i, i + 2).trim = TrimKind::Leading;
        return i + 2;
      }
      if (!localized && is_digit(at(i + 1))) return number(i);
      return ident(i);
    }
    // A "'" skips the next byte so escaped brackets do not change the depth. The text between the
    // outer brackets goes to parse_struct_ref, so "[[a]:[b]]" carries "[a]:[b]".
    if (c == '[') {
      size_t depth = 1;
      size_t j = i + 1;
      while (j < s.size()) {
        char d = s[j];
        if (d == '\'') {
          j += 2;
          continue;
        }
        if (d == '[') {
          ++depth;
        } else if (d == ']') {
          if (--depth == 0) break;
        }
        ++j;
      }
      if (j >= s.size()) return fail("unbalanced [", i);
      push(TokenKind::Struct, i, j + 1).text = std::string(s.substr(i + 1, j - i - 1));
      return j + 1;
    }
    if (is_digit(c) || (c == dec && is_digit(at(i + 1)))) return number(i);
    switch (c) {
      case '(':
        push(TokenKind::LParen, i, i + 1);
        return i + 1;
      case ')':
        push(TokenKind::RParen, i, i + 1);
        return i + 1;
      case '{':
        ++brace_depth;
        push(TokenKind::LBrace, i, i + 1);
        return i + 1;
      case '}':
        if (brace_depth > 0) --brace_depth;
        push(TokenKind::RBrace, i, i + 1);
        return i + 1;
      default:
        break;
    }
    // In standard mode "," and ";" are read as Comma and Semicolon. In localized mode inside
    // braces "\" is Comma and ";" stays Semicolon; outside braces ";" is Comma.
    if (!localized) {
      if (c == ',') {
        push(TokenKind::Comma, i, i + 1);
        return i + 1;
      }
      if (c == ';') {
        push(TokenKind::Semicolon, i, i + 1);
        return i + 1;
      }
    } else if (brace_depth > 0) {
      if (c == '\\') {
        push(TokenKind::Comma, i, i + 1);
        return i + 1;
      }
      if (c == ';') {
        push(TokenKind::Semicolon, i, i + 1);
        return i + 1;
      }
    } else if (c == ';') {
      push(TokenKind::Comma, i, i + 1);
      return i + 1;
    }
    if (c == ':') {
      // ":." is a trailing trim, again only when "$", a digit or a letter follows.
      if (at(i + 1) == '.' && trim_follower(i + 2)) {
        push(TokenKind::Trim, i, i + 2).trim = TrimKind::Trailing;
        return i + 2;
      }
      push(TokenKind::Colon, i, i + 1);
      return i + 1;
    }
    if (c == '<' || c == '>') {
      // This reads "<=", ">=" and "<>" as two-character operators.
      size_t len = (at(i + 1) == '=' || (c == '<' && at(i + 1) == '>')) ? 2 : 1;
      push(TokenKind::Op, i, i + len).text = std::string(s.substr(i, len));
      return i + len;
    }
    if (c == '+' || c == '-' || c == '*' || c == '/' || c == '^' || c == '&' || c == '=' || c == '%' ||
        c == '@') {
      push(TokenKind::Op, i, i + 1).text = std::string(1, c);
      return i + 1;
    }
    return ident(i);
  }

  std::expected<size_t, ParseError> ident(size_t i) {
    size_t j = ident_end(i);
    // When nothing can be read, the message shows the whole code point, not a single byte.
    if (j == i) {
      size_t k = i;
      char32_t ch = core::utf8_next(s, k);
      std::string shown;
      core::utf8_append(shown, ch);
      return fail("unexpected character `" + shown + "`", i);
    }
    std::string_view run = s.substr(i, j - i);
    char next = at(j);
    if (j < s.size() && next == '!') {
      push(TokenKind::Sheet, i, j + 1).text = std::string(run);
      return j + 1;
    }
    // "A1:Sheet1!B2" is a range from A1 to a cell of Sheet1, not a span of sheets: a sheet named like
    // a cell is always written quoted.
    if (j < s.size() && next == ':' && !is_cell_address(run)) {
      size_t k = ident_end(j + 1);
      // Both names must be non-empty and followed by "!", so "Jan:Mar!A1" gives one Sheet token
      // for the span.
      if (k > j + 1 && k < s.size() && s[k] == '!') {
        Token& t = push(TokenKind::Sheet, i, k + 1);
        t.text = std::string(run);
        t.text2 = std::string(s.substr(j + 1, k - j - 1));
        t.has_last = true;
        return k + 1;
      }
    }
    if (j < s.size() && next == '(') {
      push(TokenKind::Func, i, j + 1).text = std::string(run);
      return j + 1;
    }
    // Before "[", "true" or "false" stays a Word, so the bracket token that follows goes with that
    // name.
    if ((core::ascii_iequals(run, "true") || core::ascii_iequals(run, "false")) && !(j < s.size() && next == '[')) {
      push(TokenKind::Bool, i, j).boolean = core::ascii_iequals(run, "true");
      return j;
    }
    // "." is an identifier character, so the run of "A1.:B2" is "A1.". One byte is given back so
    // that ".:" is read as a Trim token.
    if (run.size() > 1 && run.back() == '.' && j < s.size() && next == ':' &&
        looks_like_cell(run.substr(0, run.size() - 1))) {
      push(TokenKind::Word, i, j - 1).text = std::string(run.substr(0, run.size() - 1));
      return j - 1;
    }
    push(TokenKind::Word, i, j).text = std::string(run);
    return j;
  }
};

}  // namespace

// ASCII letters and digits count, along with "$", ".", "?", "\" and "_". Other characters go by
// detail::is_alphanumeric.
bool is_ident_char(char32_t c) noexcept {
  if (c < 0x80) {
    char a = static_cast<char>(c);
    return is_alpha(a) || is_digit(a) || a == '$' || a == '.' || a == '?' || a == '\\' || a == '_';
  }
  return detail::is_alphanumeric(c);
}

// An optional "$" comes first. After it come either digits only, such as "12", or one to three
// letters with optional "$" and digits. "$AB$12" and "AB" pass, while "A$" and "ABCD1" fail.
bool looks_like_cell(std::string_view t) noexcept {
  if (!t.empty() && t[0] == '$') t.remove_prefix(1);
  if (t.empty()) return false;
  size_t i = 0;
  while (i < t.size() && is_alpha(t[i])) ++i;
  if (i == 0) {
    for (char c : t) {
      if (!is_digit(c)) return false;
    }
    return true;
  }
  if (i > 3) return false;
  if (i == t.size()) return true;
  if (t[i] == '$') ++i;
  if (i == t.size()) return false;
  for (; i < t.size(); ++i) {
    if (!is_digit(t[i])) return false;
  }
  return true;
}

// The first error stops the scan. On success the list always ends with an Eof token at
// body.size(); the reserve is only a size hint.
std::expected<std::vector<Token>, ParseError> tokenize(std::string_view body, bool localized) {
  Scanner sc{body, localized, {}};
  sc.out.reserve(body.size() / 2 + 2);
  size_t i = 0;
  while (i < body.size()) {
    auto next = sc.step(i);
    if (!next) return std::unexpected(std::move(next.error()));
    i = *next;
  }
  Token& eof = sc.push(TokenKind::Eof, body.size(), body.size());
  (void)eof;
  return std::move(sc.out);
}

}  // namespace tabryn::formula
