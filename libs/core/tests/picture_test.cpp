// Picture sniffing, header sizes and budgeted decoding.
#include <gtest/gtest.h>

#include "tabryn/core/picture.h"

namespace tabryn::picture {
namespace {

// Encodes a uniform grey RGBA picture (every byte 0x80). If encoding fails, it records a failure
// and returns no bytes, so the caller's checks fail instead of crashing.
std::vector<uint8_t> png(uint32_t w, uint32_t h) {
  std::vector<uint8_t> rgba(size_t(w) * h * 4, 0x80);
  auto out = encode_png_rgba(w, h, rgba);
  EXPECT_TRUE(out) << out.error();
  return out ? *out : std::vector<uint8_t>{};
}

std::vector<uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Unknown bytes and empty input both give no format.
TEST(Picture, SniffsSignatures) {
  struct Case {
    std::vector<uint8_t> data;
    std::optional<Format> format;
  } cases[] = {
      {png(2, 2), Format::Png},
      {{0xFF, 0xD8, 0xFF, 0xE0}, Format::Jpeg},
      {bytes("GIF89a.."), Format::Gif},
      {bytes("BM......"), Format::Bmp},
      {bytes(std::string_view("RIFF\x10\0\0\0WEBPVP8 ", 16)), Format::WebP},
      {bytes(std::string_view("II*\0", 4)), Format::Tiff},
      {bytes("hello"), std::nullopt},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(sniff(c.data), c.format);
}

// header_size reads dimensions without decoding pixels, and library_header_size is checked to
// agree on the same PNG.
TEST(Picture, HeaderSizesWithoutDecoding) {
  const auto p = png(1280, 2);
  EXPECT_EQ(header_size(p), (std::pair<uint32_t, uint32_t>{1280, 2}));
  EXPECT_EQ(library_header_size(p, Format::Png).value(), (std::pair<uint32_t, uint32_t>{1280, 2}));
  // SOI, an APP0 segment, then a baseline frame of 720 × 1280.
  const std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x00, 0x00, 0xFF, 0xC0,
                                     0x00, 0x0B, 0x08, 0x02, 0xD0, 0x05, 0x00, 0x01, 0x01, 0x11, 0x00};
  EXPECT_EQ(header_size(jpeg), (std::pair<uint32_t, uint32_t>{1280, 720}));
  // Streams cut short or lacking the needed header yield nothing rather than a partial size.
  EXPECT_FALSE(header_size(std::vector<uint8_t>(p.begin(), p.begin() + 20)));
  EXPECT_FALSE(header_size(std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02}));
  EXPECT_FALSE(library_header_size(std::vector<uint8_t>{0xFF, 0xD8, 0xFF}, Format::Jpeg));
}

// Decoding is refused over a pixel-byte budget, over a size limit, or on incomplete data.
TEST(Picture, DecodesInsideTheBudgetOnly) {
  const auto p = png(40, 30);
  auto d = decode(p);
  ASSERT_TRUE(d) << d.error();
  EXPECT_EQ(d->width, 40u);
  EXPECT_EQ(d->layout, Layout::Rgba8);
  EXPECT_EQ(d->pixels.size(), 40u * 30 * 4);
  EXPECT_EQ(d->pixels[0], 0x80);
  // 40 × 30 × 4 = 4800 bytes are needed, so a budget of 4799 must fail.
  EXPECT_FALSE(decode(p, Format::Png, 40 * 30 * 4 - 1));
  // Only 8193 × 4 = 32,772 pixel bytes, yet refused, so a width limit applies apart from the byte
  // budget.
  EXPECT_FALSE(decode(png(8193, 1)));
  auto damaged = p;
  // Half a valid PNG must fail rather than return a partly filled picture.
  damaged.resize(damaged.size() / 2);
  EXPECT_FALSE(decode(damaged));
  EXPECT_FALSE(decode(bytes("GIF89a")));
  EXPECT_FALSE(decode(std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xD9}));
}

}  // namespace
}  // namespace tabryn::picture
