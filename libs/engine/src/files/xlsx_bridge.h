// What the file commands take from the file-format library: the delimited-text reader, the XLSX
// reader and writer, and the legacy, binary and OpenDocument workbook readers.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tabryn/engine/files/file_format.h"
#include "tabryn/model/workbook.h"

namespace tabryn::io::bridge {

// The delimited-text reader with date system 1900, typed values on, the quote '"' and the given
// delimiter (0 detects it); its error text unchanged. Its import warnings (data past the sheet's
// limits) are appended to `notes`.
std::expected<Workbook, std::string> read_delimited(std::string_view bytes, uint8_t delimiter,
                                                    std::vector<std::string>& notes);
// The XLSX package of the workbook, of the kind that the extension of `path` names (.xlsm and .xltm
// keep the VBA project); the writer's error text unchanged.
std::expected<std::string, std::string> write_xlsx(const Workbook& book, std::string_view path);
// The XLSX reader: the workbook and its import report, or the reader's error text.
std::expected<std::pair<Workbook, std::vector<std::string>>, std::string> read_xlsx(std::string_view bytes);
// The legacy workbook (.xls) reader: the workbook and its import report, or the reader's error text.
std::expected<std::pair<Workbook, std::vector<std::string>>, std::string> read_xls(std::string_view bytes);
// The OpenDocument spreadsheet (.ods) reader: the workbook and its import report, or the reader's error text.
std::expected<std::pair<Workbook, std::vector<std::string>>, std::string> read_ods(std::string_view bytes);
// The binary workbook (.xlsb) reader: the workbook and its import report, or the reader's error text.
std::expected<std::pair<Workbook, std::vector<std::string>>, std::string> read_xlsb(std::string_view bytes);

}  // namespace tabryn::io::bridge
