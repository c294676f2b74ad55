// Files in and out: reading a file within the size limit, opening bytes through the reader their
// content and extension choose, saving a workbook as the bytes of a format, and writing a file
// atomically. Every failure is a CmdError message with a sentence for the user.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tabryn/engine/cmd_error.h"
#include "tabryn/engine/files/file_format.h"
#include "tabryn/model/workbook.h"

namespace tabryn::io {

// Largest file read (2 GiB; a file of exactly this size is still read).
inline constexpr uint64_t kMaxFileBytes = 2147483648ull;
// Longest sheet name taken from a file name, in characters.
inline constexpr size_t kSheetNameFromFileChars = 31;
// Appended to the target's name for the temporary file of an atomic write.
inline constexpr std::string_view kTempSuffix = ".tbtmp";

inline constexpr std::string_view kPasswordNote =
    "This workbook was password-protected. Tabryn saves it without the password.";
// After the password note when an encrypted package's integrity data does not match its bytes.
inline constexpr std::string_view kIntegrityNote =
    "This workbook failed its integrity check: the encrypted file may have been changed after it was saved.";

// A freshly opened workbook, the import notes of its reader and the verdict on its bytes.
struct OpenedWorkbook {
  Workbook book;
  std::vector<std::string> notes;
  ContentKind content = ContentKind::Unknown;
};

// The file's bytes. The size is checked before anything is read: over 2 GiB gives "files larger than
// 2 GB aren't supported"; other failures "{path}: {system error}".
std::expected<std::string, CmdError> read_file_limited(const std::filesystem::path& path);

// Opens bytes that came under `name` (a path or a file name: it names the file in messages, gives
// the extension and names the sheet of delimited text). The content decides first, the extension
// second. Nothing is kept on failure.
std::expected<OpenedWorkbook, CmdError> open_bytes(std::string_view name, std::string_view bytes);

// The whole open: decryption when the bytes are an encrypted package and a password is given (the
// password never appears in any message), open_bytes, then the row-height pass.
std::expected<OpenedWorkbook, CmdError> open_bytes_with_password(std::string_view name, std::string_view bytes,
                                                                 const std::optional<std::string>& password);

// Rows holding cells get their automatic height; a recorded height never shrinks by more than half
// a point.
void fit_row_heights(Workbook& book);

// The sheet name a delimited-text file named `name` gives its sheet, or nothing to keep "Sheet1".
std::optional<std::string> sheet_name_from_file(std::string_view name);

// The bytes of the format the path's extension names; unknown: "{file}: unknown file format. Save
// as .xlsx, .csv, .tsv, .json or .html."
std::expected<std::string, CmdError> save_bytes_by_extension(const Workbook& book, std::string_view path);
// The bytes of `format`; the path only picks the kind of XLSX package. CSV, TSV and HTML write the
// active sheet and refuse when the active sheet index is past the end.
std::expected<std::string, CmdError> save_bytes(const Workbook& book, std::string_view path, FileFormat format);

// Writes the bytes to a temporary file beside the target (created exclusively, never through a
// link), flushes it to disk and renames it over the target, then flushes the folder. A target that
// is a symbolic link has the file it resolves to replaced (the link stays); a replaced file keeps its
// permission bits, and its owner and group where the system allows. A target whose permission bits
// deny this process writing (root judged by the owner's bits) is refused with "{path} is read-only".
// On failure the target is as it was, the temporary file is removed and the message is
// "{path}: {system error}".
std::expected<void, CmdError> write_file_atomic(std::string_view path, std::string_view bytes);

// Names shown in a left-out-sheets warning before the rest are counted.
inline constexpr size_t kLeftOutNamesShown = 10;

// The warning for a save in a format that holds one sheet (CSV, TSV, HTML) of a workbook whose other
// sheets hold cells: "A CSV file holds one sheet, so only 'Data' was written; left out: 'Q1', 'Q2'."
// (after ten names, "and {n} more"). Nothing for other formats, or when no other sheet holds a cell.
std::optional<std::string> left_out_sheets_warning(const Workbook& book, FileFormat format);

// The path made absolute against the current folder by text alone; nothing for an empty path.
std::optional<std::filesystem::path> absolute_path(std::string_view path);

}  // namespace tabryn::io
