// Opening: reading a file within its limit, choosing the reader by content and then by extension,
// password-protected packages, the sheet name of delimited text and the row heights after an open.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include <fmt/format.h>

#include "files/xlsx_bridge.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/commit_checks.h"
#include "tabryn/engine/files/io.h"
#include "tabryn/model/sheet_name.h"
#include "tabryn/xlsx/crypto.h"
#include "tabryn/jsonfmt/workbook_json.h"

namespace tabryn::io {

namespace {

// Bytes asked of the system per read call, at most.
constexpr size_t kReadChunk = size_t{1} << 24;
// Bytes asked once the size the file reported has been read (it may have grown).
constexpr size_t kTailChunk = size_t{1} << 16;

CmdError msg(std::string text) { return CmdError::message(std::move(text)); }

std::string os_error(int err) { return std::strerror(err); }

CmdError cant_open(std::string_view name, std::string_view why) {
  return msg(fmt::format("We can't open '{}': {}", name, why));
}
CmdError cant_import(std::string_view name, std::string_view why) {
  return msg(fmt::format("We can't import '{}': {}", name, why));
}

// Maps a reader failure to the "can't open" wording. The xlsb and ods readers below use the "can't
// import" wording instead.
std::expected<OpenedWorkbook, CmdError> read_xlsx(std::string_view name, std::string_view bytes) {
  auto read = bridge::read_xlsx(bytes);
  if (!read) return std::unexpected(cant_open(name, read.error()));
  return OpenedWorkbook{std::move(read->first), std::move(read->second), ContentKind::Zip};
}
std::expected<OpenedWorkbook, CmdError> read_xlsb(std::string_view name, std::string_view bytes) {
  auto read = bridge::read_xlsb(bytes);
  if (!read) return std::unexpected(cant_import(name, read.error()));
  return OpenedWorkbook{std::move(read->first), std::move(read->second), ContentKind::Xlsb};
}
std::expected<OpenedWorkbook, CmdError> read_ods(std::string_view name, std::string_view bytes) {
  auto read = bridge::read_ods(bytes);
  if (!read) return std::unexpected(cant_import(name, read.error()));
  return OpenedWorkbook{std::move(read->first), std::move(read->second), ContentKind::Ods};
}
std::expected<OpenedWorkbook, CmdError> read_xls(std::string_view name, std::string_view bytes) {
  auto read = bridge::read_xls(bytes);
  if (!read) return std::unexpected(cant_open(name, read.error()));
  return OpenedWorkbook{std::move(read->first), std::move(read->second), ContentKind::Xls};
}

CmdError decrypt_error(std::string_view name, const crypto::DecryptError& e) {
  switch (e.kind) {
    case crypto::DecryptError::Kind::WrongPassword:
      return msg("The password is incorrect. Check that Caps Lock is off and try again.");
    case crypto::DecryptError::Kind::Unsupported:
      return msg(fmt::format(
          "'{}' uses {} encryption, which Tabryn can't open yet. Remove the password in the program that saved it and "
          "try again.",
          name, e.text));
    case crypto::DecryptError::Kind::Damaged:
      return msg(fmt::format("We can't open '{}': the encrypted file is damaged ({}).", name, e.text));
  }
  // Reached only for a kind outside the enumerators above; it uses the same wording as Damaged.
  return msg(fmt::format("We can't open '{}': the encrypted file is damaged ({}).", name, e.text));
}

std::expected<OpenedWorkbook, CmdError> read_text(std::string_view name, std::string_view bytes, uint8_t delimiter) {
  std::vector<std::string> notes;
  auto wb = bridge::read_delimited(bytes, delimiter, notes);
  if (!wb) return std::unexpected(msg(std::move(wb.error())));
  // Only the first sheet is renamed, and only when the file name gives a usable name and the
  // reader produced at least one sheet.
  if (auto sheet_name = sheet_name_from_file(name); sheet_name && !wb->sheets.empty()) {
    wb->sheet_mut(0)->name = std::move(*sheet_name);
  }
  return OpenedWorkbook{std::move(*wb), std::move(notes), ContentKind::Text};
}

std::expected<OpenedWorkbook, CmdError> read_json(std::string_view bytes) {
  auto wb = json::load_workbook_json(bytes);
  if (!wb) return std::unexpected(msg(fmt::format("not a Tabryn JSON workbook: {}", wb.error().text())));
  return OpenedWorkbook{std::move(*wb), {}, ContentKind::Text};
}

// Content decides first: the recognised binary kinds go straight to their reader. Text, encrypted
// and unknown content fall through to the extension. Worked example: "data.xlsx" whose bytes are
// plain text is read as delimited text with the delimiter detected, while unknown bytes named
// ".xlsx" go to the XLSX reader and fail there.
std::expected<OpenedWorkbook, CmdError> open_with_kind(std::string_view name, std::string_view bytes, ContentKind k) {
  switch (k) {
    case ContentKind::Zip: return read_xlsx(name, bytes);
    case ContentKind::Xlsb: return read_xlsb(name, bytes);
    case ContentKind::Ods: return read_ods(name, bytes);
    case ContentKind::Xls: return read_xls(name, bytes);
    case ContentKind::OtherCompound:
      return std::unexpected(msg(fmt::format(
          "'{}' is a legacy binary file but not a spreadsheet workbook (no workbook stream). Tabryn can't open it.",
          name)));
    case ContentKind::Text:
    case ContentKind::EncryptedPackage:
    case ContentKind::Unknown: break;
  }
  const auto f = file_format_from_path(name);
  std::expected<OpenedWorkbook, CmdError> out = std::unexpected(CmdError::message(""));
  if (!f) {
    // A name with no known extension is read as delimited text, and the delimiter is detected.
    out = read_text(name, bytes, 0);
  } else {
    switch (*f) {
      case FileFormat::Xlsx: out = k == ContentKind::Text ? read_text(name, bytes, 0) : read_xlsx(name, bytes); break;
      case FileFormat::Xlsb: out = read_xlsb(name, bytes); break;
      case FileFormat::Ods: out = read_ods(name, bytes); break;
      case FileFormat::Json: out = read_json(bytes); break;
      case FileFormat::Tsv: out = read_text(name, bytes, '\t'); break;
      case FileFormat::Xls:
      case FileFormat::Csv:
      // Xls content was already taken by the content switch, so a .xls name that reaches this
      // point does not hold a legacy workbook and is read as text.
      case FileFormat::Html: out = read_text(name, bytes, 0); break;
    }
  }
  // The detected kind replaces the one the reader set, so read_json's Text or read_xlsx's Zip
  // gives way to, for example, Unknown.
  if (out) out->content = k;
  return out;
}

}  // namespace

// Reads the whole file into memory or refuses it. The size from fstat is checked first, and the
// loop below enforces the same limit again, so a file that grows during the read is still caught.
// The Closer closes the descriptor on every return path, errors included. A directory is refused
// with the system's text for EISDIR.
std::expected<std::string, CmdError> read_file_limited(const std::filesystem::path& path) {
  const std::string shown = path.string();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(msg(fmt::format("{}: {}", shown, os_error(errno))));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(msg(fmt::format("{}: {}", shown, os_error(errno))));
  if (S_ISDIR(st.st_mode)) return std::unexpected(msg(fmt::format("{}: {}", shown, os_error(EISDIR))));
  if (static_cast<uint64_t>(st.st_size) > kMaxFileBytes) {
    return std::unexpected(msg("files larger than 2 GB aren't supported"));
  }
  std::string out;
  out.reserve(static_cast<size_t>(st.st_size));
  // A file that grows while it is read stops one byte past the limit and is refused the same way.
  std::string chunk;
  while (true) {
    // At most one byte past kMaxFileBytes is ever requested, so the check after the read can see
    // the overflow without reading the rest of a large file.
    const size_t room = static_cast<size_t>(kMaxFileBytes + 1 - out.size());
    // The buffer is grown (and zeroed) by what is asked, so ask for what the file said it holds plus
    // one byte to see its end, not a whole chunk: small files are read many at a time by the check.
    const size_t reported = static_cast<size_t>(st.st_size);
    // Worked example for a file that reports 100 bytes. The first pass asks for 101 bytes and gets
    // 100. The next pass has out.size() equal to the reported size, so it asks for kTailChunk and
    // gets 0, which ends the loop.
    const size_t hint = out.size() < reported ? reported - out.size() + 1 : kTailChunk;
    const size_t want = std::min({kReadChunk, room, hint});
    const size_t at = out.size();
    // The string is grown before the read so the system writes straight into its buffer. The
    // resize below then trims off whatever the read did not fill.
    out.resize(at + want);
    const ssize_t got = ::read(fd, out.data() + at, want);
    if (got < 0) {
      if (errno == EINTR) {
        // An interrupted read has read nothing, so the buffer is cut back to its old size and the
        // same read is tried again.
        out.resize(at);
        continue;
      }
      return std::unexpected(msg(fmt::format("{}: {}", shown, os_error(errno))));
    }
    out.resize(at + static_cast<size_t>(got));
    if (got == 0) break;
    if (out.size() > kMaxFileBytes) return std::unexpected(msg("files larger than 2 GB aren't supported"));
  }
  return out;
}

// Derives a sheet name from a file name's stem. It gives nothing when the stem is missing or not
// valid UTF-8, when it sanitizes to apostrophes only or to nothing, and when it equals "history"
// ignoring ASCII case. In those cases the caller keeps the reader's own sheet name.
std::optional<std::string> sheet_name_from_file(std::string_view name) {
  const auto stem = path_stem(name);
  if (!stem || !core::utf8_valid(*stem)) return std::nullopt;
  std::string s = sanitize_sheet_name(*stem, kSheetNameFromFileChars);
  const size_t first = s.find_first_not_of('\'');
  if (first == std::string::npos) return std::nullopt;
  // Apostrophes left at either end after sanitizing are cut. Because `first` found a
  // non-apostrophe, find_last_not_of cannot return npos here.
  s = s.substr(first, s.find_last_not_of('\'') - first + 1);
  if (s.empty() || core::ascii_iequals(s, "history")) return std::nullopt;
  return s;
}

std::expected<OpenedWorkbook, CmdError> open_bytes(std::string_view name, std::string_view bytes) {
  // Chooses the reader from the detected content kind. This path has no decryption and no
  // row-height fitting; open_bytes_with_password adds both.
  return open_with_kind(name, bytes, content_kind(bytes));
}

std::expected<OpenedWorkbook, CmdError> open_bytes_with_password(std::string_view name, std::string_view bytes,
                                                                 const std::optional<std::string>& password) {
  const ContentKind k = content_kind(bytes);
  // Encrypted packages are decrypted and the plain bytes are opened by content. Everything else
  // goes straight to open_with_kind. Both paths finish with fit_row_heights.
  if (k == ContentKind::EncryptedPackage) {
    if (!password) {
      // Without a password only the description is checked; the front ends ask for the password
      // when they see this sentence.
      if (auto checked = crypto::check_package(bytes); !checked) return std::unexpected(decrypt_error(name, checked.error()));
      return std::unexpected(msg(fmt::format("'{}' is password-protected. Enter its password to open it.", name)));
    }
    auto plain = crypto::derive_and_decrypt(bytes, *password);
    if (!plain) return std::unexpected(decrypt_error(name, plain.error()));
    // Decrypted bytes that are themselves an encrypted package are refused here rather than passed
    // to open_bytes, which cannot decrypt them.
    if (content_kind(plain->bytes) == ContentKind::EncryptedPackage) {
      return std::unexpected(
          msg(fmt::format("We can't open '{}': the encrypted file is damaged (it holds another encrypted file).", name)));
    }
    auto opened = open_bytes(name, plain->bytes);
    if (!opened) return opened;
    // The notes are ordered as follows: the password note first, then the integrity note if the
    // integrity check failed, then the reader's own notes.
    std::vector<std::string> notes{std::string(kPasswordNote)};
    if (plain->integrity_failed) notes.emplace_back(kIntegrityNote);
    notes.insert(notes.end(), std::make_move_iterator(opened->notes.begin()), std::make_move_iterator(opened->notes.end()));
    opened->notes = std::move(notes);
    // This overrides the kind that open_bytes recorded for the decrypted bytes, so callers can
    // tell that the file was encrypted.
    opened->content = ContentKind::EncryptedPackage;
    fit_row_heights(opened->book);
    return opened;
  }
  auto opened = open_with_kind(name, bytes, k);
  if (!opened) return opened;
  fit_row_heights(opened->book);
  return opened;
}

// Autofits every row that holds cells, but a stored row height is never lowered by more than half
// a point. Worked example: a stored 30 autofit to 15 is put back to 30, because 30 > 15.5. A
// stored 15.2 autofit to 15 stays at 15. Rows with no record take the autofit height.
void fit_row_heights(Workbook& book) {
  for (size_t s = 0; s < book.sheets.size(); ++s) {
    // Row numbers are gathered before any autofit runs, so the band lists are not walked while
    // autofit_row changes the book.
    std::vector<uint32_t> rows;
    for (const BandEntry& band : book.sheets[s]->cells.bands()) {
      for (const BandRow& r : band.band->rows) rows.push_back(r.row);
    }
    for (uint32_t row : rows) {
      // The sheet is looked up again on each row, and again after autofit (as `after`), rather
      // than keeping a reference across autofit_row, which takes the book mutably.
      const Sheet& sheet = *book.sheets[s];
      const auto rec = sheet.rows.find(row);
      if (rec == sheet.rows.end()) {
        commit::autofit_row(book, s, row);
        continue;
      }
      const std::optional<float> h = rec->second.size;
      commit::autofit_row(book, s, row);
      if (!h) continue;
      const Sheet& after = *book.sheets[s];
      const auto now = after.rows.find(row);
      if (now == after.rows.end() || !now->second.size || *h > *now->second.size + 0.5f) {
        book.sheet_mut(s)->rows[row].size = *h;
      }
    }
  }
}

}  // namespace tabryn::io
