// File formats by extension and content kinds by the bytes.
#include "tabryn/engine/files/file_format.h"

#include <string>

#include "tabryn/core/text.h"

namespace tabryn {

namespace {

struct ExtensionRow {
  std::string_view ext;
  FileFormat format;
};

// Several extensions share one format ("xltm" gives Xlsx, "txt" gives Tsv). The scan below takes
// the first match, and each extension appears only once.
constexpr ExtensionRow kExtensions[] = {
    {"xlsx", FileFormat::Xlsx}, {"xlsm", FileFormat::Xlsx}, {"xltx", FileFormat::Xlsx},
    {"xltm", FileFormat::Xlsx}, {"xls", FileFormat::Xls},   {"xlt", FileFormat::Xls},
    {"xlsb", FileFormat::Xlsb}, {"ods", FileFormat::Ods},   {"csv", FileFormat::Csv},
    {"tsv", FileFormat::Tsv},   {"tab", FileFormat::Tsv},   {"txt", FileFormat::Tsv},
    {"json", FileFormat::Json}, {"tbjson", FileFormat::Json}, {"html", FileFormat::Html},
    {"htm", FileFormat::Html},
};

}  // namespace

// An extension that is not valid UTF-8 is rejected before any comparison. "Report.XLSX" gives
// Xlsx. Only the text after the last dot counts, so "data.csv.gz" gives nothing.
std::optional<FileFormat> file_format_from_path(std::string_view path) {
  const auto ext = io::path_extension(path);
  if (!ext || !core::utf8_valid(*ext)) return std::nullopt;
  for (const ExtensionRow& row : kExtensions) {
    if (core::ascii_iequals(*ext, row.ext)) return row.format;
  }
  return std::nullopt;
}

std::string_view file_format_name(FileFormat f) noexcept {
  switch (f) {
    case FileFormat::Xlsx: return "xlsx";
    case FileFormat::Xls: return "xls";
    case FileFormat::Xlsb: return "xlsb";
    case FileFormat::Ods: return "ods";
    case FileFormat::Csv: return "csv";
    case FileFormat::Tsv: return "tsv";
    case FileFormat::Json: return "json";
    case FileFormat::Html: return "html";
  }
  // Reached only for a value outside the listed enumerators.
  return "";
}

namespace io {

// Trailing slashes are dropped, so "/tmp/book.xlsx/" gives "book.xlsx". "", "/", "." and ".." give
// nothing.
std::optional<std::string_view> last_component(std::string_view path) noexcept {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  if (path.empty()) return std::nullopt;
  const size_t slash = path.rfind('/');
  std::string_view comp = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (comp == ".." || comp == ".") return std::nullopt;
  return comp;
}

std::optional<std::string_view> path_extension(std::string_view path) noexcept {
  const auto comp = last_component(path);
  if (!comp) return std::nullopt;
  const size_t dot = comp->rfind('.');
  // A leading dot is part of the name, so ".profile" has no extension. A trailing dot gives an
  // empty extension: "a." gives "".
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return comp->substr(dot + 1);
}

std::optional<std::string_view> path_stem(std::string_view path) noexcept {
  const auto comp = last_component(path);
  if (!comp) return std::nullopt;
  const size_t dot = comp->rfind('.');
  // ".profile" keeps its whole name as the stem. Only the last dot splits, so "book.v2.xlsx" gives
  // "book.v2".
  if (dot == std::string_view::npos || dot == 0) return comp;
  return comp->substr(0, dot);
}

ContentKind content_kind(std::string_view bytes) { return xlsx::sniff_content(bytes); }

}  // namespace io
}  // namespace tabryn
