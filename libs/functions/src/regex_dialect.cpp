// The REGEX functions' dialect over RE2. Patterns come from workbooks, so matching must stay linear in the
// text: RE2 has no backtracking, and what the dialect has beyond RE2's syntax is mapped by one linear
// pass. Compiling a pattern with a Unicode class takes about a millisecond and a half, so compiled
// patterns are shared through a small cache; the results are the same with or without it.
#include "regex_dialect.h"

#include <re2/re2.h>

#include <deque>
#include <mutex>
#include <unordered_map>

#include "tabryn/core/text.h"
#include "tabryn/core/unicode_classes.h"

namespace tabryn::text {

class Regex {
 public:
  explicit Regex(std::unique_ptr<RE2> re) : re_(std::move(re)) {}
  const RE2& re() const { return *re_; }

 private:
  std::unique_ptr<RE2> re_;
};

namespace {

using core::CodeRange;

constexpr char32_t kMaxCodePoint = 0x10FFFF;

bool is_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// One class member in a form RE2 reads inside brackets: raw UTF-8 where that is safe, else \x{...}.
void append_member(std::string& out, char32_t c) {
  if (c < 0x80 || is_surrogate(c)) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string hex;
    for (char32_t v = c; v > 0 || hex.empty(); v >>= 4) hex.insert(hex.begin(), kHex[v & 0xF]);
    out += "\\x{";
    out += hex;
    out += '}';
  } else {
    core::utf8_append(out, c);
  }
}

void append_ranges(std::string& out, std::span<const CodeRange> ranges) {
  for (const CodeRange& r : ranges) {
    append_member(out, r.first);
    if (r.last != r.first) {
      out += '-';
      append_member(out, r.last);
    }
  }
}

// The code points outside the sorted ranges.
std::vector<CodeRange> complement(std::span<const CodeRange> ranges) {
  std::vector<CodeRange> out;
  char32_t next = 0;
  for (const CodeRange& r : ranges) {
    if (r.first > next) out.push_back({next, r.first - 1});
    next = r.last + 1;
  }
  if (next <= kMaxCodePoint) out.push_back({next, kMaxCodePoint});
  return out;
}

std::span<const CodeRange> class_of(char letter) {
  switch (letter) {
    case 'd':
    case 'D': return core::digit_class();
    case 's':
    case 'S': return core::space_class();
    default: return core::word_class();
  }
}

// The complements of the three classes, built once.
std::span<const CodeRange> negated_class_of(char letter) {
  static const std::vector<CodeRange> digits = complement(core::digit_class());
  static const std::vector<CodeRange> spaces = complement(core::space_class());
  static const std::vector<CodeRange> words = complement(core::word_class());
  switch (letter) {
    case 'D': return digits;
    case 'S': return spaces;
    default: return words;
  }
}

bool is_class_escape(char c) { return c == 'd' || c == 'D' || c == 's' || c == 'S' || c == 'w' || c == 'W'; }
bool is_x_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

class Rewriter {
 public:
  explicit Rewriter(std::string_view p) : p_(p) {}

  std::expected<std::string, CellError> run() {
    while (i_ < p_.size()) {
      if (!step()) return std::unexpected(CellError::Value);
      if (out_.size() > kMaxRewrittenBytes) return std::unexpected(CellError::Value);
    }
    return std::move(out_);
  }

 private:
  // One scalar value copied as it is.
  void copy_scalar() {
    const size_t start = i_;
    core::utf8_next(p_, i_);
    out_.append(p_.substr(start, i_ - start));
  }

  // Copies from i_ through the first `close` (or to the end).
  void copy_through(char close) {
    const size_t at = p_.find(close, i_);
    const size_t end = at == std::string_view::npos ? p_.size() : at + 1;
    out_.append(p_.substr(i_, end - i_));
    i_ = end;
  }

  bool peek(std::string_view s) const { return p_.substr(i_).starts_with(s); }

