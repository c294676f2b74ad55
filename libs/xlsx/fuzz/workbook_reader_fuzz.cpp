// libFuzzer target: reading a whole workbook package. Input that starts like a ZIP archive is read
// as it is; any other input goes into the fixed package of wrap_package.h.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tabryn/xlsx/workbook_read.h"
#include "wrap_package.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string bytes = input.starts_with("PK") ? std::string(input) : tabryn::fuzz::wrap_package(input);
  auto read = tabryn::xlsx::read_workbook(bytes);
  if (!read) (void)read.error().fmt();
  return 0;
}
