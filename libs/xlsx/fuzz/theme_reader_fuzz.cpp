// libFuzzer target: the theme part reader, and the round trip of the colours it reads through the
// theme writer (names and fonts may hold characters that XML cannot carry, which the writer drops).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tabryn/xlsx/theme_part.h"
#include "tabryn/xlsx/xml_tree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tabryn;
  auto root = xml::parse_document(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!root) return 0;
  const Theme read = theme::read(*root);
  auto again = xml::parse_document(theme::write(read));
  if (!again) __builtin_trap();
  if (theme::read(*again).colors != read.colors) __builtin_trap();
  return 0;
}
