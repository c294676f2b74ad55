// Text layout over arbitrary bytes: any text a cell or a file can hold, split into two sections at
// the first byte's position, wrapped to a width taken from the second byte.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tabryn/desktop_ui/galley.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tabryn::ui::tk;
  if (size < 2) return 0;
  const size_t cut = 2 + (size > 2 ? data[0] % (size - 1) : 0);
  const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
  LayoutJob job;
  job.sections.push_back({text.substr(0, cut - 2), "ui", 13, Color::rgb(0, 0, 0)});
  job.sections.push_back({text.substr(cut - 2 < text.size() ? cut - 2 : text.size()), "mono", 9, Color::rgb(0, 0, 0)});
  job.wrap_width = static_cast<float>(data[1]);
  job.align = static_cast<Align>(data[0] % 4);
  Galley g = layout(job, approximate_text_width);
  Painter p;
  paint_galley(p, {0, 0}, g, job);
  return 0;
}
