// libFuzzer target: the binary workbook import. Input that starts like a ZIP archive is read as it
// is; any other input replaces one part of a small valid package (its first byte chooses which:
// the workbook, shared-string or worksheet part, the content types or either relationships part),
// so the fuzzer works on the records and the metadata themselves rather than on the archive.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tabryn/xlsx/xlsb_read.h"
#include "xlsb_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto read = tabryn::xlsb::read(tabryn::test_xlsb::fuzz_package(input));
  if (!read) (void)read.error().fmt();
  return 0;
}
