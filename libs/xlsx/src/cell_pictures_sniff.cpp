// The image check of pictures in cells. The kind and the size come from the file's header alone, so
// a hostile file costs a few comparisons and is never handed to a decoder here.
#include "tabryn/xlsx/cell_pictures.h"

namespace tabryn::cell_pictures {

namespace {

constexpr uint8_t kPngHead[16] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A,
                                  0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52};

uint32_t be32(std::span<const uint8_t> b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | uint32_t(b[at + 3]);
}
uint32_t be16(std::span<const uint8_t> b, size_t at) { return uint32_t(b[at]) << 8 | uint32_t(b[at + 1]); }

bool is_frame_marker(uint8_t m) {
  switch (m) {
    case 0xC0: case 0xC1: case 0xC2: case 0xC3: case 0xC5: case 0xC6: case 0xC7:
    case 0xC9: case 0xCA: case 0xCB: case 0xCD: case 0xCE: case 0xCF: return true;
    default: return false;
  }
}

// (width, height) of the first JPEG frame header, walking segment by segment.
std::optional<std::pair<uint32_t, uint32_t>> jpeg_size(std::span<const uint8_t> b) {
  const size_t n = b.size();
  size_t pos = 2;
  for (;;) {
    if (pos >= n || b[pos] != 0xFF) return std::nullopt;
    while (pos < n && b[pos] == 0xFF) ++pos;
    if (pos >= n) return std::nullopt;
    const size_t m = pos;
    const uint8_t marker = b[m];
    pos = m + 1;
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    if (n - pos < 2) return std::nullopt;
    const size_t len = be16(b, pos);
    if (len < 2 || len > n - pos) return std::nullopt;
    if (is_frame_marker(marker) && len >= 8) return std::pair{be16(b, m + 6), be16(b, m + 4)};
    pos += len;
    if (pos >= n) return std::nullopt;
  }
}

bool within_limits(uint64_t w, uint64_t h) {
  return w >= 1 && h >= 1 && w <= kMaxImageSide && h <= kMaxImageSide && w * h <= kMaxImagePixels;
}

}  // namespace

std::optional<ImageKind> sniff_image(std::span<const uint8_t> bytes) {
  if (bytes.size() > 32 && std::equal(std::begin(kPngHead), std::end(kPngHead), bytes.begin())) {
    if (!within_limits(be32(bytes, 16), be32(bytes, 20))) return std::nullopt;
    return ImageKind{"image/png", "png"};
  }
  if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8) {
    const auto size = jpeg_size(bytes);
    if (!size || !within_limits(size->first, size->second)) return std::nullopt;
    return ImageKind{"image/jpeg", "jpeg"};
  }
  return std::nullopt;
}

}  // namespace tabryn::cell_pictures
