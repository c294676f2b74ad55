// Text helpers: UTF-8 measures, ASCII case folding for names, Unicode lowercase/uppercase and
// White_Space trimming (ICU behind this header).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tabryn::core {

// Decodes one scalar value at `i` and advances `i`; invalid bytes decode as U+FFFD, one byte each.
char32_t utf8_next(std::string_view s, size_t& i) noexcept;
void utf8_append(std::string& out, char32_t cp);
size_t utf8_scalar_count(std::string_view s) noexcept;
size_t utf16_length(std::string_view s) noexcept;
bool utf8_valid(std::string_view s) noexcept;
// Byte offset of the scalar at index n (or s.size()).
size_t utf8_offset_of_scalar(std::string_view s, size_t n) noexcept;

// ASCII case folding, for names: equal lengths and equal bytes after mapping A-Z to a-z.
bool ascii_iequals(std::string_view a, std::string_view b) noexcept;
std::string ascii_lower(std::string_view s);
std::string ascii_upper(std::string_view s);
bool ascii_istarts_with(std::string_view s, std::string_view prefix) noexcept;
bool ascii_iends_with(std::string_view s, std::string_view suffix) noexcept;

// Unicode.
bool is_white_space(char32_t cp) noexcept;
std::string_view trim_white_space(std::string_view s) noexcept;
std::string_view trim_white_space_start(std::string_view s) noexcept;
std::string_view trim_white_space_end(std::string_view s) noexcept;
// Full lowercase mapping of one scalar (up to three scalars), written into out; returns count.
int lower_full(char32_t cp, char32_t out[3]) noexcept;
std::string unicode_lower(std::string_view s);
std::string unicode_upper(std::string_view s);
bool is_alphabetic(char32_t cp) noexcept;
// The Unicode Lowercase property: a-z in ASCII; beyond it lowercase letters and the characters
// marked Other_Lowercase (ª, º, modifier letters such as ʰ). Titlecase letters (ǅ) are not lowercase.
bool is_lowercase(char32_t cp) noexcept;
// The Unicode Uppercase property: A-Z in ASCII; beyond it uppercase letters and Other_Uppercase.
bool is_uppercase(char32_t cp) noexcept;
// General categories Nd, Nl and No (the Unicode Numeric types).
bool is_numeric(char32_t cp) noexcept;

}  // namespace tabryn::core
