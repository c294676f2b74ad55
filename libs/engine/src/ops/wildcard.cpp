// Wildcard matching for find and replace.
#include "tabryn/engine/ops/wildcard.h"

#include <string>
#include <vector>

#include "tabryn/core/text.h"

namespace tabryn::wildcard {

namespace {

struct WildcardChar {
  char32_t ch = 0;
  bool escaped = false;
};

std::vector<WildcardChar> parse_pattern(std::string_view pattern) {
  std::vector<WildcardChar> out;
  out.reserve(pattern.size());
  for (size_t i = 0; i < pattern.size();) {
    const char32_t cp = core::utf8_next(pattern, i);
    if (cp == U'~') {
      if (i >= pattern.size()) break;
      out.push_back({core::utf8_next(pattern, i), true});
    } else {
      out.push_back({cp, false});
    }
  }
  return out;
}

std::u32string code_points(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) out.push_back(core::utf8_next(text, i));
  return out;
}

bool is_star(const WildcardChar& w) { return w.ch == U'*' && !w.escaped; }

}  // namespace

bool matches(std::string_view text, std::string_view pattern) {
  const std::vector<WildcardChar> p = parse_pattern(pattern);
  const std::u32string t = code_points(text);
  size_t pi = 0, ti = 0, star_p = 0, star_t = 0;
  bool star = false;
  while (ti < t.size()) {
    if (pi < p.size() && is_star(p[pi])) {
      star = true;
      star_p = pi;
      star_t = ti;
      ++pi;
    } else if (pi < p.size() && ((p[pi].ch == U'?' && !p[pi].escaped) || p[pi].ch == t[ti])) {
      ++pi;
      ++ti;
    } else if (star) {
      ti = ++star_t;
      pi = star_p + 1;
    } else {
      return false;
    }
  }
  while (pi < p.size() && is_star(p[pi])) ++pi;
  return pi == p.size();
}

bool text_matches(std::string_view text, std::string_view what, bool match_case, bool whole_cell) {
  std::string lowered_text, lowered_what;
  if (!match_case) {
    lowered_text = core::unicode_lower(text);
    lowered_what = core::unicode_lower(what);
    text = lowered_text;
    what = lowered_what;
  }
  if (what.find_first_of("*?") != std::string_view::npos) {
    if (whole_cell) return matches(text, what);
    std::string wrapped;
    wrapped.reserve(what.size() + 2);
    wrapped += '*';
    wrapped += what;
    wrapped += '*';
    return matches(text, wrapped);
  }
  if (whole_cell) return text == what;
  return text.find(what) != std::string_view::npos;
}

}  // namespace tabryn::wildcard
