// Splits a fuzz input into its first N lines: the texts a target feeds to separate readers.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace tabryn::fuzzing {

// Lines past the input's end stay empty; the last line takes the rest of the input.
template <size_t N>
std::array<std::string_view, N> first_lines(std::string_view text) {
  std::array<std::string_view, N> parts{};
  size_t start = 0;
  for (auto& part : parts) {
    if (start > text.size()) break;
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    part = text.substr(start, end - start);
    start = end + 1;
  }
  return parts;
}

}  // namespace tabryn::fuzzing
