// The link to the file-format library: the delimited-text reader, the XLSX reader and writer, and the legacy
// legacy, binary and OpenDocument workbook readers.
#include "files/xlsx_bridge.h"

#include <memory>
#include <optional>

#include "tabryn/engine/files/io.h"
#include "tabryn/xlsx/delimited.h"
#include "tabryn/xlsx/kept_write.h"
#include "tabryn/xlsx/ods_read.h"
#include "tabryn/xlsx/package.h"
#include "tabryn/xlsx/workbook_writer.h"
#include "tabryn/xlsx/workbook_read.h"
#include "tabryn/xlsx/xls_read.h"
#include "tabryn/xlsx/xlsb_read.h"

namespace tabryn::io::bridge {


std::expected<Workbook, std::string> read_delimited(std::string_view bytes, uint8_t delimiter,
                                                    std::vector<std::string>& notes) {
  // The options are set field by field: date_system 0, convert_values on, quote 0, and the
  // caller's delimiter passed through.
  csv::CsvOptions o;
  o.date_system = 0;
  o.convert_values = true;
  o.delimiter = delimiter;
  o.quote = 0;
  ImportWarnings warnings;
  auto wb = csv::read_delimited(bytes, o, warnings);
  if (!wb) return std::unexpected(wb.error().fmt());
  // Warnings are appended to notes, so any notes the caller already holds are kept.
  for (std::string& w : warnings.sentences) notes.push_back(std::move(w));
  return std::move(*wb);
}

std::expected<std::string, std::string> write_xlsx(const Workbook& book, std::string_view path) {
  // Relative links to other workbooks must still reach their files from the folder saved into.
  std::optional<Workbook> rebased;
  // Links are rebased only when the path can be made absolute. Otherwise the workbook is written
  // with its links as they are.
  if (auto absolute = io::absolute_path(path)) {
    rebased = passthrough::rebase_external_links(book, absolute->parent_path().string());
  }
  // The package kind comes from the extension of `path`, not from the workbook.
  auto bytes = xlsx::write_workbook(rebased ? *rebased : book, xlsx::package_kind_for(path));
  if (!bytes) return std::unexpected(bytes.error().fmt());
  return std::move(*bytes);
}

std::expected<std::pair<Workbook, std::vector<std::string>>, std::string> read_xlsx(std::string_view bytes) {
  auto read = xlsx::read_workbook(bytes);
  if (!read) return std::unexpected(read.error().fmt());
  return std::pair{std::move(read->workbook), std::move(read->warnings.sentences)};
}

std::expected<std::pair<Workbook, std::vector<std::string>>, std::string> read_xls(std::string_view bytes) {
  auto read = xls::read_globals(bytes);
  if (!read) return std::unexpected(read.error().fmt());
  return std::pair{std::move(read->first), std::move(read->second.sentences)};
}

std::expected<std::pair<Workbook, std::vector<std::string>>, std::string> read_xlsb(std::string_view bytes) {
  auto read = xlsb::read(bytes);
  if (!read) return std::unexpected(read.error().fmt());
  return std::pair{std::move(read->first), std::move(read->second.sentences)};
}

std::expected<std::pair<Workbook, std::vector<std::string>>, std::string> read_ods(std::string_view bytes) {
  auto read = ods::read(bytes);
  if (!read) return std::unexpected(read.error().fmt());
  // The ODS reader already returns the workbook paired with its sentences, so only the error text
  // needs translating.
  return std::move(*read);
}

}  // namespace tabryn::io::bridge
