// Fuzz target: a picture placed in a cell comes from a file. The bytes go through the header reader
// and, when it accepts them, through decoding, resampling and placing on a page, into a cell box
// whose size the first byte picks.
#include <cstddef>
#include <cstdint>
#include <span>

#include "print/paint_cells.h"

using namespace tabryn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  (void)print::image_size(bytes);
  if (size == 0) return 0;
  PdfPage page(612, 792);
  const float side = 4.0f + float(data[0] % 64) * 3.0f;
  print::draw_cell_picture(page, print::CellBox{10, 10, side, side * 0.75f}, 0.75f, bytes.subspan(1));
  return 0;
}
