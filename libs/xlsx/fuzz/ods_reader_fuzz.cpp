// libFuzzer target: the ODS import. Input that starts like a ZIP archive is read as it is; any
// other input becomes content.xml (up to a 0x01 byte) and META-INF/manifest.xml (after it) of a
// package with the spreadsheet mimetype, so mutations reach the XML walk and the table handlers
// instead of breaking the archive's checksums.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tabryn/xlsx/ods_read.h"
#include "tabryn/xlsx/package.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string bytes;
  if (input.starts_with("PK")) {
    bytes = std::string(input);
  } else {
    const size_t cut = input.find('\x01');
    std::vector<std::pair<std::string, std::string>> parts = {
        {"mimetype", std::string(tabryn::ods::kMimeType)},
        {"content.xml", std::string(input.substr(0, cut))},
    };
    if (cut != std::string_view::npos) parts.emplace_back("META-INF/manifest.xml", std::string(input.substr(cut + 1)));
    auto zip = tabryn::package::write_zip(parts);
    if (!zip) return 0;
    bytes = std::move(*zip);
  }
  auto read = tabryn::ods::read(bytes);
  if (!read) (void)read.error().fmt();
  return 0;
}
