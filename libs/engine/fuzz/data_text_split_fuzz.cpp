// libFuzzer target: the text to columns splitter over arbitrary cell texts (invalid UTF-8 included).
// The first bytes choose the settings: delimiters, qualifier, merging and fixed cut positions.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/data_text_split.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tabryn::cmd::data::text_split;
  if (size < 4) return 0;
  Settings s;
  s.delimiters = {char32_t(data[0]), char32_t(data[1])};
  s.qualifier = char32_t(data[2]);
  s.treat_consecutive = (data[3] & 1) != 0;
  if (data[3] & 2) {
    std::vector<uint64_t> cuts;
    for (size_t i = 4; i < size && i < 12; ++i) cuts.push_back(data[i] % 40);
    s.fixed = cuts;
  }
  const std::string_view text(reinterpret_cast<const char*>(data) + 4, size - 4);
  const std::vector<std::string> pieces = split(text, s);
  if (pieces.empty()) __builtin_trap();
  // Delimited pieces only drop delimiters and qualifiers, and re-encode what they keep: never longer
  // than the text plus the replacement of each invalid byte.
  size_t total = 0;
  for (const std::string& p : pieces) total += p.size();
  if (!s.fixed && total > text.size() * 3 + 3) __builtin_trap();
  return 0;
}
