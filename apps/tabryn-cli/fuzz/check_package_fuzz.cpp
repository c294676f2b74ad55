// libFuzzer target over the check's own package readers: the structural package check, the
// relationship kinds and the XML start-tag reader, all fed the same hostile bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "check/package_check.h"
#include "check/package_read.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)tabryn::check::check_package(bytes);
  (void)tabryn::check::relationship_kinds(bytes);
  (void)tabryn::check::xml_start_tags(bytes);
  return 0;
}
