// PNG through libpng's simplified interface, JPEG through libjpeg(-turbo) with an error manager that
// returns instead of exiting. The JPEG paths keep C++ objects out of the frames a longjmp crosses.
#include "tabryn/core/picture.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <png.h>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace tabryn::picture {

namespace {

// Progressive JPEGs can carry thousands of tiny scans that each cost a pass over the picture.
constexpr int kMaxJpegScans = 1'000;
constexpr size_t kPngSignatureBytes = 8;
// The signature (8), the IHDR length (4), the chunk type (4), the width (4) and the height (4) are
// the bytes header_size needs.
constexpr size_t kPngHeaderBytes = 24;

// True when sig appears at offset at; a buffer too short to hold it does not match.
bool starts_with(std::span<const uint8_t> b, std::initializer_list<uint8_t> sig, size_t at = 0) {
  if (b.size() < at + sig.size()) return false;
  size_t i = at;
  for (uint8_t s : sig) {
    if (b[i++] != s) return false;
  }
  return true;
}

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint32_t be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

bool within_sides(uint32_t w, uint32_t h) { return w >= 1 && h >= 1 && w <= kMaxDecodeSide && h <= kMaxDecodeSide; }

// ---- JPEG ----

struct JpegError {
  // Must stay the first member: libjpeg holds only a pointer to it, which jpeg_fail and
  // jpeg_scan_guard cast back to the whole JpegError.
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's exit on a fatal error: it keeps the message and jumps back to the setjmp in
// jpeg_run.
void jpeg_fail(j_common_ptr c) {
  auto* e = reinterpret_cast<JpegError*>(c->err);
  (*c->err->format_message)(c, e->message);
  std::longjmp(e->jump, 1);
}

void jpeg_quiet(j_common_ptr) {}

// Progress callback during decoding; once the input scan number passes kMaxJpegScans, it aborts
// through the same jump.
void jpeg_scan_guard(j_common_ptr c) {
  auto* d = reinterpret_cast<j_decompress_ptr>(c);
  if (d->input_scan_number > kMaxJpegScans) {
    auto* e = reinterpret_cast<JpegError*>(c->err);
    std::snprintf(e->message, sizeof e->message, "too many scans");
    std::longjmp(e->jump, 1);
  }
}

struct JpegInfo {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t components = 0;
};

// Reads the header and, when `out` is given, decodes into it (exactly width × height × components
// bytes, allocated by the caller). Only plain C objects live here, so the longjmp skips no destructor.
bool jpeg_run(const uint8_t* data, size_t size, long memory, JpegInfo* info, uint8_t* out, char* why) {
  jpeg_decompress_struct cinfo;
  JpegError err;
  jpeg_progress_mgr progress;
  // Zeroed first, so the destroy call in the error branch sees defined contents whichever call
  // failed.
  std::memset(&cinfo, 0, sizeof cinfo);
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = jpeg_fail;
  err.pub.output_message = jpeg_quiet;
  err.message[0] = '\0';
  // setjmp returns nonzero after jpeg_fail or jpeg_scan_guard jumps; the message is then copied
  // into the caller's buffer of JMSG_LENGTH_MAX bytes.
  if (setjmp(err.jump)) {
    std::snprintf(why, JMSG_LENGTH_MAX, "%s", err.message);
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  // Caps the memory libjpeg's own manager may take.
  cinfo.mem->max_memory_to_use = memory;
  progress.progress_monitor = jpeg_scan_guard;
  cinfo.progress = &progress;
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  // Every colour space but grayscale is requested as RGB, so the decoded layout is Gray8 or Rgb8.
  if (cinfo.out_color_space != JCS_GRAYSCALE) cinfo.out_color_space = JCS_RGB;
  // Fills in the output size without decoding, so a call with no out buffer stops at the header.
  jpeg_calc_output_dimensions(&cinfo);
  info->width = cinfo.output_width;
  info->height = cinfo.output_height;
  info->components = static_cast<uint32_t>(cinfo.output_components);
  if (out) {
    jpeg_start_decompress(&cinfo);
    const size_t stride = size_t(cinfo.output_width) * size_t(cinfo.output_components);
    // Writes one scanline at a time straight into the caller's buffer, each row width × components
    // bytes after the previous one.
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW row = out + size_t(cinfo.output_scanline) * stride;
      jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
  }
  jpeg_destroy_decompress(&cinfo);
  return true;
}

std::expected<Decoded, std::string> decode_jpeg(std::span<const uint8_t> bytes, uint64_t budget) {
  JpegInfo info;
  char why[JMSG_LENGTH_MAX] = {};
  // The first pass reads only the header, so the sides and size are checked before any pixel
  // memory is allocated.
  if (!jpeg_run(bytes.data(), bytes.size(), static_cast<long>(budget), &info, nullptr, why)) {
    return std::unexpected(std::string(why));
  }
  if (!within_sides(info.width, info.height)) return std::unexpected("picture side above 8192 pixels");
  const uint64_t size = uint64_t(info.width) * info.height * info.components;
  if (size > budget) return std::unexpected("decoded picture above the memory budget");
  Decoded out{.width = info.width, .height = info.height, .layout = info.components == 1 ? Layout::Gray8 : Layout::Rgb8};
  out.pixels.resize(size);
  // The second pass decodes and leaves libjpeg only the budget the pixel buffer has not used. The
  // size ≤ budget check above keeps this subtraction from wrapping.
  if (!jpeg_run(bytes.data(), bytes.size(), static_cast<long>(budget - size), &info, out.pixels.data(), why)) {
    return std::unexpected(std::string(why));
  }
  return out;
}

// ---- PNG ----

Layout png_layout(png_uint_32 format) {
  const bool color = format & PNG_FORMAT_FLAG_COLOR;
  const bool alpha = format & PNG_FORMAT_FLAG_ALPHA;
  const bool wide = format & PNG_FORMAT_FLAG_LINEAR;
  if (wide) return color ? (alpha ? Layout::Rgba16 : Layout::Rgb16) : (alpha ? Layout::GrayAlpha16 : Layout::Gray16);
  return color ? (alpha ? Layout::Rgba8 : Layout::Rgb8) : (alpha ? Layout::GrayAlpha8 : Layout::Gray8);
}

// Opens the header; the caller frees the image unless it finishes reading.
bool png_begin(std::span<const uint8_t> bytes, png_image& img) {
  // libpng's simplified API expects the struct zeroed, with only version set, before a read
  // starts.
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  return png_image_begin_read_from_memory(&img, bytes.data(), bytes.size()) != 0;
}

std::expected<Decoded, std::string> decode_png(std::span<const uint8_t> bytes, uint64_t budget) {
  png_image img;
  if (!png_begin(bytes, img)) return std::unexpected(std::string(img.message));
  if (!within_sides(img.width, img.height)) {
    png_image_free(&img);
    return std::unexpected("picture side above 8192 pixels");
  }
  // Keep the file's channels and depth; a palette becomes its colours.
  img.format &= PNG_FORMAT_FLAG_COLOR | PNG_FORMAT_FLAG_ALPHA | PNG_FORMAT_FLAG_LINEAR;
  // PNG_IMAGE_PIXEL_SIZE gives the bytes per pixel of the masked format: 4 for 8-bit RGBA and 8
  // for 16-bit RGBA, so 1000 × 1000 RGBA16 needs 8,000,000 bytes.
  const uint64_t size = uint64_t(img.width) * img.height * PNG_IMAGE_PIXEL_SIZE(img.format);
  if (size > budget) {
    png_image_free(&img);
    return std::unexpected("decoded picture above the memory budget");
  }
  Decoded out{.width = img.width, .height = img.height, .layout = png_layout(img.format)};
  out.pixels.resize(size);
  // A null background and colormap with a row stride of 0 ask for tightly packed rows in the
  // masked format.
  if (!png_image_finish_read(&img, nullptr, out.pixels.data(), 0, nullptr)) {
    return std::unexpected(std::string(img.message));
  }
  return out;
}

}  // namespace

// Matches leading magic bytes only. WebP also needs "WEBP" at offset 8, after the RIFF size field,
// and TIFF is recognised in both byte orders.
std::optional<Format> sniff(std::span<const uint8_t> b) {
  if (starts_with(b, {0x89, 'P', 'N', 'G'})) return Format::Png;
  if (starts_with(b, {0xFF, 0xD8, 0xFF})) return Format::Jpeg;
  if (starts_with(b, {'G', 'I', 'F', '8'})) return Format::Gif;
  if (starts_with(b, {'B', 'M'})) return Format::Bmp;
  if (starts_with(b, {'R', 'I', 'F', 'F'}) && starts_with(b, {'W', 'E', 'B', 'P'}, 8)) return Format::WebP;
  if (starts_with(b, {'I', 'I', 0x2A, 0x00}) || starts_with(b, {'M', 'M', 0x00, 0x2A})) return Format::Tiff;
  return std::nullopt;
}

std::string_view mime_of(Format f) {
  switch (f) {
    case Format::Png:
      return "image/png";
    case Format::Jpeg:
      return "image/jpeg";
    case Format::Gif:
      return "image/gif";
    case Format::Bmp:
      return "image/bmp";
    case Format::WebP:
      return "image/webp";
    case Format::Tiff:
      return "image/tiff";
  }
  return "application/octet-stream";
}

// Reads width and height from the bytes without a library. PNG needs the full signature and IHDR
// as the first chunk, with the width at offset 16 and the height at offset 20.
std::optional<std::pair<uint32_t, uint32_t>> header_size(std::span<const uint8_t> b) {
  if (starts_with(b, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) {
    if (b.size() < kPngHeaderBytes || !starts_with(b, {'I', 'H', 'D', 'R'}, kPngSignatureBytes + 4)) {
      return std::nullopt;
    }
    return std::pair{be32(&b[16]), be32(&b[20])};
  }
  if (!starts_with(b, {0xFF, 0xD8})) return std::nullopt;
  // JPEG segments are walked from just after the two-byte start marker.
  size_t i = 2;
  while (i + 1 < b.size()) {
    if (b[i] != 0xFF) return std::nullopt;
    while (i < b.size() && b[i] == 0xFF) ++i;  // fill bytes
    if (i >= b.size()) return std::nullopt;
    const uint8_t m = b[i++];
    if ((m >= 0xD0 && m <= 0xD7) || m == 0x01) continue;  // markers without a length
    if (m == 0xD9 || m == 0xDA || i + 2 > b.size()) return std::nullopt;  // end or scan before a frame
    // The length counts its own two bytes, so i += len lands on the next marker.
    const uint32_t len = be16(&b[i]);
    if (len < 2) return std::nullopt;
    // Start-of-frame markers are 0xC0 to 0xCF, except 0xC4, 0xC8 and 0xCC.
    const bool frame = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
    if (frame) {
      if (len < 7 || i + 7 > b.size()) return std::nullopt;
      // After the length come one precision byte, the height at i + 3 and the width at i + 5; the
      // pair is returned width first.
      return std::pair{be16(&b[i + 5]), be16(&b[i + 3])};
    }
    i += len;
  }
  return std::nullopt;
}

// Dimensions as libpng or libjpeg read them from the header alone; the PNG image is freed here
// because its read never finishes.
std::expected<std::pair<uint32_t, uint32_t>, std::string> library_header_size(std::span<const uint8_t> bytes,
                                                                              Format format) {
  if (format == Format::Png) {
    png_image img;
    if (!png_begin(bytes, img)) return std::unexpected(std::string(img.message));
    const std::pair size{img.width, img.height};
    png_image_free(&img);
    return size;
  }
  if (format == Format::Jpeg) {
    JpegInfo info;
    char why[JMSG_LENGTH_MAX] = {};
    // The header alone: a small allowance is plenty.
    if (!jpeg_run(bytes.data(), bytes.size(), static_cast<long>(kDecodeBudget), &info, nullptr, why)) {
      return std::unexpected(std::string(why));
    }
    return std::pair{info.width, info.height};
  }
  return std::unexpected("not a PNG or JPEG picture");
}

std::expected<Decoded, std::string> decode(std::span<const uint8_t> bytes, std::optional<Format> format,
                                           uint64_t budget) {
  // Without a given format, the bytes are sniffed. Anything but PNG or JPEG, including GIF, BMP,
  // WebP and TIFF, is unsupported.
  if (!format) format = sniff(bytes);
  if (format == Format::Png) return decode_png(bytes, budget);
  if (format == Format::Jpeg) return decode_jpeg(bytes, budget);
  return std::unexpected("unsupported picture format");
}

std::expected<std::vector<uint8_t>, std::string> encode_png_rgba(uint32_t width, uint32_t height,
                                                                 std::span<const uint8_t> rgba) {
  // Width × height × 4 is computed in 64 bits, so large sides cannot wrap the check.
  if (rgba.size() != uint64_t(width) * height * 4) return std::unexpected("pixel buffer does not match the size");
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = width;
  img.height = height;
  img.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // The first call, with a null buffer, only reports the encoded size. The second writes into a
  // buffer of that size, and out is then trimmed to the size written.
  if (!png_image_write_to_memory(&img, nullptr, &size, 0, rgba.data(), 0, nullptr)) {
    return std::unexpected(std::string(img.message));
  }
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(&img, out.data(), &size, 0, rgba.data(), 0, nullptr)) {
    return std::unexpected(std::string(img.message));
  }
  out.resize(size);
  return out;
}

}  // namespace tabryn::picture
