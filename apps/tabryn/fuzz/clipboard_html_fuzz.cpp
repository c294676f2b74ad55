// HTML that another program put on the clipboard, turned into the "HTML Format" layout.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "x11_clipboard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto r = tabryn::app::html_format_from_clipboard(std::string_view(reinterpret_cast<const char*>(data), size));
  if (r && !r->starts_with("Version:")) __builtin_trap();
  return 0;
}
