// The link to the file-format library. Its headers are visible exactly when the engine links it, so
// the include check decides both.
#include "files/xlsx_bridge.h"

#if __has_include("tabryn/xlsx/delimited.h")
#define TABRYN_ENGINE_HAS_XLSX 1
#include <memory>
#include <optional>

#include "tabryn/xlsx/delimited.h"
#include "tabryn/xlsx/package.h"
#include "tabryn/xlsx/workbook_writer.h"
#include "tabryn/xlsx/workbook_read.h"
#else
#define TABRYN_ENGINE_HAS_XLSX 0
#endif

namespace tabryn::io::bridge {

namespace {
[[maybe_unused]] constexpr std::string_view kOdsMime = "application/vnd.oasis.opendocument.spreadsheet";
// The mimetype entry is a few dozen bytes; more is no OpenDocument mimetype.
[[maybe_unused]] constexpr uint64_t kMaxMimeBytes = 256;
}  // namespace

bool has_delimited_reader() noexcept { return TABRYN_ENGINE_HAS_XLSX == 1; }

std::expected<Workbook, std::string> read_delimited(std::string_view bytes, uint8_t delimiter,
                                                    std::vector<std::string>& notes) {
#if TABRYN_ENGINE_HAS_XLSX
  csv::CsvOptions o;
  o.date_system = 0;
  o.convert_values = true;
  o.delimiter = delimiter;
  o.quote = 0;
  ImportWarnings warnings;
  auto wb = csv::read_delimited(bytes, o, warnings);
  if (!wb) return std::unexpected(wb.error().fmt());
  for (std::string& w : warnings.sentences) notes.push_back(std::move(w));
  return std::move(*wb);
#else
  (void)notes;
  (void)bytes;
  (void)delimiter;
  return std::unexpected(std::string("this build can't read delimited text yet"));
#endif
}

std::expected<std::string, std::string> write_xlsx(const Workbook& book, std::string_view path) {
#if TABRYN_ENGINE_HAS_XLSX
  auto bytes = xlsx::write_workbook(book, xlsx::package_kind_for(path));
  if (!bytes) return std::unexpected(bytes.error().fmt());
  return std::move(*bytes);
#else
  (void)book;
  (void)path;
  return std::unexpected(std::string("this build can't write XLSX"));
#endif
}

std::expected<std::pair<Workbook, std::vector<std::string>>, std::string> read_xlsx(std::string_view bytes) {
#if TABRYN_ENGINE_HAS_XLSX
  auto read = xlsx::read_workbook(bytes);
  if (!read) return std::unexpected(read.error().fmt());
  return std::pair{std::move(read->workbook), std::move(read->warnings.sentences)};
#else
  (void)bytes;
  return std::unexpected(std::string("this version of Tabryn can't read XLSX workbooks yet"));
#endif
}

ContentKind zip_kind(std::string_view bytes) {
#if TABRYN_ENGINE_HAS_XLSX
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
#else
  (void)bytes;
  return ContentKind::ZipPackage;
#endif
}

}  // namespace tabryn::io::bridge
