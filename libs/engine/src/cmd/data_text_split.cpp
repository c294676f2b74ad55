// Splitting one text into pieces for text to columns.
#include "cmd/data_text_split.h"

#include <algorithm>
#include <utility>

#include "tabryn/core/text.h"

namespace tabryn::cmd::data::text_split {

namespace {

// Cuts are character indices, not byte offsets. Indices at or past the character count are
// dropped, and 0 and the count are always added around the rest. Example: "abcdef" with {4, 2}
// gives cuts 0, 4, 2, 6, so the pieces are "abcd", "" (4 to 2 runs backwards) and "cdef".
std::vector<std::string> split_fixed(std::string_view text, const std::vector<uint64_t>& positions) {
  // Byte offset of every character boundary, so pieces are cut between whole characters.
  std::vector<size_t> bounds;
  for (size_t i = 0; i < text.size();) {
    bounds.push_back(i);
    core::utf8_next(text, i);
  }
  const uint64_t n = bounds.size();
  // Index n maps to the byte length, so the closing cut n is looked up like any other.
  bounds.push_back(text.size());
  std::vector<uint64_t> cuts{0};
  for (uint64_t p : positions) {
    if (p < n) cuts.push_back(p);
  }
  cuts.push_back(n);
  std::vector<std::string> out;
  for (size_t i = 0; i + 1 < cuts.size(); ++i) {
    const uint64_t p = cuts[i], q = cuts[i + 1];
    std::string_view piece;
    if (q >= p) piece = text.substr(bounds[p], bounds[q] - bounds[p]);
    out.emplace_back(core::trim_white_space(piece));
  }
  return out;
}

// A qualifier switches quoting on or off and is never copied, except that a doubled qualifier
// inside quotes gives one literal qualifier. Delimiters split only outside quotes. With
// treat_consecutive, "a,,b" gives "a","b" instead of "a","","b".
std::vector<std::string> split_delimited(std::string_view text, const Settings& s) {
  std::vector<std::string> out;
  std::string piece;
  bool quoted = false;
  bool after_delimiter = false;
  for (size_t i = 0; i < text.size();) {
    const char32_t c = core::utf8_next(text, i);
    // This is checked before the delimiters, so a delimiter equal to the qualifier never splits.
    if (c == s.qualifier) {
      if (!quoted) {
        quoted = true;
        continue;
      }
      size_t j = i;
      // The look-ahead uses a copy of the position, so a lone closing qualifier does not swallow
      // the character after it.
      if (j < text.size() && core::utf8_next(text, j) == s.qualifier) {
        core::utf8_append(piece, c);
        i = j;
        continue;
      }
      quoted = false;
      continue;
    }
    if (!quoted && std::find(s.delimiters.begin(), s.delimiters.end(), c) != s.delimiters.end()) {
      if (!(s.treat_consecutive && after_delimiter)) out.push_back(std::exchange(piece, {}));
      after_delimiter = true;
      continue;
    }
    core::utf8_append(piece, c);
    after_delimiter = false;
  }
  // The last piece is always added, so an empty text gives one empty piece and a trailing
  // delimiter gives a trailing empty piece.
  out.push_back(std::move(piece));
  return out;
}

}  // namespace

std::vector<std::string> split(std::string_view text, const Settings& settings) {
  if (settings.fixed) return split_fixed(text, *settings.fixed);
  return split_delimited(text, settings);
}

}  // namespace tabryn::cmd::data::text_split
