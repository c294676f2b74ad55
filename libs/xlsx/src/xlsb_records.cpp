// Records of binary workbook parts. A part is read in one pass without copying: records and payloads
// are views into the part's bytes and only strings are decoded into new text. The record cap bounds
// the work on a hostile part of tiny records; string limits are checked before characters are read.
#include "tabryn/xlsx/xlsb_records.h"

#include <bit>
#include <cstring>

#include "tabryn/xlsx/shared_lookups.h"

namespace tabryn::xlsb {

namespace {

// Types 35 to 38 are the extension-block markers, and next_record sends the whole range to
// handle_marker. Each begin type plus one is its matching end type (35 to 36, 37 to 38), which
// handle_marker relies on when it pushes type + 1.
constexpr uint16_t kFrtBegin = 35;
constexpr uint16_t kFrtEnd = 36;
constexpr uint16_t kAcBegin = 37;
constexpr uint16_t kAcEnd = 38;
// A kFrtBegin marker's payload must be exactly this long. An alternate-content begin instead holds
// a two-byte version count followed by kAcVersionBytes per version.
constexpr size_t kFrtBeginPayload = 4;
constexpr size_t kAcVersionBytes = 4;
// A lower bound per phonetic run. It only checks that the remaining bytes could hold the declared
// runs before they are skipped.
constexpr size_t kMinPhoneticRunBytes = 10;
constexpr size_t kRichRunBytes = 4;
// This count marks an absent string, and only for nullable reads. It is tested before the length
// limit, so it is never rejected as too long.
constexpr uint32_t kNullString = 0xFFFFFFFF;

XlsxError truncated() { return spreadsheet_error("truncated record or string"); }

// These assemble little-endian values byte by byte, so the result does not depend on host byte
// order or alignment. Callers must have checked that the bytes exist.
uint16_t le16(const uint8_t* p) noexcept { return uint16_t(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) noexcept {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Opens or closes an extension block for a marker record.
std::expected<void, XlsxError> handle_marker(std::vector<uint16_t>& stack, uint16_t type,
                                             std::span<const uint8_t> payload, ImportWarnings& report) {
  // An end marker needs an empty payload and must match the innermost open block. For example,
  // with stack [36, 38] only 38 is accepted, so a 37 block opened inside a 35 block must close
  // first.
  if (type == kFrtEnd || type == kAcEnd) {
    if (stack.empty() || !payload.empty() || stack.back() != type) {
      return std::unexpected(spreadsheet_error("mismatched extension block end"));
    }
    stack.pop_back();
    return {};
  }
  if (type == kFrtBegin) {
    if (payload.size() < kFrtBeginPayload) return std::unexpected(truncated());
    if (payload.size() > kFrtBeginPayload) {
      return std::unexpected(spreadsheet_error("unexpected bytes after record payload"));
    }
  } else {
    // The first two bytes give the version count. For example, 3 versions need exactly 2 + 4 * 3 =
    // 14 bytes: 13 is truncated and 15 has trailing bytes. The count fits in 16 bits, so need
    // cannot overflow.
    if (payload.size() < 2) return std::unexpected(truncated());
    const uint16_t versions = le16(payload.data());
    if (versions == 0) return std::unexpected(spreadsheet_error("empty alternate-content version list"));
    const size_t need = size_t{2} + kAcVersionBytes * versions;
    if (payload.size() < need) return std::unexpected(truncated());
    if (payload.size() > need) return std::unexpected(spreadsheet_error("unexpected bytes after record payload"));
  }
  // Depth is checked before the push, so the stack never holds more than kMaxBlockDepth entries
  // however deeply a part nests blocks.
  if (stack.size() >= kMaxBlockDepth) return std::unexpected(spreadsheet_error("extension blocks nested too deeply"));
  // The expected end type is stored, not the begin type, so an end marker is matched by a direct
  // comparison.
  stack.push_back(uint16_t(type + 1));
  // Every record inside the block will be dropped by next_record, so the report notes that content
  // was skipped.
  xlsx::warnings_push(report, std::string(kBlocksSkipped));
  return {};
}

}  // namespace

XlsxError spreadsheet_error(std::string_view message) { return xlsx::xlsb_error(message); }

// ---- Cursor ----

std::expected<uint8_t, XlsxError> Cursor::read_u8() {
  // Each read checks the remaining length before touching bytes and advances the view only on
  // success, so a failed read leaves the cursor unchanged.
  if (data_.empty()) return std::unexpected(truncated());
  const uint8_t v = data_[0];
  data_ = data_.subspan(1);
  return v;
}

std::expected<uint16_t, XlsxError> Cursor::read_u16() {
  if (data_.size() < 2) return std::unexpected(truncated());
  const uint16_t v = le16(data_.data());
  data_ = data_.subspan(2);
  return v;
}

std::expected<uint32_t, XlsxError> Cursor::read_u32() {
  if (data_.size() < 4) return std::unexpected(truncated());
  const uint32_t v = le32(data_.data());
  data_ = data_.subspan(4);
  return v;
}

std::expected<double, XlsxError> Cursor::read_f64() {
  if (data_.size() < 8) return std::unexpected(truncated());
  // Any 64-bit pattern, NaN or infinity included, comes through unchanged; callers decide whether
  // to accept nonfinite values.
  const uint64_t bits = uint64_t(le32(data_.data())) | uint64_t(le32(data_.data() + 4)) << 32;
  data_ = data_.subspan(8);
  return std::bit_cast<double>(bits);
}

// The result is a view into the same bytes, not a copy. A huge n simply fails the size test.
std::expected<std::span<const uint8_t>, XlsxError> Cursor::take(size_t n) {
  if (data_.size() < n) return std::unexpected(truncated());
  const auto out = data_.first(n);
  data_ = data_.subspan(n);
  return out;
}

// Record parsers call this last, so unread payload bytes become an error instead of being silently
// ignored.
std::expected<void, XlsxError> Cursor::expect_end() const {
  if (!data_.empty()) return std::unexpected(spreadsheet_error("unexpected bytes after record payload"));
  return {};
}

// ---- RecordReader ----

std::expected<std::optional<Record>, XlsxError> RecordReader::next_record(ImportWarnings& report) {
  // The loop consumes markers and records inside extension blocks without returning, so callers
  // only ever see top-level records.
  while (true) {
    if (data_.empty()) {
      // Running out of bytes while a block is open is an error. Otherwise nullopt signals a clean
      // end of the part.
      if (!block_stack_.empty()) return std::unexpected(spreadsheet_error("unterminated extension block"));
      return std::nullopt;
    }
    // The counter rises for every record, including markers and skipped ones, so a part made of
    // tiny records still reaches the cap.
    if (++records_read_ > kMaxRecordsPerPart) {
      return std::unexpected(XlsxError::too_large("XLSB part contains too many records"));
    }
    const uint8_t* p = data_.data();
    const size_t n = data_.size();
    size_t at = 0;
    // A type is one byte, or two when the first has its high bit set, with seven bits from each
    // byte. For example, bytes 0x81 0x01 give 0x01 | 1 << 7 = 129.
    uint16_t type = p[at++];
    if (type >= 0x80) {
      if (at >= n) return std::unexpected(truncated());
      const uint8_t b1 = p[at++];
      // A second byte with zero low bits would encode a type below 128 in two bytes, so that form
      // is rejected.
      if ((b1 & 0x7F) == 0) return std::unexpected(spreadsheet_error("invalid two-byte record type"));
      // The high bit of the second byte is ignored: a type never has a third byte.
      type = uint16_t((type & 0x7F) | (b1 & 0x7F) << 7);
    }
    // The size takes up to four bytes, seven bits each, low group first, and continues while the
    // high bit is set. For example, 0x85 0x01 gives 5 | 1 << 7 = 133. The loop stops after four
    // bytes, so a size never exceeds 28 bits.
    uint32_t size = 0;
    for (int i = 0; i < 4; ++i) {
      if (at >= n) return std::unexpected(truncated());
      const uint8_t b = p[at++];
      size |= uint32_t(b & 0x7F) << (7 * i);
      if ((b & 0x80) == 0) break;
    }
    // The test is written as n - at < size because at never exceeds n here, which avoids overflow
    // in at + size.
    if (n - at < size) return std::unexpected(truncated());
    const std::span<const uint8_t> payload = data_.subspan(at, size);
    // The view moves past the record before the marker and block checks, so skipped records are
    // consumed as well.
    data_ = data_.subspan(at + size);
    if (type >= kFrtBegin && type <= kAcEnd) {
      if (auto r = handle_marker(block_stack_, type, payload, report); !r) return std::unexpected(std::move(r.error()));
      continue;
    }
    // Any record inside an open block is dropped, whatever its type.
    if (!block_stack_.empty()) continue;
    return Record{type, payload};
  }
}

std::expected<void, XlsxError> RecordReader::expect_part_end(size_t end_payload_len, ImportWarnings& report) {
  // A part-end record must have an empty payload. The following next_record must then report a
  // clean end, which also catches open blocks and trailing records.
  if (end_payload_len != 0) return std::unexpected(spreadsheet_error("records after part end"));
  auto next = next_record(report);
  if (!next) return std::unexpected(std::move(next.error()));
  if (*next) return std::unexpected(spreadsheet_error("records after part end"));
  return {};
}

// ---- strings ----

bool utf16le_to_utf8(std::span<const uint8_t> bytes, std::string& out) {
  const size_t units = bytes.size() / 2;
  const uint8_t* p = bytes.data();
  // Text is appended after whatever out already holds. On failure out is cut back to this length,
  // so no partial text remains.
  const size_t start = out.size();
  // At most three UTF-8 bytes per unit (a pair of units gives four); one growth for the whole text.
  out.resize(start + units * 3);
  char* w = out.data() + start;
  size_t i = 0;
  while (i < units) {
    uint32_t u = le16(p + 2 * i);
    ++i;
    if (u < 0x80) {
      *w++ = char(u);
      continue;
    }
    if (u < 0x800) {
      *w++ = char(0xC0 | u >> 6);
      *w++ = char(0x80 | (u & 0x3F));
      continue;
    }
    if (u >= 0xD800 && u <= 0xDFFF) {
      // A high surrogate must be followed by a low one. A lone low surrogate, or a high one as the
      // last unit, fails. For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600,
      // written as F0 9F 98 80.
      if (u >= 0xDC00 || i >= units) {
        out.resize(start);
        return false;
      }
      const uint32_t lo = le16(p + 2 * i);
      if (lo < 0xDC00 || lo > 0xDFFF) {
        out.resize(start);
        return false;
      }
      ++i;
      const uint32_t cp = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
      *w++ = char(0xF0 | cp >> 18);
      *w++ = char(0x80 | (cp >> 12 & 0x3F));
      *w++ = char(0x80 | (cp >> 6 & 0x3F));
      *w++ = char(0x80 | (cp & 0x3F));
      continue;
    }
    *w++ = char(0xE0 | u >> 12);
    *w++ = char(0x80 | (u >> 6 & 0x3F));
    *w++ = char(0x80 | (u & 0x3F));
  }
  // This shrinks to the bytes actually written. For example, "Aé" fills 3 of the 6 bytes reserved
  // for its two units. Units = size / 2 drops any odd trailing byte.
  out.resize(size_t(w - out.data()));
  return true;
}

std::expected<bool, XlsxError> read_wide_string_into(Cursor& cursor, uint32_t max_chars, bool nullable,
                                                     std::string& out) {
  // out is cleared first, so a reused buffer never carries old text, including when a null string
  // returns false.
  out.clear();
  auto count = cursor.read_u32();
  if (!count) return std::unexpected(std::move(count.error()));
  if (nullable && *count == kNullString) return false;
  // The limit is checked before any bytes are taken, so a huge count fails as too large without
  // reading. After the check, count * 2 cannot overflow size_t.
  if (*count > max_chars) return std::unexpected(XlsxError::too_large("XLSB string length exceeds its limit"));
  auto units = cursor.take(size_t{*count} * 2);
  if (!units) return std::unexpected(std::move(units.error()));
  if (!utf16le_to_utf8(*units, out)) return std::unexpected(spreadsheet_error("invalid UTF-16 string"));
  return true;
}

std::expected<std::optional<std::string>, XlsxError> read_wide_string(Cursor& cursor, uint32_t max_chars,
                                                                      bool nullable) {
  std::string text;
  auto present = read_wide_string_into(cursor, max_chars, nullable, text);
  if (!present) return std::unexpected(std::move(present.error()));
  if (!*present) return std::nullopt;
  return text;
}

std::expected<void, XlsxError> read_rich_string_into(Cursor& cursor, std::string& out) {
  // Bit 0 of the flags announces formatting runs and bit 1 phonetic data. Only the main text is
  // kept in out.
  auto flags = cursor.read_u8();
  if (!flags) return std::unexpected(std::move(flags.error()));
  if (auto text = read_wide_string_into(cursor, kMaxTextChars, false, out); !text) {
    return std::unexpected(std::move(text.error()));
  }
  if (*flags & 0x01) {
    auto runs = cursor.read_u32();
    if (!runs) return std::unexpected(std::move(runs.error()));
    // Capping the run count first bounds the size passed to take.
    if (*runs > kMaxRichRuns) return std::unexpected(spreadsheet_error("too many rich-text runs"));
    if (auto skip = cursor.take(size_t{*runs} * kRichRunBytes); !skip) return std::unexpected(std::move(skip.error()));
  }
  if (*flags & 0x02) {
    // Phonetic text goes to its own buffer and is discarded, so out keeps only the main text.
    std::string phonetic;
    if (auto text = read_wide_string_into(cursor, kMaxTextChars, false, phonetic); !text) {
      return std::unexpected(std::move(text.error()));
    }
    auto runs = cursor.read_u32();
    if (!runs) return std::unexpected(std::move(runs.error()));
    if (*runs > kMaxPhoneticRuns) return std::unexpected(spreadsheet_error("too many phonetic runs"));
    // The declared runs are checked against the remaining bytes at their minimum size, and then
    // all the rest is consumed, so a later expect_end on this cursor always passes.
    if (cursor.remaining() < size_t{*runs} * kMinPhoneticRunBytes) return std::unexpected(truncated());
    // Phonetic runs come in more than one layout; whatever follows belongs to them.
    cursor.consume_rest();
  }
  return {};
}

std::expected<std::string, XlsxError> read_rich_string(Cursor& cursor) {
  std::string text;
  if (auto r = read_rich_string_into(cursor, text); !r) return std::unexpected(std::move(r.error()));
  return text;
}

}  // namespace tabryn::xlsb
