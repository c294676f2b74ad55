// UTF-8 measures, ASCII folding and the few Unicode tables the system needs (from ICU).
#include "tabryn/core/text.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <vector>

namespace tabryn::core {

// Decodes the scalar starting at byte i and moves i past it; i must be below s.size(), since s[i]
// is read unchecked. Any malformed input (bad lead byte, truncated or broken sequence, overlong
// form, surrogate, value above U+10FFFF) yields U+FFFD and advances exactly one byte, so callers
// pick up again at the next byte. Example: C3 A9 gives cp 0x03, then (0x03 << 6) | 0x29 = 0xE9,
// and i grows by 2.
char32_t utf8_next(std::string_view s, size_t& i) noexcept {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) {
    ++i;
    return c;
  }
  int len = 0;
  char32_t cp = 0;
  if ((c & 0xE0) == 0xC0) {
    len = 2;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3;
    cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4;
    cp = c & 0x07;
  } else {
    ++i;
    return 0xFFFD;
  }
  // A lead byte whose sequence would run past the end counts as one bad byte.
  if (i + len > s.size()) {
    ++i;
    return 0xFFFD;
  }
  for (int k = 1; k < len; ++k) {
    unsigned char cc = b(i + k);
    // Every byte after the lead must have the 10xxxxxx form.
    if ((cc & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (cc & 0x3F);
  }
  // Reject overlong forms, surrogates and values past U+10FFFF.
  if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
      (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += len;
  return cp;
}

// Out-of-range values and surrogates are written as U+FFFD, so the output is always well-formed
// UTF-8. Example: U+20AC takes the three-byte branch and gives E2 82 AC.
void utf8_append(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out.push_back(char(cp));
  } else if (cp < 0x800) {
    out.push_back(char(0xC0 | (cp >> 6)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(char(0xE0 | (cp >> 12)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (cp >> 18)));
    out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  }
}

// Each malformed byte counts as one scalar, matching how utf8_next steps over it; ASCII bytes skip
// the decoder.
size_t utf8_scalar_count(std::string_view s) noexcept {
  size_t n = 0;
  for (size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
    } else {
      utf8_next(s, i);
    }
    ++n;
  }
  return n;
}

// Scalars at or above U+10000 need a surrogate pair, so they count 2; malformed bytes count 1, as
// the U+FFFD they decode to.
size_t utf16_length(std::string_view s) noexcept {
  size_t n = 0;
  for (size_t i = 0; i < s.size();) n += utf8_next(s, i) >= 0x10000 ? 2 : 1;
  return n;
}

// A genuine U+FFFD is encoded in three bytes, so only a U+FFFD that advanced one byte marks an
// error. An empty string is valid.
bool utf8_valid(std::string_view s) noexcept {
  for (size_t i = 0; i < s.size();) {
    size_t before = i;
    char32_t cp = utf8_next(s, i);
    if (cp == 0xFFFD && i - before == 1) return false;
  }
  return true;
}

// Byte offset where scalar number n begins; once n passes the last scalar it returns s.size().
size_t utf8_offset_of_scalar(std::string_view s, size_t n) noexcept {
  size_t i = 0;
  for (size_t k = 0; k < n && i < s.size(); ++k) utf8_next(s, i);
  return i;
}

namespace {
// Only A–Z and a–z change; the bytes of multibyte UTF-8 sequences pass through untouched.
inline char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }
inline char upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }
}  // namespace

// Case-insensitive for ASCII letters only; non-ASCII bytes must match exactly.
bool ascii_iequals(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
  return true;
}

std::string ascii_lower(std::string_view s) {
  std::string r(s);
  for (auto& c : r) c = lower_ascii(c);
  return r;
}

std::string ascii_upper(std::string_view s) {
  std::string r(s);
  for (auto& c : r) c = upper_ascii(c);
  return r;
}

// The size check comes first so substr is never asked for more than s holds.
bool ascii_istarts_with(std::string_view s, std::string_view prefix) noexcept {
  return s.size() >= prefix.size() && ascii_iequals(s.substr(0, prefix.size()), prefix);
}

// Checked first because s.size() - suffix.size() would wrap around for a longer suffix.
bool ascii_iends_with(std::string_view s, std::string_view suffix) noexcept {
  return s.size() >= suffix.size() && ascii_iequals(s.substr(s.size() - suffix.size()), suffix);
}

// Below U+0080 the set is space plus tab through carriage return (0x09–0x0D); higher code points
// use ICU's White_Space property.
bool is_white_space(char32_t cp) noexcept {
  if (cp < 0x80) return cp == ' ' || (cp >= 0x09 && cp <= 0x0D);
  return u_isUWhiteSpace(UChar32(cp));
}

std::string_view trim_white_space_start(std::string_view s) noexcept {
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {  // the common case, without decoding
      if (!is_white_space(b)) break;
      ++i;
      continue;
    }
    size_t j = i;
    // A malformed byte decodes to U+FFFD, which is not white space, so trimming stops there.
    if (!is_white_space(utf8_next(s, j))) break;
    i = j;
  }
  return s.substr(i);
}

