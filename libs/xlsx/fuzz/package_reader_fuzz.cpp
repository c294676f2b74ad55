// libFuzzer target: opening a package and reading its content types, parts, relationships and XML
// parts within small limits.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tabryn/xlsx/package.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tabryn;
  auto pkg = package::open_zip(std::string(reinterpret_cast<const char*>(data), size));
  if (!pkg) {
    (void)pkg.error().fmt();
    return 0;
  }
  (void)package::read_content_types(*pkg);
  std::vector<std::string> names;
  for (const auto& [name, index] : pkg->part_index) names.push_back(name);
  size_t n = 0;
  for (const auto& name : names) {
    if (++n > 64) break;
    (void)package::read_part(*pkg, name, 1 << 20);
    (void)package::read_rels(*pkg, name);
    if (name.ends_with(".xml") || name.ends_with(".rels")) (void)package::read_xml_part(*pkg, name);
  }
  (void)package::read_rels(*pkg, "");
  return 0;
}
