// Wildcard matching for find and replace.
#include "tabryn/engine/ops/wildcard.h"

#include <string>
#include <vector>

#include "tabryn/core/text.h"

namespace tabryn::wildcard {

namespace {

// For pure ASCII text, test can fold case byte by byte instead of doing full Unicode lowering.
bool is_ascii(std::string_view s) {
  for (unsigned char c : s) {
    if (c >= 0x80) return false;
  }
  return true;
}

// A character after ~ is marked escaped, so a literal * or ? (or ~~ for ~ itself) matches only
// itself. A lone trailing ~ is dropped.
template <class Unit>
std::vector<Unit> parse_pattern(std::string_view pattern) {
  std::vector<Unit> out;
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

void code_points(std::string_view text, std::u32string& out) {
  out.clear();
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) out.push_back(core::utf8_next(text, i));
}

// Greedy matching that only ever goes back to the last asterisk.
template <class Unit>
bool match_units(const std::vector<Unit>& p, std::u32string_view t) {
  auto is_star = [](const Unit& w) { return w.ch == U'*' && !w.escaped; };
  size_t pi = 0, ti = 0, star_p = 0, star_t = 0;
  bool star = false;
  // On a mismatch after a star, the star swallows one more text character and matching resumes
  // just past it. For example, with pattern *b and text aab, the match fails at a, then again at
  // a, then succeeds at b.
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
  // Trailing stars have already been consumed, so a pattern such as ab* matches ab.
  return pi == p.size();
}

struct PlainUnit {
  char32_t ch = 0;
  bool escaped = false;
};

}  // namespace

bool matches(std::string_view text, std::string_view pattern) {
  std::u32string t;
  code_points(text, t);
  return match_units(parse_pattern<PlainUnit>(pattern), t);
}

bool text_matches(std::string_view text, std::string_view what, bool match_case, bool whole_cell) {
  return Matcher(what, match_case, whole_cell).test(text);
}

Matcher::Matcher(std::string_view what, bool match_case, bool whole_cell)
    : what_(match_case ? std::string(what) : core::unicode_lower(what)),
      match_case_(match_case),
      whole_cell_(whole_cell),
      wild_(what_.find_first_of("*?") != std::string::npos) {
  // A wildcard pattern that need not fill the whole cell is wrapped in stars, so it can match
  // anywhere. Without match_case, what_ is lowered once here and the text is lowered in test.
  if (wild_) pattern_ = parse_pattern<Unit>(whole_cell ? what_ : "*" + what_ + "*");
}

bool Matcher::test(std::string_view text) const {
  if (!match_case_) {
    if (is_ascii(text)) {
      // lowered_ and points_ are buffers reused between calls to avoid reallocating for each cell.
      lowered_.assign(text);
      for (char& c : lowered_) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
      }
    } else {
      lowered_ = core::unicode_lower(text);
    }
    text = lowered_;
  }
  if (wild_) {
    code_points(text, points_);
    return match_units(pattern_, points_);
  }
  // With no wildcards, the test is exact equality for whole-cell search and a substring search
  // otherwise.
  if (whole_cell_) return text == what_;
  return text.find(what_) != std::string_view::npos;
}

}  // namespace tabryn::wildcard
