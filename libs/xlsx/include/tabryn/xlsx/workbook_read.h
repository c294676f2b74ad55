// The XLSX reader's entry: package bytes into a new Workbook and its import report.
#pragma once

#include <expected>
#include <string_view>

#include "tabryn/model/workbook.h"
#include "tabryn/xlsx/error.h"
#include "tabryn/xlsx/import_warnings.h"

namespace tabryn::xlsx {

struct ReadWorkbook {
  Workbook workbook;
  ImportWarnings warnings;
};

// Reads an XLSX or XLSM package (Transitional or Strict). Fails only when the package, its
// relationships or its workbook part cannot be read, when the shared strings cannot be read, or
// when a part is too large; every other problem becomes a sentence of the report.
std::expected<ReadWorkbook, XlsxError> read_workbook(std::string_view bytes);

}  // namespace tabryn::xlsx
