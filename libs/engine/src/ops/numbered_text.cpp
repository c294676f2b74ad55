// The numbered-text split and the default Y label. Scanning bytes is scanning scalar values here:
// ASCII digits never occur inside a multi-byte UTF-8 sequence.
#include "tabryn/engine/ops/numbered_text.h"

namespace tabryn::fill {

namespace {
bool is_ascii_digit(char c) noexcept { return c >= '0' && c <= '9'; }
}  // namespace

std::optional<NumberedText> split_numbered_text(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && !is_ascii_digit(text[end - 1])) --end;
  if (end == 0) return std::nullopt;
  size_t start = end;
  while (start > 0 && is_ascii_digit(text[start - 1])) --start;
  int64_t value = 0;
  for (size_t i = start; i < end; ++i) {
    if (__builtin_mul_overflow(value, 10, &value) || __builtin_add_overflow(value, text[i] - '0', &value)) {
      return std::nullopt;
    }
  }
  return NumberedText{.prefix = std::string(text.substr(0, start)),
                      .number = value,
                      .suffix = std::string(text.substr(end)),
                      .width = text[start] == '0' ? int64_t(end - start) : 1};
}

}  // namespace tabryn::fill

namespace tabryn::analysis {

std::string default_y_label() { return "Y"; }

}  // namespace tabryn::analysis
