// Wildcard patterns: compiling, matching and the search of SEARCH.
#include <algorithm>

#include "tabryn/core/text.h"
#include "tabryn/functions/criteria.h"

namespace tabryn::criteria {

char32_t lowercase_char(char32_t cp) noexcept {
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + ('a' - 'A') : cp;
  if (cp < 0xC0) return cp;
  char32_t out[3];
  const int n = core::lower_full(cp, out);
  return n > 0 ? out[0] : cp;
}

Pattern compile_pattern(std::string_view text) {
  Pattern out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const char32_t cp = core::utf8_next(text, i);
    if (cp == U'*') {
      out.push_back({PatternUnit::Kind::AnyRun, 0});
    } else if (cp == U'?') {
      out.push_back({PatternUnit::Kind::AnyOne, 0});
    } else if (cp == U'~' && i < text.size()) {
      out.push_back({PatternUnit::Kind::Literal, lowercase_char(core::utf8_next(text, i))});
    } else {
      out.push_back({PatternUnit::Kind::Literal, lowercase_char(cp)});
    }
  }
  return out;
}

bool wildcard_match(std::span<const PatternUnit> pattern, std::span<const char32_t> text, bool whole) {
  // Iterative matching with a return point at the most recent "*": linear memory, no recursion.
  const size_t m = pattern.size();
  const size_t n = text.size();
  size_t p = 0;
  size_t t = 0;
  size_t star = m;  // none
  size_t star_t = 0;
  while (true) {
    if (!whole && p == m) return true;
    if (t == n) break;
    if (p < m && pattern[p].kind == PatternUnit::Kind::AnyRun) {
      star = p;
      star_t = t;
      ++p;
      continue;
    }
    if (p < m && (pattern[p].kind == PatternUnit::Kind::AnyOne || pattern[p].ch == text[t])) {
      ++p;
      ++t;
      continue;
    }
    if (star == m) return false;
    p = star + 1;
    t = ++star_t;
  }
  while (p < m && pattern[p].kind == PatternUnit::Kind::AnyRun) ++p;
  return p == m;
}

bool wildcard_equals(std::string_view pattern, std::string_view text) {
  const Pattern units = compile_pattern(pattern);
  const std::vector<char32_t> chars = text::lowercase_chars(text);
  return wildcard_match(units, chars, true);
}

bool has_wildcards(std::string_view text) {
  if (text.find('~') != std::string_view::npos) return true;
  // Without "~" every "*" and "?" is a wildcard.
  return text.find_first_of("*?") != std::string_view::npos;
}

}  // namespace tabryn::criteria

namespace tabryn::text {

std::vector<char32_t> lowercase_chars(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) out.push_back(criteria::lowercase_char(core::utf8_next(text, i)));
  return out;
}

std::optional<size_t> find_chars_from(std::string_view pattern, std::string_view text, size_t start) {
  const criteria::Pattern units = criteria::compile_pattern(pattern);
  const std::vector<char32_t> chars = lowercase_chars(text);
  if (units.empty()) {
    if (start <= chars.size()) return start;
    return std::nullopt;
  }
  using Kind = criteria::PatternUnit::Kind;
  const std::span<const char32_t> all(chars);
  if (units.front().kind == Kind::AnyRun) {
    // A leading "*" absorbs any characters before a later match, so the first match can only be at start.
    if (start < chars.size() && criteria::wildcard_match(units, all.subspan(start), false)) return start;
    return std::nullopt;
  }
  for (size_t pos = start; pos < chars.size(); ++pos) {
    if (units.front().kind == Kind::Literal && units.front().ch != chars[pos]) continue;
    if (criteria::wildcard_match(units, all.subspan(pos), false)) return pos;
  }
  return std::nullopt;
}

}  // namespace tabryn::text
