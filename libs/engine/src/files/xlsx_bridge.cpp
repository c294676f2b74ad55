// The link to the file-format library: the delimited-text reader and a look into ZIP packages.
#include "files/xlsx_bridge.h"

#include <memory>
#include <optional>

#include "tabryn/xlsx/delimited.h"
#include "tabryn/xlsx/package.h"

namespace tabryn::io::bridge {

namespace {
constexpr std::string_view kOdsMime = "application/vnd.oasis.opendocument.spreadsheet";
// The mimetype entry is a few dozen bytes; more is no OpenDocument mimetype.
constexpr uint64_t kMaxMimeBytes = 256;
}  // namespace

std::expected<Workbook, std::string> read_delimited(std::string_view bytes, uint8_t delimiter) {
  csv::CsvOptions o;
  o.date_system = 0;
  o.convert_values = true;
  o.delimiter = delimiter;
  o.quote = 0;
  auto wb = csv::read_delimited(bytes, o);
  if (!wb) return std::unexpected(wb.error().fmt());
  return std::move(*wb);
}

ContentKind zip_kind(std::string_view bytes) {
  auto pkg = package::open_zip(std::string(bytes));
  if (!pkg) return ContentKind::ZipPackage;
  if (package::part_exists(*pkg, "mimetype")) {
    auto mime = package::read_part(*pkg, "mimetype", kMaxMimeBytes);
    if (mime && *mime && (**mime).starts_with(kOdsMime) &&
        ((**mime).size() == kOdsMime.size() || (**mime)[kOdsMime.size()] == '\n' ||
         (**mime)[kOdsMime.size()] == '\r')) {
      return ContentKind::OdsPackage;
    }
  }
  if (package::part_exists(*pkg, "xl/workbook.bin")) return ContentKind::XlsbPackage;
  return ContentKind::ZipPackage;
}

}  // namespace tabryn::io::bridge
