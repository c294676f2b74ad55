// Saving: the bytes of each format, and the refusals of the formats that are only read.
#include <fmt/format.h>

#include "files/xlsx_bridge.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/files/export.h"
#include "tabryn/engine/files/io.h"
#include "tabryn/jsonfmt/workbook_json.h"

namespace tabryn::io {

namespace {

CmdError msg(std::string text) { return CmdError::message(std::move(text)); }

// Refused rather than written empty: an active sheet index past the end has nothing to export.
CmdError no_active_sheet(std::string_view what) {
  return msg(fmt::format("The workbook's active sheet doesn't exist, so there is nothing to save as {}.", what));
}

}  // namespace

// Only the extension decides the format. The error text names the last path component when it is
// valid UTF-8 and the whole path otherwise.
std::expected<std::string, CmdError> save_bytes_by_extension(const Workbook& book, std::string_view path) {
  const auto f = file_format_from_path(path);
  if (!f) {
    const auto comp = last_component(path);
    const std::string_view shown = comp && core::utf8_valid(*comp) ? *comp : path;
    return std::unexpected(
        msg(fmt::format("{}: unknown file format. Save as .xlsx, .csv, .tsv, .json or .html.", shown)));
  }
  return save_bytes(book, path, *f);
}

// The formats that are only read are refused with a message rather than written.
std::expected<std::string, CmdError> save_bytes(const Workbook& book, std::string_view path, FileFormat format) {
  switch (format) {
    case FileFormat::Xlsx: {
      auto bytes = bridge::write_xlsx(book, path);
      if (!bytes) return std::unexpected(msg(std::move(bytes.error())));
      return std::move(*bytes);
    }
    case FileFormat::Xls:
      return std::unexpected(msg(
          "The legacy .xls format is supported for import only. Save as .xlsx or another supported export format."));
    case FileFormat::Xlsb:
      return std::unexpected(
          msg("XLSB is supported for data import only. Save as .xlsx or another supported export format."));
    case FileFormat::Ods:
      return std::unexpected(
          msg("ODS is supported for data import only. Save as .xlsx or another supported export format."));
    case FileFormat::Csv:
    case FileFormat::Tsv: {
      const Sheet* sheet = book.sheet(book.active_sheet);
      if (!sheet) return std::unexpected(no_active_sheet(format == FileFormat::Csv ? "CSV" : "TSV"));
      // CSV uses the workbook's own delimiter and falls back to a comma when it has none. TSV
      // always uses a tab.
      const uint8_t delim = format == FileFormat::Csv ? book.csv_delimiter.value_or(',') : '\t';
      return delimited_text(book, *sheet, delim);
    }
    case FileFormat::Json: return json::write_workbook_json(book);
    case FileFormat::Html:
      // The active sheet is checked here, so export_sheet is only called with an index that
      // exists.
      if (!book.sheet(book.active_sheet)) return std::unexpected(no_active_sheet("HTML"));
      return html::export_sheet(book, book.active_sheet);
  }
  // Reached only for a value outside the enumerators handled above.
  return std::unexpected(msg("unknown file format"));
}

// Warns only for the one-sheet formats, and only when other non-empty sheets were dropped. Worked
// example: with kLeftOutNamesShown at 3 and five sheets left out, the text lists three names
// followed by " and 2 more".
std::optional<std::string> left_out_sheets_warning(const Workbook& book, FileFormat format) {
  std::string_view kind;
  switch (format) {
    case FileFormat::Csv: kind = "CSV"; break;
    case FileFormat::Tsv: kind = "TSV"; break;
    case FileFormat::Html: kind = "web page"; break;
    case FileFormat::Xlsx:
    case FileFormat::Xls:
    case FileFormat::Xlsb:
    case FileFormat::Ods:
    case FileFormat::Json: return std::nullopt;
  }
  const Sheet* written = book.sheet(book.active_sheet);
  if (!written) return std::nullopt;
  std::string names;
  size_t left_out = 0;
  for (size_t i = 0; i < book.sheets.size(); ++i) {
    if (i == book.active_sheet || book.sheets[i]->cells.empty()) continue;
    // The count keeps rising past the shown limit so that the total left out is still known for
    // the summary.
    if (++left_out > kLeftOutNamesShown) continue;
    if (!names.empty()) names += ", ";
    names += fmt::format("'{}'", book.sheets[i]->name);
  }
  if (left_out == 0) return std::nullopt;
  if (left_out > kLeftOutNamesShown) names += fmt::format(" and {} more", left_out - kLeftOutNamesShown);
  return fmt::format("A {} file holds one sheet, so only '{}' was written; left out: {}.", kind, written->name,
                     names);
}

// Uses the error-code overload, so a path that cannot be made absolute gives nothing instead of
// throwing. An empty path gives nothing before the call is made.
std::optional<std::filesystem::path> absolute_path(std::string_view path) {
  if (path.empty()) return std::nullopt;
  std::error_code ec;
  auto abs = std::filesystem::absolute(std::filesystem::path(path), ec);
  if (ec) return std::nullopt;
  return abs;
}

}  // namespace tabryn::io
