// libFuzzer target: content sniffing never fails and always answers one of the eight kinds.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tabryn/xlsx/content_sniff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto kind = tabryn::xlsx::sniff_content(std::string_view(reinterpret_cast<const char*>(data), size));
  if (static_cast<uint8_t>(kind) > static_cast<uint8_t>(tabryn::ContentKind::Unknown)) __builtin_trap();
  return 0;
}
