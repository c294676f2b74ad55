// libFuzzer target: a word-list file's text and a cell's text through the spelling check. The first
// byte splits the input into the list and the cell text; invalid UTF-8 reaches both.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/spelling_words.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tabryn::spelling;
  if (size < 1) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t cut = rest.empty() ? 0 : data[0] % (rest.size() + 1);
  const WordList list = words_from_text(rest.substr(0, cut));
  const std::string_view text = rest.substr(cut);
  const std::vector<std::string> user = {std::string(text.substr(0, 8))};
  for (const WordSlice& w : cut_words(text)) {
    if (w.offset + w.length > text.size() || w.length == 0) __builtin_trap();
  }
  for (std::string_view word : split_words(text)) {
    if (!is_known(word, list, user)) {
      if (suggestions(word, list).size() > kMaxSuggestions) __builtin_trap();
    }
  }
  if (related_words(text, list).size() > kMaxRelatedWords) __builtin_trap();
  return 0;
}
