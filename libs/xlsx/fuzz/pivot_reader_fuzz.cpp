// libFuzzer target: the pivot table and pivot cache readers. Input that starts like a ZIP archive is
// read as a whole package; any other input becomes the table and cache parts of
// wrap_pivot_package.h. Whatever was read is saved again, so the pivot writers meet what the
// readers let through. Seeds: tests/data/fuzz/pivot.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tabryn/xlsx/workbook_read.h"
#include "tabryn/xlsx/workbook_writer.h"
#include "wrap_pivot_package.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string bytes = input.starts_with("PK") ? std::string(input) : tabryn::fuzz::wrap_pivot_package(input);
  auto read = tabryn::xlsx::read_workbook(bytes);
  if (!read) {
    (void)read.error().fmt();
    return 0;
  }
  auto saved = tabryn::xlsx::write_workbook(read->workbook, tabryn::xlsx::PackageKind::Xlsx);
  if (saved) (void)tabryn::xlsx::read_workbook(*saved);
  return 0;
}
