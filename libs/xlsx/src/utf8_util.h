// Private UTF-8 helpers of the XML layer: a validator that reports where and how a sequence went
// wrong, lossy decoding and trimming of Unicode white space.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tabryn/core/text.h"

namespace tabryn::xlsx_detail {

// Where a text stops being UTF-8: `valid_up_to` bytes are fine; `error_len` is the length of the
// invalid sequence (1 to 3), or 0 when the text ends inside a sequence.
struct Utf8Fault {
  size_t valid_up_to = 0;
  int error_len = 0;
};

std::optional<Utf8Fault> utf8_check(std::string_view s) noexcept;

// Appends `s`, each invalid sequence replaced by one U+FFFD.
void utf8_append_lossy(std::string& out, std::string_view s);

using core::utf8_append;

bool is_unicode_white_space(char32_t cp) noexcept;
// `s` without Unicode white space at both ends (invalid bytes count as not white space).
std::string_view trim_unicode_white_space(std::string_view s) noexcept;

// Decodes one scalar at `i` (advancing it); an invalid sequence gives U+FFFD and advances one byte.
char32_t utf8_decode_at(std::string_view s, size_t& i) noexcept;

}  // namespace tabryn::xlsx_detail
