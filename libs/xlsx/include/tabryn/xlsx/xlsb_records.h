// The record layer of binary workbooks (.xlsb): cutting one package part into records with their
// variable-length headers, skipping future-record and alternate-content extension blocks, and a
// cursor over a record's payload that reads little-endian numbers, UTF-16 strings and rich strings.
// It knows no record's meaning beyond the four extension-block markers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tabryn/xlsx/error.h"
#include "tabryn/xlsx/import_warnings.h"

namespace tabryn::xlsb {

// Records of one part at most, counting skipped records and block markers too.
inline constexpr uint64_t kMaxRecordsPerPart = 5'000'000;
// Extension blocks open inside one another at most.
inline constexpr size_t kMaxBlockDepth = 64;
// Characters of a sheet name or of the workbook's code name.
inline constexpr uint32_t kMaxNameChars = 31;
// Characters of a relationship id.
inline constexpr uint32_t kMaxRelIdChars = 255;
// Characters of a cell text, a shared string or a phonetic text.
inline constexpr uint32_t kMaxTextChars = 32767;
// Formatting runs and phonetic runs of one rich string.
inline constexpr uint32_t kMaxRichRuns = 32767;
inline constexpr uint32_t kMaxPhoneticRuns = 32767;

inline constexpr std::string_view kBlocksSkipped =
    "Unsupported XLSB future-record and alternate-content blocks were skipped.";

// NotSpreadsheet whose text is "XLSB: " and the message.
XlsxError spreadsheet_error(std::string_view message);

// One record: its type (0 to 16383) and a view of its payload inside the part's bytes.
struct Record {
  uint16_t record_type = 0;
  std::span<const uint8_t> payload;
};

// The unread rest of one payload; every read takes bytes from its front. Any read that needs more
// bytes than are left fails with "truncated record or string" and leaves the cursor unchanged.
class Cursor {
 public:
  Cursor() = default;
  explicit Cursor(std::span<const uint8_t> bytes) : data_(bytes) {}

  std::expected<uint8_t, XlsxError> read_u8();
  std::expected<uint16_t, XlsxError> read_u16();
  std::expected<uint32_t, XlsxError> read_u32();
  std::expected<double, XlsxError> read_f64();
  // The next n bytes.
  std::expected<std::span<const uint8_t>, XlsxError> take(size_t n);

  size_t remaining() const noexcept { return data_.size(); }
  bool empty() const noexcept { return data_.empty(); }
  // Drops whatever is left.
  void consume_rest() noexcept { data_ = {}; }
  // Fails with "unexpected bytes after record payload" unless every byte has been read.
  std::expected<void, XlsxError> expect_end() const;

 private:
  std::span<const uint8_t> data_;
};

// One part being read. Records and payloads are views into the part's bytes, which must outlive
// the reader and every record it gives.
class RecordReader {
 public:
  explicit RecordReader(std::span<const uint8_t> part) : data_(part) {}
  explicit RecordReader(std::string_view part)
      : data_(reinterpret_cast<const uint8_t*>(part.data()), part.size()) {}

  // The next record outside every extension block; nothing at the end of the part. Opening a block
  // adds kBlocksSkipped to the report. Errors: "XLSB part contains too many records" (TooLarge past
  // 5,000,000 records), "invalid two-byte record type", "truncated record or string", "unexpected
  // bytes after record payload", "empty alternate-content version list", "extension blocks nested
  // too deeply", "mismatched extension block end", "unterminated extension block".
  std::expected<std::optional<Record>, XlsxError> next_record(ImportWarnings& report);

  // Called right after a part's end record, with that record's payload length: fails with "records
  // after part end" when the payload is not empty or another record follows (extension blocks may
  // still follow, and are skipped as anywhere else).
  std::expected<void, XlsxError> expect_part_end(size_t end_payload_len, ImportWarnings& report);

  uint64_t records_read() const noexcept { return records_read_; }
  size_t open_blocks() const noexcept { return block_stack_.size(); }

 private:
  std::vector<uint16_t> block_stack_;  // the type that closes each open block, innermost last
  std::span<const uint8_t> data_;
  uint64_t records_read_ = 0;
};

// The standard's XLWideString: a 32-bit character count and that many UTF-16 units, decoded strictly
// into UTF-8. With `nullable`, the count 0xFFFFFFFF means an absent string (XLNullableWideString).
// A count above `max_chars` fails with TooLarge "XLSB string length exceeds its limit"; a lone
// surrogate with "invalid UTF-16 string".
std::expected<std::optional<std::string>, XlsxError> read_wide_string(Cursor& cursor, uint32_t max_chars,
                                                                      bool nullable);
// The same into `out` (replacing its content, keeping its capacity): false when the string is absent.
std::expected<bool, XlsxError> read_wide_string_into(Cursor& cursor, uint32_t max_chars, bool nullable,
                                                     std::string& out);
// The plain text of the standard's RichStr; formatting runs and phonetic data are skipped (a string
// with phonetic data uses up the rest of the cursor). Errors: those of the wide string, "too many
// rich-text runs", "too many phonetic runs".
std::expected<std::string, XlsxError> read_rich_string(Cursor& cursor);
std::expected<void, XlsxError> read_rich_string_into(Cursor& cursor, std::string& out);

// Appends the UTF-8 form of the UTF-16LE code units in `bytes` (an odd last byte is ignored) to `out`;
// false, with `out` as it was, on an unpaired surrogate.
bool utf16le_to_utf8(std::span<const uint8_t> bytes, std::string& out);

}  // namespace tabryn::xlsb
