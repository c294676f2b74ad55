// A look at the stream names of a compound file (the container of legacy workbooks and of
// encrypted packages), enough to tell which of them a file is.
#pragma once

#include <string_view>

#include "tabryn/engine/files/file_format.h"

namespace tabryn::io {

inline constexpr std::string_view kCompoundSignature{"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8};
// Directory entries read at most; a longer directory is treated as damaged.
inline constexpr size_t kMaxCompoundEntries = 65536;

// EncryptedPackage when a stream "EncryptedPackage" exists, XlsWorkbook with a "Workbook" or "Book"
// stream, else OtherCompound (also for a directory that does not parse).
ContentKind compound_kind(std::string_view bytes);

}  // namespace tabryn::io
