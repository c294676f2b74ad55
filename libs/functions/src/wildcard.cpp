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

namespace {

using Unit = criteria::PatternUnit;

// Whether the units (no "*" among them) match the characters at `at`.
bool segment_at(std::span<const Unit> seg, std::span<const char32_t> chars, size_t at) {
  if (seg.size() > chars.size() - at) return false;
  for (size_t k = 0; k < seg.size(); ++k) {
    if (seg[k].kind == Unit::Kind::Literal && seg[k].ch != chars[at + k]) return false;
  }
  return true;
}

}  // namespace

std::optional<size_t> find_chars_from(std::string_view pattern, std::string_view text, size_t start) {
  const criteria::Pattern units = criteria::compile_pattern(pattern);
  const std::vector<char32_t> chars = lowercase_chars(text);
  if (units.empty()) {
    if (start <= chars.size()) return start;
    return std::nullopt;
  }
  // The pattern is segments between "*"s. A match need not reach the end of the text, so the first
  // segment must match at the position and each later one anywhere after the one before: the leftmost
  // place of each is the best. Once the later segments fail after one start they fail after every later
  // start, which keeps hostile patterns from costing a full match attempt per position.
  const std::span<const Unit> all(units);
  const auto star = std::ranges::find(units, Unit::Kind::AnyRun, &Unit::kind);
  const std::span<const Unit> first = all.subspan(0, static_cast<size_t>(star - units.begin()));
  const std::span<const char32_t> cs(chars);
  auto rest_found_from = [&](size_t q) {
    size_t i = first.size();
    while (i < all.size()) {
      if (all[i].kind == Unit::Kind::AnyRun) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < all.size() && all[j].kind != Unit::Kind::AnyRun) ++j;
      const std::span<const Unit> seg = all.subspan(i, j - i);
      size_t at = q;
      while (at < cs.size() && !segment_at(seg, cs, at)) ++at;
      if (at >= cs.size() || !segment_at(seg, cs, at)) return false;
      q = at + seg.size();
      i = j;
    }
    return true;
  };
  for (size_t pos = start; pos < chars.size(); ++pos) {
    if (!segment_at(first, cs, pos)) continue;
    if (star == units.end()) return pos;
    if (rest_found_from(pos + first.size())) return pos;
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace tabryn::text
