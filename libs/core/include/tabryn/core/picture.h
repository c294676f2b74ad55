// Picture files as bytes: recognising the format from the leading bytes, reading the pixel size from
// the header, and decoding PNG and JPEG into pixels inside a fixed memory budget. Every problem is a
// value; nothing here aborts or allocates past the limits it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace tabryn::picture {

enum class Format : uint8_t { Png, Jpeg, Gif, Bmp, WebP, Tiff };

// Memory a full decode may use, pixels included.
inline constexpr uint64_t kDecodeBudget = 67'108'864;
// Pixels a decoded picture may have on either side.
inline constexpr uint32_t kMaxDecodeSide = 8'192;

// How the decoded pixels are laid out: channels of 8 bits, or of 16 bits in native byte order.
enum class Layout : uint8_t { Gray8, GrayAlpha8, Rgb8, Rgba8, Gray16, GrayAlpha16, Rgb16, Rgba16 };

struct Decoded {
  uint32_t width = 0;
  uint32_t height = 0;
  Layout layout = Layout::Rgba8;
  std::vector<uint8_t> pixels;  // rows top to bottom, no padding
};

// The format whose signature the bytes start with.
std::optional<Format> sniff(std::span<const uint8_t> bytes);
// "image/png", "image/jpeg", ... for a format.
std::string_view mime_of(Format f);

// Width and height from a PNG IHDR or a JPEG frame header, parsed by hand without the libraries
// (cheap enough for every floating picture); nothing for other data or a damaged header.
std::optional<std::pair<uint32_t, uint32_t>> header_size(std::span<const uint8_t> bytes);

// The size as the PNG or JPEG library reads it from the header alone; the library's reason on failure.
std::expected<std::pair<uint32_t, uint32_t>, std::string> library_header_size(std::span<const uint8_t> bytes,
                                                                              Format format);

// Decodes PNG or JPEG (the format sniffed when none is given). The decoded size is checked against
// the budget and each side against kMaxDecodeSide before any pixel buffer is allocated.
std::expected<Decoded, std::string> decode(std::span<const uint8_t> bytes, std::optional<Format> format = std::nullopt,
                                           uint64_t budget = kDecodeBudget);

// An 8-bit RGBA picture as a PNG file (for tests, exports and the clipboard).
std::expected<std::vector<uint8_t>, std::string> encode_png_rgba(uint32_t width, uint32_t height,
                                                                 std::span<const uint8_t> rgba);

}  // namespace tabryn::picture
