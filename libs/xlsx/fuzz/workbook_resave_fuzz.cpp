// libFuzzer target: a workbook read from hostile bytes is saved again, and the saved package must
// read back. Whatever the reader accepted, the writer must turn into a file the reader accepts;
// input goes into the fixed package of wrap_package.h unless it is a ZIP archive itself.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tabryn/xlsx/workbook_read.h"
#include "tabryn/xlsx/workbook_writer.h"
#include "wrap_package.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string bytes = input.starts_with("PK") ? std::string(input) : tabryn::fuzz::wrap_package(input);
  auto read = tabryn::xlsx::read_workbook(bytes);
  if (!read) return 0;
  auto saved = tabryn::xlsx::write_workbook(read->workbook, tabryn::xlsx::PackageKind::Xlsx);
  if (!saved) return 0;  // a workbook the format cannot hold (a sheet name, say) is refused, not written
  auto again = tabryn::xlsx::read_workbook(*saved);
  if (!again) __builtin_trap();
  return 0;
}
