// The kinds of file the engine knows: by extension (FileFormat), which also picks the format of a
// save, and by content (ContentKind), which decides an open before the extension does.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "tabryn/xlsx/content_sniff.h"

namespace tabryn {

// The kind of file an extension names, in this order.
enum class FileFormat : uint8_t { Xlsx, Xls, Xlsb, Ods, Csv, Tsv, Json, Html };


// The file format of the path's extension (ASCII case-insensitive): xlsx xlsm xltx xltm, xls xlt,
// xlsb, ods, csv, tsv tab txt, json tbjson, html htm. Nothing for any other, a missing or a non-UTF-8
// extension.
std::optional<FileFormat> file_format_from_path(std::string_view path);

// The lower-case name of a format ("xlsx", "csv", ...), for messages and replies.
std::string_view file_format_name(FileFormat f) noexcept;

namespace io {

// The last component of a path ('/' separated; trailing separators ignored); nothing for an empty
// path, a root, or a last component "..".
std::optional<std::string_view> last_component(std::string_view path) noexcept;
// The text after the last "." of the last component; nothing without a dot, when the only dot is the
// first character (".csv") or for "..".
std::optional<std::string_view> path_extension(std::string_view path) noexcept;
// The last component without its extension (kept whole when it has none); nothing without a last
// component.
std::optional<std::string_view> path_stem(std::string_view path) noexcept;

// The content kind of a file's bytes (the file-format library's sniffer).
ContentKind content_kind(std::string_view bytes);

}  // namespace io
}  // namespace tabryn
