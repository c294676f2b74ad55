// UTF-8 validation with the exact fault position, used for element text, and lossy decoding for
// names, attribute values and CDATA.
#include "utf8_util.h"

#include <cstring>

namespace tabryn::xlsx_detail {

namespace {

inline bool cont(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the valid sequence starting at s[i], or a negative fault code: -1..-3 for an invalid
// sequence of that many bytes, -4 when the text ends inside the sequence.
inline int seq_len(const unsigned char* p, size_t left) {
  unsigned char c = p[0];
  if (c < 0x80) return 1;
  int need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    need = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return -1;
  }
  if (left < 2) return -4;
  if (p[1] < lo || p[1] > hi) return -1;
  for (int k = 2; k < need; ++k) {
    if (left <= size_t(k)) return -4;
    if (!cont(p[k])) return -k;
  }
  return need;
}

}  // namespace

std::optional<Utf8Fault> utf8_check(std::string_view s) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  size_t n = s.size(), i = 0;
  while (i < n) {
    // Fast path over ASCII, eight bytes at a time.
    while (i + 8 <= n) {
      uint64_t w;
      std::memcpy(&w, p + i, 8);
      if (w & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= n) break;
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    int l = seq_len(p + i, n - i);
    if (l == -4) return Utf8Fault{i, 0};
    if (l < 0) return Utf8Fault{i, -l};
    i += size_t(l);
  }
  return std::nullopt;
}

void utf8_append_lossy(std::string& out, std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  size_t n = s.size(), i = 0, start = 0;
  while (i < n) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    int l = seq_len(p + i, n - i);
    if (l > 0) {
      i += size_t(l);
      continue;
    }
    out.append(s.substr(start, i - start));
    out += "\xEF\xBF\xBD";
    i = l == -4 ? n : i + size_t(-l);
    start = i;
  }
  out.append(s.substr(start));
}

char32_t utf8_decode_at(std::string_view s, size_t& i) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + i;
  int l = seq_len(p, s.size() - i);
  if (l <= 0) {
    ++i;
    return 0xFFFD;
  }
  i += size_t(l);
  switch (l) {
    case 1:
      return p[0];
    case 2:
      return char32_t((p[0] & 0x1F) << 6 | (p[1] & 0x3F));
    case 3:
      return char32_t((p[0] & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F));
    default:
      return char32_t((p[0] & 0x07) << 18 | (p[1] & 0x3F) << 12 | (p[2] & 0x3F) << 6 | (p[3] & 0x3F));
  }
}

bool is_unicode_white_space(char32_t c) noexcept {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_unicode_white_space(std::string_view s) noexcept {
  size_t b = 0;
  while (b < s.size()) {
    size_t j = b;
    if (!is_unicode_white_space(utf8_decode_at(s, j))) break;
    b = j;
  }
  size_t e = s.size();
  while (e > b) {
    // Step back to the start of the last scalar.
    size_t k = e - 1;
    while (k > b && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80 && e - k < 4) --k;
    size_t j = k;
    char32_t c = utf8_decode_at(s, j);
    if (j != e || !is_unicode_white_space(c)) break;
    e = k;
  }
  return s.substr(b, e - b);
}

}  // namespace tabryn::xlsx_detail