  // An escape at i_ (the backslash), outside or inside brackets.
  bool escape(bool in_class) {
    if (i_ + 1 >= p_.size()) {
      out_ += '\\';
      ++i_;
      return true;  // RE2 refuses the trailing backslash
    }
    const char c = p_[i_ + 1];
    if (is_class_escape(c)) {
      i_ += 2;
      const bool negated = c >= 'A' && c <= 'Z';
      if (in_class) {
        append_ranges(out_, negated ? negated_class_of(c) : class_of(c));
      } else {
        out_ += negated ? "[^" : "[";
        append_ranges(out_, class_of(c));
        out_ += ']';
      }
      return true;
    }
    if ((c >= '1' && c <= '9') || c == 'k' || c == 'g') return false;  // back-references
    if (c == 'Q') {
      // Literal text up to \E: copied whole, so the x flag and the class escapes leave it alone.
      const size_t end = p_.find("\\E", i_ + 2);
      const size_t stop = end == std::string_view::npos ? p_.size() : end + 2;
      out_.append(p_.substr(i_, stop - i_));
      i_ = stop;
      return true;
    }
    out_ += '\\';
    ++i_;
    if ((c == 'p' || c == 'P' || c == 'x') && i_ + 1 < p_.size() && p_[i_ + 1] == '{') {
      copy_through('}');
      return true;
    }
    copy_scalar();
    return true;
  }

  bool bracket() {
    out_ += '[';
    ++i_;
    if (peek("^")) {
      out_ += '^';
      ++i_;
    }
    if (peek("]")) {
      out_ += "\\]";
      ++i_;
    }
    while (i_ < p_.size() && p_[i_] != ']') {
      if (peek("&&") || peek("--") || peek("~~")) return false;
      if (p_[i_] == '[') {
        if (!peek("[:")) return false;
        const size_t end = p_.find(":]", i_ + 2);
        if (end == std::string_view::npos) return false;
        out_.append(p_.substr(i_, end + 2 - i_));
        i_ = end + 2;
        continue;
      }
      if (p_[i_] == '\\') {
        if (!escape(true)) return false;
        continue;
      }
      copy_scalar();
    }
    if (i_ < p_.size()) {
      out_ += ']';
      ++i_;
    }
    return true;
  }

  // The letters of a flag group from i_ (just after "(?") up to ")" or ":", with x taken out and applied.
  // Returns false for what is not a flag group.
  bool flags(bool& scoped) {
    size_t j = i_;
    std::string kept;
    bool negate = false;
    bool x = x_;
    std::string negated;
    while (j < p_.size() && p_[j] != ')' && p_[j] != ':') {
      const char f = p_[j];
      if (f == '-') {
        if (negate) return false;
        negate = true;
      } else if (f == 'x') {
        x = !negate;
      } else if (f == 'i' || f == 'm' || f == 's' || f == 'U') {
        (negate ? negated : kept) += f;
      } else {
        return false;
      }
      ++j;
    }
    if (j >= p_.size()) return false;
    scoped = p_[j] == ':';
    std::string group = kept;
    if (!negated.empty()) group += "-" + negated;
    if (scoped) {
      frames_.push_back(x_);
      out_ += "(?" + group + ":";
    } else {
      --depth_;  // a flag setting opens no group
      if (!group.empty()) out_ += "(?" + group + ")";
    }
    x_ = x;
    i_ = j + 1;
    return true;
  }

  bool open_group() {
    if (++depth_ > kMaxPatternNesting) return false;
    if (!peek("(?")) {
      frames_.push_back(x_);
      out_ += '(';
      ++i_;
      return true;
    }
    const std::string_view rest = p_.substr(i_ + 2);
    if (rest.starts_with("=") || rest.starts_with("!") || rest.starts_with("<=") || rest.starts_with("<!")) {
      return false;  // look-around
    }
    if (rest.starts_with("P=")) return false;  // a named back-reference
    if (rest.starts_with("<")) {
      frames_.push_back(x_);
      out_ += "(?P<";
      i_ += 3;
      return true;
    }
    if (rest.starts_with(":") || rest.starts_with("P<")) {
      frames_.push_back(x_);
      out_ += "(?";
      i_ += 2;
      return true;
    }
    const size_t save = i_;
    i_ += 2;
    bool scoped = false;
    if (flags(scoped)) return true;
    // Not a group RE2 knows either: copied, for RE2 to refuse.
    i_ = save;
    frames_.push_back(x_);
    out_ += '(';
    ++i_;
    return true;
  }

  bool step() {
    const char c = p_[i_];
    if (x_ && is_x_blank(c)) {
      ++i_;
      return true;
    }
    if (x_ && c == '#') {
      const size_t nl = p_.find('\n', i_);
      i_ = nl == std::string_view::npos ? p_.size() : nl + 1;
      return true;
    }
    switch (c) {
      case '\\': return escape(false);
      case '[': return bracket();
      case '(': return open_group();
      case ')':
        if (!frames_.empty()) {
          x_ = frames_.back();
          frames_.pop_back();
        }
        --depth_;
        out_ += ')';
        ++i_;
        return true;
      default: copy_scalar(); return true;
    }
  }

