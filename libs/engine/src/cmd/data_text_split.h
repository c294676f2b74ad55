// The splitting rules of text to columns: delimited (with a text qualifier and an option to merge
// runs of delimiters) or at fixed character positions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tabryn::cmd::data::text_split {

struct Settings {
  std::optional<std::vector<uint64_t>> fixed;  // cut positions in characters; present: fixed widths
  std::vector<char32_t> delimiters;
  bool treat_consecutive = false;
  char32_t qualifier = U'"';
};

// The pieces of one text; at least one, the empty text for an empty one. Fixed-width pieces are
// trimmed of white space; delimited ones are not.
std::vector<std::string> split(std::string_view text, const Settings& settings);

}  // namespace tabryn::cmd::data::text_split
