// The word list and the steps of the spelling check. The list is a plain one-word-a-line file of
// the operating system; English endings stand in for the affix data a richer dictionary would hold.
#include "cmd/spelling_words.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <mutex>

#include "tabryn/core/text.h"

namespace tabryn::spelling {

namespace {

// Tried in this order; the first file that reads and is valid UTF-8 is used, even when it holds no
// words.
constexpr std::array<const char*, 3> kPaths = {"/usr/share/dict/words", "/usr/share/dict/american-english",
                                               "/usr/share/dict/british-english"};
// Each ending applies only when at least 3 bytes remain before it. Examples: "walked" gives "walk"
// and "boxes" gives "box", while "baked" gives "bak" and then "bake" with the e added back.
constexpr std::array<std::string_view, 8> kEndings = {"s", "es", "ed", "ing", "ly", "er", "ers", "'s"};
// Replacements and insertions in suggestions use only these ASCII letters.
constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz";
// A word-list file larger than this is not a word list; it is skipped like an unreadable one.
constexpr std::streamoff kMaxWordListBytes = 256ll * 1024 * 1024;

// Guards g_list, so the lazy load and install_word_list do not race.
std::mutex g_list_mutex;
std::shared_ptr<const WordList> g_list;

// Digits, hyphens and other ASCII punctuation end a word; only ASCII letters and the apostrophe
// continue one, and non-ASCII code points count when core::is_alphabetic says so.
bool is_word_char(char32_t cp) {
  if (cp < 0x80) return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || cp == '\'';
  return core::is_alphabetic(cp);
}

bool read_file(const char* path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  // A negative tellg means the size could not be found; such a file and an oversized one are both
  // rejected before any bytes are read.
  if (size < 0 || size > kMaxWordListBytes) return false;
  in.seekg(0, std::ios::beg);
  out.resize(static_cast<size_t>(size));
  // A zero-length file still succeeds with empty text.
  if (size > 0 && !in.read(out.data(), size)) return false;
  return true;
}

// Decodes into code points so that edits in suggestions work on characters, not bytes.
std::vector<char32_t> scalars(std::string_view s) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < s.size();) out.push_back(core::utf8_next(s, i));
  return out;
}

std::string utf8(std::span<const char32_t> cps) {
  std::string out;
  for (char32_t cp : cps) core::utf8_append(out, cp);
  return out;
}

}  // namespace

std::span<const char* const> word_list_paths() { return kPaths; }

WordList words_from_text(std::string_view text) {
  WordList out;
  size_t lines = 0;
  size_t start = 0;
  // The cap counts lines read, not distinct words kept.
  while (start < text.size() && lines < kMaxWordListLines) {
    size_t end = text.find('\n', start);
    // The start of the next line is taken before `end` is moved to the text's end for a last line
    // without a newline.
    const size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // The CR of a CRLF is dropped only when a newline follows it.
    if (end < text.size() && line.ends_with('\r')) line.remove_suffix(1);
    out.insert(core::unicode_lower(core::trim_white_space(line)));
    ++lines;
    start = next;
  }
  return out;
}

WordList load_word_list(std::span<const char* const> paths) {
  for (const char* path : paths) {
    std::string text;
    if (!read_file(path, text) || !core::utf8_valid(text)) continue;
    // Returns the first file that passes, without trying the later paths, even if its list comes
    // out empty.
    return words_from_text(text);
  }
  return {};
}

// The lock is held during the load, so callers arriving during the first call wait and then share
// that one list. Callers keep a list they already hold after install_word_list replaces it.
std::shared_ptr<const WordList> word_list() {
  std::lock_guard lock(g_list_mutex);
  // An empty load still stores a non-null pointer, so later calls do not read the files again
  // until install_word_list is given null.
  if (!g_list) g_list = std::make_shared<const WordList>(load_word_list(word_list_paths()));
  return g_list;
}

void install_word_list(std::shared_ptr<const WordList> list) {
  std::lock_guard lock(g_list_mutex);
  g_list = std::move(list);
}

// Example: "don't 'quote'" gives "don't" at offset 0, length 5, and "quote" at offset 7, length 5,
// once the apostrophes at the ends are trimmed. A lone "'" gives nothing.
std::vector<WordSlice> cut_words(std::string_view text) {
  std::vector<WordSlice> out;
  size_t i = 0;
  while (i < text.size()) {
    size_t start = i;
    size_t end = i;
    while (i < text.size()) {
      size_t at = i;
      const char32_t cp = core::utf8_next(text, at);
      // The code point is decoded into `at` and `i` moves only when it is a word character, so a
      // separator is left for the step after the loop.
      if (!is_word_char(cp)) break;
      i = at;
      end = i;
    }
    // Apostrophes at both ends are quotation, not part of the word.
    while (start < end && text[start] == '\'') ++start;
    while (end > start && text[end - 1] == '\'') --end;
    if (end > start) out.push_back({start, end - start});
    // Skips exactly one separator code point, so the loop always moves forward even when a run of
    // separators yields no words.
    if (i < text.size()) core::utf8_next(text, i);  // the separator
  }
  return out;
}

