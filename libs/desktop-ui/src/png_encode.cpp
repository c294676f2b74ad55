// PNG encoding of captured frames with libpng, into memory.
#include <png.h>

#include <csetjmp>

#include "tabryn/desktop_ui/control.h"

namespace tabryn::ui::control {

namespace {
// Output target for libpng: compressed bytes are appended to bytes, and on_error stores its
// message in error before jumping back.
struct Sink {
  std::string bytes;
  std::string error;
};
// libpng write callback; the sink is the io pointer that png_set_write_fn registered.
void write_bytes(png_structp png, png_bytep data, png_size_t n) {
  auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
  sink->bytes.append(reinterpret_cast<const char*>(data), n);
}
void flush_bytes(png_structp) {}
// Never returns. png_longjmp unwinds to the setjmp in encode_png, which frees the structs and
// returns sink.error. A null message gets a generic text.
void on_error(png_structp png, png_const_charp msg) {
  auto* sink = static_cast<Sink*>(png_get_error_ptr(png));
  sink->error = msg ? msg : "PNG encoding failed";
  png_longjmp(png, 1);
}
// Warnings are dropped without a report.
void on_warning(png_structp, png_const_charp) {}
}  // namespace

// Expects w by h tightly packed RGBA pixels, 4 bytes each, top row first; e.g. 10x2 reads 80
// bytes. Returns the complete PNG file bytes or an error message.
std::expected<std::string, std::string> encode_png(const uint8_t* rgba, uint32_t w, uint32_t h) {
  if (w == 0 || h == 0) return std::unexpected(std::string("Invalid image width or height"));
  Sink sink;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, on_error, on_warning);
  if (png == nullptr) return std::unexpected(std::string("PNG encoder could not start"));
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return std::unexpected(std::string("PNG encoder could not start"));
  }
  // Set only after both structs exist, so the error path can free them. Any libpng failure further
  // down lands here.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return std::unexpected(sink.error);
  }
  png_set_write_fn(png, &sink, write_bytes, flush_bytes);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Row y starts at y*w*4; the size_t cast keeps that offset from wrapping at 32 bits.
  for (uint32_t y = 0; y < h; ++y) png_write_row(png, const_cast<png_bytep>(rgba + size_t{y} * w * 4));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::move(sink.bytes);
}

}  // namespace tabryn::ui::control
