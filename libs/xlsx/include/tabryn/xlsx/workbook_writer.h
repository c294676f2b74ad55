// Saving a workbook as an XLSX, XLSM, XLTX or XLTM package: the checks, the part writers in their
// order, relationships, content types and the archive.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "tabryn/xlsx/error.h"

namespace tabryn {
struct Workbook;
}

namespace tabryn::xlsx {

// The kind of package, chosen from the target's extension (xls::file_kind_by_extension gives the
// value). The odd kinds are macro-enabled: only they carry the workbook's VBA project.
enum class PackageKind : uint8_t { Xlsx = 0, Xlsm = 1, Xltx = 2, Xltm = 3 };

// The kind for a file name; anything but .xlsm, .xltx and .xltm is Xlsx.
PackageKind package_kind_for(std::string_view path);

// The bytes of the whole package. Fails with NotSpreadsheet when the format cannot hold the
// workbook ("a workbook needs at least one sheet", a sheet name that is blank, too long, holds a
// character the format forbids or repeats another, a cell picture that also holds a formula), and
// with NotZip when the archive cannot be built. Identical workbooks give identical bytes.
std::expected<std::string, XlsxError> write_workbook(const Workbook& workbook, PackageKind kind);

// The archive order class of a part: 0 "_rels/.rels", 1 "docProps/...", 2 "xl/workbook.xml",
// 3 "xl/_rels/workbook.xml.rels", 4 anything else.
int part_rank(std::string_view name);

}  // namespace tabryn::xlsx
