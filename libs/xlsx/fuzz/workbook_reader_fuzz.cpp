// libFuzzer target: reading a whole workbook package, every sheet and part the reader visits.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tabryn/xlsx/workbook_read.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto read = tabryn::xlsx::read_workbook(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!read) (void)read.error().fmt();
  return 0;
}
