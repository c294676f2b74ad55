// What the file commands take from the file-format library: the delimited-text reader and a look
// into ZIP packages.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "tabryn/engine/files/file_format.h"
#include "tabryn/model/workbook.h"

namespace tabryn::io::bridge {

// The delimited-text reader with date system 1900, typed values on, the quote '"' and the given
// delimiter (0 detects it); its error text unchanged.
std::expected<Workbook, std::string> read_delimited(std::string_view bytes, uint8_t delimiter);
// ZipPackage, XlsbPackage or OdsPackage for bytes with a ZIP signature.
ContentKind zip_kind(std::string_view bytes);

}  // namespace tabryn::io::bridge