  std::string_view p_;
  size_t i_ = 0;
  std::string out_;
  bool x_ = false;
  int depth_ = 0;
  std::vector<bool> frames_;  // the x flag to restore when each open group closes
};

// The compiled patterns, keyed by case flag and pattern text; the oldest goes first when full.
class RegexCache {
 public:
  std::shared_ptr<const Regex> find(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto it = map_.find(key);
    return it == map_.end() ? nullptr : it->second;
  }

  void put(const std::string& key, std::shared_ptr<const Regex> re) {
    std::lock_guard lock(mutex_);
    if (map_.contains(key)) return;
    while (map_.size() >= kMaxCachedPatterns && !order_.empty()) {
      map_.erase(order_.front());
      order_.pop_front();
    }
    map_.emplace(key, std::move(re));
    order_.push_back(key);
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<const Regex>> map_;
  std::deque<std::string> order_;
};

RegexCache& cache() {
  static RegexCache c;
  return c;
}

re2::StringPiece piece(std::string_view s) { return re2::StringPiece(s.data(), s.size()); }

// The engine reports a group that took no part with a null pointer, so the text searched must never have
// one: an empty view without storage is searched as a literal empty text.
std::string_view searchable(std::string_view text) { return text.data() == nullptr ? std::string_view("", 0) : text; }

// The byte offset one scalar value after `at`.
size_t next_scalar(std::string_view text, size_t at) {
  size_t i = at;
  core::utf8_next(text, i);
  return i;
}

// Fills `m` from the engine's submatches.
void fill(RegexMatch& m, std::string_view text, std::span<const re2::StringPiece> sub) {
  m.groups.assign(sub.size(), {});
  for (size_t g = 0; g < sub.size(); ++g) {
    if (sub[g].data() == nullptr) continue;
    const size_t b = static_cast<size_t>(sub[g].data() - text.data());
    m.groups[g] = {b, b + sub[g].size()};
  }
}

// The index of a group named by digits, or nothing when it is out of range.
std::optional<size_t> group_number(std::string_view digits, size_t groups) {
  size_t n = 0;
  for (char c : digits) {
    n = n * 10 + static_cast<size_t>(c - '0');
    if (n > groups) return std::nullopt;
  }
  return n;
}

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

std::expected<std::string, CellError> rewrite_pattern(std::string_view pattern) { return Rewriter(pattern).run(); }

std::expected<std::shared_ptr<const Regex>, CellError> compile_regex(std::string_view pattern,
                                                                     bool case_insensitive) {
  if (pattern.size() >= kMaxPatternBytes) return std::unexpected(CellError::Value);
  // Formulas filled down a column call with the same pattern again and again: the last pattern each
  // thread compiled is kept at hand without taking the cache's lock.
  thread_local std::string last_key;
  thread_local std::shared_ptr<const Regex> last;
  const char flag = case_insensitive ? 'i' : 'c';
  if (last && last_key.size() == pattern.size() + 1 && last_key[0] == flag &&
      std::string_view(last_key).substr(1) == pattern) {
    return last;
  }
  std::string key;
  key.reserve(pattern.size() + 1);
  key += flag;
  key += pattern;
  if (auto hit = cache().find(key)) {
    last_key = std::move(key);
    last = hit;
    return hit;
  }
  auto rewritten = rewrite_pattern(pattern);
  if (!rewritten) return std::unexpected(rewritten.error());
  RE2::Options options;
  options.set_encoding(RE2::Options::EncodingUTF8);
  options.set_case_sensitive(!case_insensitive);
  options.set_max_mem(kRegexMaxMem);
  options.set_log_errors(false);
  auto re = std::make_unique<RE2>(piece(*rewritten), options);
  if (!re->ok()) return std::unexpected(CellError::Value);
  auto shared = std::make_shared<const Regex>(std::move(re));
  cache().put(key, shared);
  last_key = std::move(key);
  last = shared;
  return shared;
}

size_t group_count(const Regex& re) { return static_cast<size_t>(re.re().NumberOfCapturingGroups()); }

bool regex_found(const Regex& re, std::string_view text) {
  return RE2::PartialMatch(piece(searchable(text)), re.re());
}

bool next_match(const Regex& re, std::string_view text, bool with_groups, MatchCursor& cursor, RegexMatch& m) {
  text = searchable(text);
  const size_t n = with_groups ? group_count(re) + 1 : 1;
  // Submatch slots on the stack for the usual few groups.
  constexpr size_t kInlineSlots = 16;
  re2::StringPiece inline_slots[kInlineSlots];
  std::vector<re2::StringPiece> heap_slots;
  re2::StringPiece* sub = inline_slots;
  if (n > kInlineSlots) {
    heap_slots.resize(n);
    sub = heap_slots.data();
  }
  while (cursor.pos <= text.size()) {
    // The whole text is the context, so ^ and \b see what lies before the search position.
    if (!re.re().Match(piece(text), cursor.pos, text.size(), RE2::UNANCHORED, sub, static_cast<int>(n))) {
      cursor.pos = text.size() + 1;
      return false;
    }
    fill(m, text, std::span<const re2::StringPiece>(sub, n));
    if (m.begin() == m.end() && m.end() == cursor.last_end) {
      if (cursor.pos >= text.size()) {
        cursor.pos = text.size() + 1;
        return false;
      }
      cursor.pos = next_scalar(text, cursor.pos);
      continue;
    }
    cursor.last_end = m.end();
    cursor.pos = m.end();
    return true;
  }
  return false;
}

RegexMatch match_at(const Regex& re, std::string_view text, size_t at) {
  text = searchable(text);
  std::vector<re2::StringPiece> sub(group_count(re) + 1);
  RegexMatch m;
  if (re.re().Match(piece(text), at, text.size(), RE2::ANCHOR_START, sub.data(), static_cast<int>(sub.size()))) {
    fill(m, text, sub);
  } else {
    m.groups.assign(sub.size(), {});
    m.groups[0] = {at, at};
  }
  return m;
}

std::string rewrite_replacement(std::string_view replacement) {
  std::string out;
  out.reserve(replacement.size() + 8);
  for (size_t i = 0; i < replacement.size();) {
    // "$$" is an escaped dollar: its second $ does not start a group reference, so "$$1" stays "$1".
    if (replacement.substr(i).starts_with("$$")) {
      out += "$$";
      i += 2;
      continue;
    }
    if (replacement[i] == '$' && i + 1 < replacement.size() && replacement[i + 1] >= '0' &&
        replacement[i + 1] <= '9') {
      size_t j = i + 1;
      while (j < replacement.size() && replacement[j] >= '0' && replacement[j] <= '9') ++j;
      out += "${";
      out.append(replacement.substr(i + 1, j - i - 1));
      out += '}';
      i = j;
    } else {
      out += replacement[i++];
    }
  }
  return out;
}

bool uses_groups(std::string_view replacement) { return replacement.find('$') != std::string_view::npos; }

void expand_replacement(const Regex& re, std::string_view r, std::string_view text, const RegexMatch& m,
                        std::string& out) {
  const size_t groups = m.groups.size() - 1;
  auto append_group = [&](std::string_view name) {
    std::optional<size_t> g;
    if (!name.empty() && std::ranges::all_of(name, [](char c) { return c >= '0' && c <= '9'; })) {
      g = group_number(name, groups);
    } else {
      const auto& named = re.re().NamedCapturingGroups();
      auto it = named.find(std::string(name));
      if (it != named.end() && static_cast<size_t>(it->second) <= groups) g = static_cast<size_t>(it->second);
    }
    if (!g) return;
    const RegexMatch::Span s = m.groups[*g];
    if (s.begin != RegexMatch::npos) out.append(text.substr(s.begin, s.end - s.begin));
  };
  for (size_t i = 0; i < r.size();) {
    if (r[i] != '$' || i + 1 >= r.size()) {
      out += r[i++];
      continue;
    }
    const char c = r[i + 1];
    if (c == '$') {
      out += '$';
      i += 2;
    } else if (c == '{') {
      const size_t close = r.find('}', i + 2);
      if (close == std::string_view::npos || close == i + 2) {
        out += '$';
        ++i;
        continue;
      }
      append_group(r.substr(i + 2, close - i - 2));
      i = close + 1;
    } else if (is_name_char(c)) {
      size_t j = i + 1;
      while (j < r.size() && is_name_char(r[j])) ++j;
      append_group(r.substr(i + 1, j - i - 1));
      i = j;
    } else {
      out += '$';
      ++i;
    }
  }
}

}  // namespace tabryn::text
