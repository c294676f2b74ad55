// libFuzzer target: the legacy workbook import. Input that starts like a compound file is read as
// it is; any other input becomes the Workbook stream of a compound file, so the fuzzer works on
// the records themselves.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cfb_writer.h"
#include "tabryn/xlsx/xls_read.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string bytes = input.starts_with("\xD0\xCF\x11\xE0")
                                ? std::string(input)
                                : tabryn::test_cfb::build({{u"Workbook", std::string(input)}});
  auto read = tabryn::xls::read_globals(bytes);
  if (!read) (void)read.error().fmt();
  return 0;
}