std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> out;
  for (const WordSlice& w : cut_words(text)) {
    const std::string_view piece = text.substr(w.offset, w.length);
    // Single letters are never checked.
    if (core::utf8_scalar_count(piece) < 2) continue;
    // A word with any non-ASCII byte is skipped whole, so accented words are never flagged.
    if (std::any_of(piece.begin(), piece.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
      continue;
    }
    // Only ASCII capitals count, so "NASA" is skipped while "DON'T" is still checked because its
    // apostrophe is not A–Z.
    const bool all_upper = std::all_of(piece.begin(), piece.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    if (all_upper) continue;
    out.push_back(piece);
  }
  return out;
}

bool is_known(std::string_view word, const WordList& list, std::span<const std::string> user_dictionary) {
  const std::string lower = core::unicode_lower(word);
  if (list.contains(lower)) return true;
  for (const std::string& entry : user_dictionary) {
    // User entries are matched against the word as written, with ASCII case ignored.
    if (core::ascii_iequals(entry, word)) return true;
  }
  std::string stem;
  for (std::string_view ending : kEndings) {
    if (lower.size() < ending.size() + 3 || !lower.ends_with(ending)) continue;
    stem.assign(lower, 0, lower.size() - ending.size());
    if (list.contains(stem)) return true;
    stem += 'e';
    if (list.contains(stem)) return true;
  }
  // "cities" fails every listed ending ("citie", "citi") and then matches as "city". This rule has
  // no minimum length.
  if (lower.ends_with("ies")) {
    stem.assign(lower, 0, lower.size() - 3);
    stem += 'y';
    if (list.contains(stem)) return true;
  }
  return false;
}

// Tries every single-edit candidate: n deletions, n-1 swaps of neighbours, 26n replacements and
// 26(n+1) insertions. For a 3-character word that is 3 + 2 + 78 + 104 = 187 lookups. The word
// itself cannot come back, since suggestions are only asked for words the list lacks.
std::vector<std::string> suggestions(std::string_view word, const WordList& list) {
  const std::vector<char32_t> lower = scalars(core::unicode_lower(word));
  const size_t n = lower.size();
  std::vector<std::string> found;
  if (n > kMaxSuggestLength) return found;
  const auto keep = [&](const std::vector<char32_t>& candidate) {
    std::string text = utf8(candidate);
    if (list.contains(text)) found.push_back(std::move(text));
  };
  std::vector<char32_t> c;
  for (size_t i = 0; i <= n; ++i) {
    if (i < n) {
      c = lower;
      c.erase(c.begin() + static_cast<std::ptrdiff_t>(i));
      keep(c);
      if (i + 1 < n) {
        c = lower;
        std::swap(c[i], c[i + 1]);
        keep(c);
      }
      for (char letter : kAlphabet) {
        c = lower;
        c[i] = static_cast<char32_t>(letter);
        keep(c);
      }
    }
    for (char letter : kAlphabet) {
      c = lower;
      c.insert(c.begin() + static_cast<std::ptrdiff_t>(i), static_cast<char32_t>(letter));
      keep(c);
    }
  }
  // Different edits can give the same word, such as swapping two equal letters, so the hits are
  // sorted and duplicates removed.
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  // The cut keeps the alphabetically first hits, not the closest ones.
  if (found.size() > kMaxSuggestions) found.resize(kMaxSuggestions);
  size_t first_at = 0;
  if (!word.empty() && core::is_uppercase(core::utf8_next(word, first_at))) {
    for (std::string& s : found) {
      size_t at = 0;
      const char32_t first = core::utf8_next(s, at);
      // Uppercases only the first code point of each suggestion and keeps the rest as listed.
      s = core::unicode_upper(utf8(std::array{first})) + s.substr(at);
    }
  }
  return found;
}

// The stem is the word's first max(3, n - 2) characters. Example: "running" has 7 characters, so
// its stem is "runni", and listed words of at most 11 bytes starting with it are kept, except
// "running" itself. Every call scans the whole list.
std::vector<std::string> related_words(std::string_view word, const WordList& list) {
  const std::string lower = core::unicode_lower(word);
  std::vector<std::string> out;
  if (lower.size() < 3) return out;
  const size_t n = core::utf8_scalar_count(lower);
  const size_t k = std::max<size_t>(3, n > 2 ? n - 2 : 0);
  const std::string_view stem = std::string_view(lower).substr(0, core::utf8_offset_of_scalar(lower, k));
  for (const std::string& entry : list) {
    if (entry.size() <= lower.size() + 4 && entry.starts_with(stem) && entry != lower) out.push_back(entry);
  }
  // The list is unordered, so sorting gives a stable answer, and the cut keeps the first 20
  // alphabetically.
  std::sort(out.begin(), out.end());
  if (out.size() > kMaxRelatedWords) out.resize(kMaxRelatedWords);
  return out;
}

}  // namespace tabryn::spelling