std::string_view trim_white_space_end(std::string_view s) noexcept {
  size_t end = s.size();
  while (end > 0) {
    const unsigned char b = static_cast<unsigned char>(s[end - 1]);
    if (b < 0x80) {  // an ASCII byte is a whole character
      if (!is_white_space(b)) break;
      --end;
      continue;
    }
    // Walks back over at most three continuation bytes to find the lead byte of the last
    // character.
    size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && end - start < 4) --start;
    size_t j = start;
    char32_t cp = utf8_next(s, j);
    // The decode must end exactly at end; a stray or broken sequence stops the trim. Example:
    // U+3000 (E3 80 80) at the end backs up to E3, decodes to 0x3000 with j == end, and is
    // removed.
    if (j != end || !is_white_space(cp)) break;
    end = start;
  }
  return s.substr(0, end);
}

std::string_view trim_white_space(std::string_view s) noexcept {
  return trim_white_space_end(trim_white_space_start(s));
}

// Writes the full lowercase mapping of cp into out and returns how many code points (1 to 3) it
// wrote, using ICU's root-locale string lowering. Below U+00C0 only ASCII letters change. A
// surrogate or out-of-range cp, or an ICU failure, is returned unchanged. Example: U+0130 lowers
// to U+0069 U+0307, so the result is 2.
int lower_full(char32_t cp, char32_t out[3]) noexcept {
  if (cp < 0xC0) {
    out[0] = (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
    return 1;
  }
  UChar src[2];
  int32_t srclen = 0;
  UBool err = false;
  U16_APPEND(src, srclen, 2, UChar32(cp), err);
  if (err) {
    out[0] = cp;
    return 1;
  }
  UChar dst[8];
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = u_strToLower(dst, 8, src, srclen, "", &status);
  if (U_FAILURE(status) || n <= 0) {
    out[0] = cp;
    return 1;
  }
  int count = 0;
  // Code points past the third are dropped.
  for (int32_t i = 0; i < n && count < 3;) {
    UChar32 c;
    U16_NEXT(dst, i, n, c);
    out[count++] = char32_t(c);
  }
  return count;
}

namespace {
// Converts through UTF-16 for ICU's full case mappings (root locale).
template <class Fn>
std::string map_case(std::string_view s, Fn fn) {
  // Malformed input bytes become U+FFFD on the way in. The reserve uses the byte count, which is
  // never less than the UTF-16 length.
  std::vector<UChar> src;
  src.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    char32_t cp = utf8_next(s, i);
    UBool err = false;
    UChar buf[2];
    int32_t n = 0;
    U16_APPEND(buf, n, 2, UChar32(cp), err);
    (void)err;
    src.insert(src.end(), buf, buf + n);
  }
  // Case mappings can lengthen text, so the first buffer allows three units per input unit; if ICU
  // still reports overflow, n holds the needed length and the call is repeated once with that
  // size.
  std::vector<UChar> dst(src.size() * 3 + 4);
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = fn(dst.data(), int32_t(dst.size()), src.data(), int32_t(src.size()), "", &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    dst.resize(size_t(n) + 1);
    status = U_ZERO_ERROR;
    n = fn(dst.data(), int32_t(dst.size()), src.data(), int32_t(src.size()), "", &status);
  }
  // On failure the input comes back unchanged.
  if (U_FAILURE(status)) return std::string(s);
  std::string out;
  out.reserve(size_t(n));
  for (int32_t i = 0; i < n;) {
    UChar32 c;
    U16_NEXT(dst.data(), i, n, c);
    utf8_append(out, char32_t(c));
  }
  return out;
}

bool all_ascii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}
}  // namespace

std::string unicode_lower(std::string_view s) {
  // ASCII-only text takes the byte-wise path and skips the UTF-16 round trip.
  if (all_ascii(s)) return ascii_lower(s);
  return map_case(s, u_strToLower);
}

std::string unicode_upper(std::string_view s) {
  if (all_ascii(s)) return ascii_upper(s);
  return map_case(s, u_strToUpper);
}

bool is_alphabetic(char32_t cp) noexcept {
  if (cp < 0x80) return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
  return u_hasBinaryProperty(UChar32(cp), UCHAR_ALPHABETIC);
}

bool is_lowercase(char32_t cp) noexcept {
  if (cp < 0x80) return cp >= 'a' && cp <= 'z';
  return u_hasBinaryProperty(UChar32(cp), UCHAR_LOWERCASE);
}

bool is_uppercase(char32_t cp) noexcept {
  if (cp < 0x80) return cp >= 'A' && cp <= 'Z';
  return u_hasBinaryProperty(UChar32(cp), UCHAR_UPPERCASE);
}

// Above ASCII, decimal digits, letter numbers and other numbers all count, by ICU general
// category.
bool is_numeric(char32_t cp) noexcept {
  if (cp < 0x80) return cp >= '0' && cp <= '9';
  int8_t t = u_charType(UChar32(cp));
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

}  // namespace tabryn::core
