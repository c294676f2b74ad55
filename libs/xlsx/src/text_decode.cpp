// UTF-16 and windows-1252 to UTF-8.
#include "tabryn/xlsx/text_decode.h"

#include "utf8_util.h"

namespace tabryn::text {

namespace {

// Converts UTF-16 units, from a span or from raw bytes in either byte order, and windows-1252
// bytes into UTF-8 strings. decode_units does the surrogate handling for both UTF-16 entry points,
// which only supply a function returning unit i.
template <class Next>
std::string decode_units(size_t count, Next next) {
  std::string out;
  out.reserve(count + count / 2);
  size_t i = 0;
  while (i < count) {
    uint32_t u = next(i++);
    // A high surrogate followed by a low one forms one code point, e.g. D83D DE00 gives U+1F600.
    // An unpaired surrogate becomes U+FFFD, and a unit that failed to pair is decoded again on its
    // own.
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i < count) {
        uint32_t lo = next(i);
        if (lo >= 0xDC00 && lo <= 0xDFFF) {
          ++i;
          xlsx_detail::utf8_append(out, char32_t(0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00)));
          continue;
        }
      }
      xlsx_detail::utf8_append(out, 0xFFFD);
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      xlsx_detail::utf8_append(out, 0xFFFD);
    } else if (u < 0x80) {
      out += char(u);
    } else {
      xlsx_detail::utf8_append(out, char32_t(u));
    }
  }
  return out;
}

}  // namespace

std::string decode_utf16(std::span<const uint16_t> units, bool big_endian) {
  return decode_units(units.size(), [&](size_t i) -> uint32_t {
    uint16_t u = units[i];
    return big_endian ? uint16_t((u >> 8) | (u << 8)) : u;
  });
}

std::string decode_utf16_bytes(std::string_view bytes, bool big_endian) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  // An odd trailing byte is dropped by the halving of the count.
  return decode_units(bytes.size() / 2, [&](size_t i) -> uint32_t {
    return big_endian ? (uint32_t(p[2 * i]) << 8 | p[2 * i + 1]) : (uint32_t(p[2 * i + 1]) << 8 | p[2 * i]);
  });
}

std::string decode_windows_1252(std::string_view bytes) {
  static constexpr char16_t kHigh[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out += ch;
    } else if (b < 0xA0) {
      xlsx_detail::utf8_append(out, kHigh[b - 0x80]);
    } else {
      xlsx_detail::utf8_append(out, b);
    }
  }
  return out;
}

}  // namespace tabryn::text
