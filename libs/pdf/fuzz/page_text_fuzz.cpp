// libFuzzer target: cell and document texts (invalid UTF-8 included) and raw numbers through the
// writer: measuring, page text, literal and information strings, shapes from the bytes read as
// floats, and the finished file's cross-reference table.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "tabryn/pdf/writer.h"

namespace {

// Reads the k-th group of four input bytes as a raw float, which may be NaN, infinite or
// subnormal; memcpy avoids alignment traps. It returns 0 when the input is short: with 10 bytes, k
// = 2 needs 12 and gets 0.
float float_at(const uint8_t* data, size_t size, size_t k) {
  float v = 0;
  if (size >= 4 * (k + 1)) std::memcpy(&v, data + 4 * k, 4);
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tabryn;
  // At least a font byte and one text byte.
  if (size < 2) return 0;
  const PdfFont font = pdf::font_from_number(data[0] % pdf::kFontCount);
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const float width = pdf::text_width(font, 10, text);
  // Written as !(width >= 0) so that a NaN width also traps.
  if (!(width >= 0)) __builtin_trap();
  const std::string literal = pdf::literal_string(text);
  // The literal must stay parenthesised, and no byte may pass 126, since higher bytes are escaped
  // as octal.
  if (literal.front() != '(' || literal.back() != ')') __builtin_trap();
  for (char c : literal)
    if (static_cast<unsigned char>(c) > 126) __builtin_trap();
  (void)pdf::text_string(text);

  PdfWriter w;
  w.title = std::string(text);
  PdfPage& page = w.add_page(float_at(data, size, 0), float_at(data, size, 1));
  page.text(float_at(data, size, 2), float_at(data, size, 3), float_at(data, size, 4), font, {}, text,
            float_at(data, size, 5));
  std::vector<PdfPoint> points;
  std::vector<float> dash;
  // k + 1 < size / 4 keeps both floats of a point inside the data; k < 64 in steps of 2 caps the
  // path at 32 points.
  for (size_t k = 0; k + 1 < size / 4 && k < 64; k += 2) {
    points.push_back({float_at(data, size, k), float_at(data, size, k + 1)});
    dash.push_back(float_at(data, size, k));
  }
  page.polyline(points, float_at(data, size, 6), {}, dash);
  page.polygon(points, PdfColor{}, PdfStroke{{}, float_at(data, size, 7)});
  page.circle(float_at(data, size, 1), float_at(data, size, 2), float_at(data, size, 3), PdfColor{}, std::nullopt);
  // With a width of size / 8 and 2 rows, the RGBA data needs at most `size` bytes; under 8 bytes
  // the width is 0 and the image is dropped.
  page.image(0, 0, 10, 10, std::span(data, size), static_cast<uint32_t>(size / 8), 2);
  const std::string file = std::move(w).finish();
  // Whatever the input, finish must frame the file with the header and the end-of-file marker.
  if (!file.starts_with("%PDF-1.7\n") || !file.ends_with("%%EOF\n")) __builtin_trap();
  return 0;
}
