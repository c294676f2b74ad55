// How the binary workbook fuzzer and its regression test turn an input into a package: input that
// starts like a ZIP archive is the package itself; any other input replaces one part of the
// writer's sample book, chosen by its first byte.
#pragma once

#include <zlib.h>

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xlsb_writer.h"

namespace tabryn::test_xlsb {

inline constexpr std::array<std::string_view, 6> kFuzzParts = {
    "xl/workbook.bin",     "xl/sharedStrings.bin", "xl/worksheets/sheet1.bin",
    "[Content_Types].xml", "_rels/.rels",          "xl/_rels/workbook.bin.rels",
};

// A ZIP archive of stored (uncompressed) entries: deflating every part of every input would cost the
// fuzzer most of its time.
inline std::string stored_zip(const std::vector<std::pair<std::string, std::string>>& parts) {
  std::string out, central;
  for (const auto& [name, data] : parts) {
    const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
    const std::string sizes = u32(crc) + u32(uint32_t(data.size())) + u32(uint32_t(data.size()));
    const std::string common = u16(20) + u16(0) + u16(0) + u16(0) + u16(0x21) + sizes + u16(uint16_t(name.size()));
    central += u32(0x02014b50) + u16(20) + common + u16(0) + u16(0) + u16(0) + u16(0) + u32(0) +
               u32(uint32_t(out.size())) + name;
    out += u32(0x04034b50) + common + u16(0) + name + data;
  }
  const uint32_t at = uint32_t(out.size());
  out += central;
  return out + u32(0x06054b50) + u16(0) + u16(0) + u16(uint16_t(parts.size())) + u16(uint16_t(parts.size())) +
         u32(uint32_t(central.size())) + u32(at) + u16(0);
}

inline std::string fuzz_package(std::string_view input) {
  if (input.starts_with("PK") || input.empty()) return std::string(input);
  auto parts = package_parts(sample_book());
  part(parts, kFuzzParts[uint8_t(input[0]) % kFuzzParts.size()]) = std::string(input.substr(1));
  return stored_zip(parts);
}

}  // namespace tabryn::test_xlsb
