// The record layer of legacy (BIFF8) workbooks: cutting the Workbook stream into records, joining
// each with its CONTINUE records, and a cursor that reads fields across those joins, including the
// option byte that restarts a string split by a CONTINUE record. It knows no record's meaning.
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

namespace tabryn::biff {

inline constexpr uint16_t kContinue = 0x003C;
// Pieces of one logical record at most: the record and 65,535 continuations.
inline constexpr size_t kMaxPieces = 65536;
// Characters of one string at most.
inline constexpr size_t kMaxStringChars = 1048576;

struct RawRecord {
  uint16_t type = 0;
  std::span<const uint8_t> data;
};

struct Record {
  uint16_t record_type = 0;
  std::vector<std::span<const uint8_t>> pieces;  // views into the stream, never copies
};

// One physical record at `pos` (which moves past it), nothing at the end, or an error.
std::expected<std::optional<RawRecord>, XlsxError> read_raw_record(std::span<const uint8_t> stream, size_t& pos);
// One record with the CONTINUE records that follow it, nothing at the end, or an error.
std::expected<std::optional<Record>, XlsxError> next_record(std::span<const uint8_t> stream, size_t& pos);

}  // namespace tabryn::biff

namespace tabryn::xls {

// Counters one import shares between the globals and every sheet.
struct Budget {
  uint64_t cells = 0;
  uint64_t text_bytes = 0;
  uint64_t records = 0;
  uint64_t record_limit = 40'000'000;
};

inline constexpr uint64_t kMaxCells = 4'000'000;
inline constexpr uint64_t kMaxTextBytes = 268'435'456;

// One more cell; "XLS: more than 4 million cells" past the limit.
std::expected<void, XlsxError> count_cells(Budget& budget);
// More text; "XLS: more than 256 MB of text" past the limit.
std::expected<void, XlsxError> count_text(Budget& budget, uint64_t bytes);
// One more record; "XLS: too many records" past the record limit.
std::expected<void, XlsxError> count_record(Budget& budget);

// NotSpreadsheet "XLS: {message}" (xlsx::xls_error under the name the legacy readers use).
XlsxError spreadsheet_error(std::string_view message);

// A formula field: its tokens and the bytes after them (array constants, area lists).
struct FormulaBytes {
  std::vector<uint8_t> tokens;
  std::vector<uint8_t> extra;
};

class RecordCursor {
 public:
  // The cursor borrows the record's pieces: the record must outlive it.
  explicit RecordCursor(const biff::Record& record) : pieces_(record.pieces) {}
  explicit RecordCursor(biff::Record&&) = delete;

  std::expected<uint8_t, XlsxError> read_u8();
  std::expected<uint16_t, XlsxError> read_u16();
  std::expected<uint32_t, XlsxError> read_u32();
  std::expected<double, XlsxError> read_f64();
  std::expected<void, XlsxError> skip(size_t n);
  size_t remaining() const noexcept;
  std::vector<uint8_t> read_rest();
  // `count` characters, 16-bit when `high_byte`; a CONTINUE boundary inside restarts with an option byte.
  std::expected<std::string, XlsxError> read_chars(size_t count, bool high_byte);
  std::expected<std::string, XlsxError> read_short_string();
  std::expected<std::string, XlsxError> read_string();
  // The text of a rich string; its formatting runs and phonetic block are passed over.
  std::expected<std::string, XlsxError> read_rich_string();
  std::expected<FormulaBytes, XlsxError> read_formula();

 private:
  // Moves to the next non-empty piece when the current one is used up; false when no byte is left.
  bool settle() noexcept;

  std::span<const std::span<const uint8_t>> pieces_;
  size_t piece_ = 0;
  size_t offset_ = 0;
};

}  // namespace tabryn::xls
