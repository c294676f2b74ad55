// Flash-fill pattern learning.
#include "ops/flash_fill.h"

#include <array>

#include "tabryn/core/text.h"

namespace tabryn::flash_fill {

namespace {

// The apostrophe counts as a word character, so "O'Neil" stays one word.
bool word_char(char32_t cp) { return cp == U'\'' || core::is_alphabetic(cp) || core::is_numeric(cp); }

// The first character of a text, as its own text.
std::string_view first_char(std::string_view s) {
  // An empty text gives an empty view; otherwise the view holds the bytes of one UTF-8 code point.
  size_t i = 0;
  if (!s.empty()) core::utf8_next(s, i);
  return s.substr(0, i);
}

// Example with n = 3: index 1 gives 1, -1 gives 2, -3 gives 0, while -4 and 3 give nothing.
// Negating in 64 bits keeps the most negative int32 from overflowing.
std::optional<size_t> resolve(int32_t index, size_t n) {
  if (index >= 0) return size_t(index) < n ? std::optional<size_t>(size_t(index)) : std::nullopt;
  const uint64_t back = uint64_t(-int64_t(index));
  return back <= n ? std::optional<size_t>(n - size_t(back)) : std::nullopt;
}

// The positions here are the column indices of `forms` in build_program, and the chosen case is
// read back by the same index.
constexpr std::array<CaseChange, 4> kWordCases = {CaseChange::AsIs, CaseChange::Upper, CaseChange::Lower,
                                                  CaseChange::Capitalised};
// Capitalised is left out because, on one character, it gives the same text as Upper.
constexpr std::array<CaseChange, 3> kInitialCases = {CaseChange::AsIs, CaseChange::Upper, CaseChange::Lower};

}  // namespace

// Example: "Mary-Jane O'Neil 3" gives "Mary", "Jane", "O'Neil", "3". A word still open at the end
// of the text is closed by the final check.
std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  size_t start = std::string_view::npos;
  for (size_t i = 0; i < text.size();) {
    const size_t at = i;
    const char32_t cp = core::utf8_next(text, i);
    if (word_char(cp)) {
      if (start == std::string_view::npos) start = at;
    } else if (start != std::string_view::npos) {
      out.emplace_back(text.substr(start, at - start));
      start = std::string_view::npos;
    }
  }
  if (start != std::string_view::npos) out.emplace_back(text.substr(start));
  return out;
}

std::string change_case(std::string_view text, CaseChange change) {
  switch (change) {
    case CaseChange::AsIs:
      return std::string(text);
    case CaseChange::Upper:
      return core::unicode_upper(text);
    case CaseChange::Lower:
      return core::unicode_lower(text);
    case CaseChange::Capitalised: {
      const std::string_view head = first_char(text);
      std::string out = core::unicode_upper(head);
      for (size_t i = head.size(); i < text.size();) {
        char32_t mapped[3];
        const int n = core::lower_full(core::utf8_next(text, i), mapped);
        for (int k = 0; k < n; ++k) core::utf8_append(out, mapped[k]);
      }
      return out;
    }
  }
  // Reached only for a value outside the enum; the text is returned as is.
  return std::string(text);
}

FlashProgram build_program(const FlashExample& example, bool from_end) {
  const std::vector<std::string> w = words(example.source);
  const int64_t n = int64_t(w.size());
  // Every word in its four case forms and its initial in three, computed once.
  std::vector<std::array<std::string, 4>> forms(w.size());
  std::vector<std::array<std::string, 3>> initials(w.size());
  for (size_t i = 0; i < w.size(); ++i) {
    for (size_t c = 0; c < kWordCases.size(); ++c) forms[i][c] = change_case(w[i], kWordCases[c]);
    for (size_t c = 0; c < kInitialCases.size(); ++c) initials[i][c] = change_case(first_char(w[i]), kInitialCases[c]);
  }
  // With from_end a word is recorded as i - n. Example: n = 4, i = 3 is stored as -1, the last
  // word, so programs also fit sources that have a different number of words.
  auto recorded = [&](size_t i) { return int32_t(from_end ? int64_t(i) - n : int64_t(i)); };

  FlashProgram program;
  std::string_view rest = example.target;
  // At most kMaxProgramSteps tokens are made. A longer target leaves text unmatched, and apply
  // then cannot reproduce the example, so first_consistent skips this program.
  for (int steps = 0; !rest.empty() && steps < kMaxProgramSteps; ++steps) {
    size_t best_len = 0, best_word = 0, best_case = 0;
    for (size_t i = 0; i < forms.size(); ++i) {
      for (size_t c = 0; c < kWordCases.size(); ++c) {
        const std::string& t = forms[i][c];
        // A strictly longer match is needed to win, so ties keep the earliest word and the earlier
        // case, which puts AsIs first. Example: source "john smith", target "J. Smith" gives
        // Initial(0, Upper), Literal(". "), Word(1, Capitalised).
        if (!t.empty() && t.size() > best_len && rest.starts_with(t)) {
          best_len = t.size();
          best_word = i;
          best_case = c;
        }
      }
    }
    if (best_len > 0) {
      program.push_back(Word{recorded(best_word), kWordCases[best_case]});
      rest.remove_prefix(best_len);
      continue;
    }
    bool found = false;
    // Unlike word forms, the first initial that matches, in word order and then case order, is
    // taken.
    for (size_t i = 0; i < initials.size() && !found; ++i) {
      for (size_t c = 0; c < kInitialCases.size(); ++c) {
        const std::string& t = initials[i][c];
        if (!t.empty() && rest.starts_with(t)) {
          program.push_back(Initial{recorded(i), kInitialCases[c]});
          rest.remove_prefix(t.size());
          found = true;
          break;
        }
      }
    }
    if (found) continue;
    const std::string_view ch = first_char(rest);
    if (!program.empty()) {
      // Consecutive unmatched characters merge into one Literal.
      if (auto* lit = std::get_if<Literal>(&program.back())) {
        lit->text += ch;
        rest.remove_prefix(ch.size());
        continue;
      }
    }
    program.push_back(Literal{std::string(ch)});
    rest.remove_prefix(ch.size());
  }
  return program;
}

std::optional<FlashProgram> first_consistent(std::span<const FlashProgram> candidates,
                                             std::span<const FlashExample> examples) {
  // Candidate order decides the result; with no examples the first candidate is returned, and with
  // no candidates nothing is.
  for (const FlashProgram& p : candidates) {
    bool all = true;
    for (const FlashExample& e : examples) {
      auto out = flash_fill::apply(p, e.source);
      if (!out || *out != e.target) {
        all = false;
        break;
      }
    }
    if (all) return p;
  }
  return std::nullopt;
}

std::optional<std::string> apply(const FlashProgram& program, std::string_view source) {
  const std::vector<std::string> w = words(source);
  std::string out;
  for (const FlashToken& token : program) {
    if (const auto* lit = std::get_if<Literal>(&token)) {
      out += lit->text;
    } else if (const auto* word = std::get_if<Word>(&token)) {
      auto i = resolve(word->index, w.size());
      // An index the source's words cannot satisfy makes the whole output fail, rather than
      // skipping the token.
      if (!i) return std::nullopt;
      out += change_case(w[*i], word->change);
    } else if (const auto* init = std::get_if<Initial>(&token)) {
      auto i = resolve(init->index, w.size());
      if (!i) return std::nullopt;
      out += change_case(first_char(w[*i]), init->change);
    }
  }
  return out;
}

}  // namespace tabryn::flash_fill
