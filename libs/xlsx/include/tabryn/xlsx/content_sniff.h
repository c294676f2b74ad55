// What a file's first bytes are, decided before its extension: a ZIP package (XLSX, XLSB or ODS), a
// compound file (legacy workbook, encrypted package or something else), text, or unknown data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tabryn {

// In this order: the order is the value the file commands see.
enum class ContentKind : uint8_t {
  Zip,               // a ZIP archive that is neither ODS nor XLSB (opened as XLSX)
  Xlsb,              // a ZIP package whose main part is an XLSB workbook
  Ods,               // a ZIP package that is an OpenDocument spreadsheet
  Text,              // a byte-order mark, or bytes that look like text
  EncryptedPackage,  // a compound file holding a password-protected package
  Xls,               // a compound file with a "Workbook" or "Book" stream
  OtherCompound,     // any other compound file, also one that cannot be opened
  Unknown,           // empty or binary data
};

namespace xlsx {

// Bytes the text test looks at from the start of a file.
inline constexpr size_t kSniffSampleBytes = 4096;

// Never fails: damaged compound files are OtherCompound, damaged ZIP packages Zip.
ContentKind sniff_content(std::string_view bytes);

}  // namespace xlsx

namespace xlsb {
// A ZIP package whose one officeDocument relationship leads to a binary workbook part (by its
// content type); see xlsb_package.h.
bool is_xlsb_package(std::string_view bytes);
}  // namespace xlsb

}  // namespace tabryn
