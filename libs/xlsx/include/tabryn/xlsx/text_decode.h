// Decoding of UTF-16 and windows-1252 input into UTF-8 text, shared by the XML input decoding and
// the delimited-text reader.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tabryn::text {

// Code units as stored, byte-swapped first when `big_endian`. A high surrogate followed by a low one
// gives one character; any other surrogate gives U+FFFD, and the unit after an unpaired high
// surrogate is decoded on its own.
std::string decode_utf16(std::span<const uint16_t> units, bool big_endian);

// The same over raw bytes (two per unit, in the byte order given); a final odd byte is ignored.
std::string decode_utf16_bytes(std::string_view bytes, bool big_endian);

// Bytes below 0x80 and from 0xA0 up are the characters of that number; 0x80 to 0x9F follow the
// windows-1252 table, its five undefined bytes giving the C1 control of the same number.
std::string decode_windows_1252(std::string_view bytes);

}  // namespace tabryn::text
