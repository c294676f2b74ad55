// The word list behind the spelling commands and the steps of the check: cutting a text into words,
// judging a word, suggesting corrections and finding related words.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tabryn::spelling {

// Lowercase members, one per distinct line of the file; order is arbitrary.
using WordList = std::unordered_set<std::string>;

// Lines of a word-list file read at most; further lines are ignored.
inline constexpr size_t kMaxWordListLines = 2000000;
// Longest word (in characters) that gets suggestions, and how many it gets at most.
inline constexpr size_t kMaxSuggestLength = 64;
inline constexpr size_t kMaxSuggestions = 6;
// Most related words the thesaurus answers.
inline constexpr size_t kMaxRelatedWords = 20;

// The system word-list paths, in the order they are tried.
std::span<const char* const> word_list_paths();

// The members a word-list file's text gives: lines (LF or CRLF ended), at most kMaxWordListLines,
// each trimmed of white space and lowercased.
WordList words_from_text(std::string_view text);
// The list of the first path that reads as UTF-8 (empty when none does).
WordList load_word_list(std::span<const char* const> paths);
// The process-wide list, loaded from word_list_paths() on the first call and shared afterwards.
std::shared_ptr<const WordList> word_list();
// Replaces the process-wide list (loaded or not) with `list`, the way tests supply their own words;
// null forgets it, so the next word_list() reads the system's file again.
void install_word_list(std::shared_ptr<const WordList> list);

// One piece of a text between separators, apostrophes at both ends removed: its byte offset and
// length in the text.
struct WordSlice {
  size_t offset = 0;
  size_t length = 0;
};
// Every piece of `text` (empty ones left out), whether checked or not.
std::vector<WordSlice> cut_words(std::string_view text);
// The pieces the check looks at: at least 2 characters, not all uppercase, ASCII only.
std::vector<std::string_view> split_words(std::string_view text);

// Whether the word counts as correct: in the list, in the user dictionary (ASCII case ignored), or a
// listed stem of at least 3 bytes with an English ending, or "ies" for "y".
bool is_known(std::string_view word, const WordList& list, std::span<const std::string> user_dictionary);
// Listed words one edit away (delete, swap, replace, insert of a-z), sorted, at most 6; capitalised
// when the word is.
std::vector<std::string> suggestions(std::string_view word, const WordList& list);
// Listed words sharing the word's stem and at most 4 bytes longer, sorted, at most 20.
std::vector<std::string> related_words(std::string_view word, const WordList& list);

}  // namespace tabryn::spelling
