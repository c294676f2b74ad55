// BIFF8 records and the field cursor. Sizes come from the file, so every read checks what is really
// there, and string buffers are reserved from the bytes present, never from a declared count.
#include "tabryn/xlsx/biff_records.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "tabryn/xlsx/reader_ops.h"
#include "tabryn/xlsx/text_decode.h"

namespace tabryn {

namespace biff {

// Reads one header of four bytes (type, then payload size, each a little-endian 16-bit value) and
// its payload; `pos` moves only on success. For example, header bytes 06 02 10 00 give type 0x0206
// and a 16-byte payload, and `pos` advances by 20. At the end of the stream it returns nothing
// rather than an error.
std::expected<std::optional<RawRecord>, XlsxError> read_raw_record(std::span<const uint8_t> stream, size_t& pos) {
  if (pos >= stream.size()) return std::nullopt;
  // The subtraction cannot wrap, because the check above has already established that `pos` <
  // size.
  if (stream.size() - pos < 4) return std::unexpected(xls::spreadsheet_error("truncated record header"));
  const uint16_t type = uint16_t(stream[pos] | stream[pos + 1] << 8);
  const size_t size = size_t(stream[pos + 2] | stream[pos + 3] << 8);
  if (stream.size() - pos - 4 < size) return std::unexpected(xls::spreadsheet_error("truncated record"));
  RawRecord r{type, stream.subspan(pos + 4, size)};
  pos += 4 + size;
  return r;
}

// Joins the CONTINUE records that directly follow a record as further pieces of it, so that field
// readers can cross the split. Once kMaxPieces pieces are held, any remaining CONTINUE records are
// left to be read as records of their own.
std::expected<std::optional<Record>, XlsxError> next_record(std::span<const uint8_t> stream, size_t& pos) {
  auto first = read_raw_record(stream, pos);
  if (!first || !first->has_value()) {
    if (!first) return std::unexpected(std::move(first.error()));
    return std::nullopt;
  }
  Record rec;
  rec.record_type = (*first)->type;
  rec.pieces.push_back((*first)->data);
  // Peeks at the next type without consuming it; fewer than two bytes left ends the joining.
  while (stream.size() - pos >= 2 && uint16_t(stream[pos] | stream[pos + 1] << 8) == kContinue &&
         rec.pieces.size() < kMaxPieces) {
    auto more = read_raw_record(stream, pos);
    if (!more) return std::unexpected(std::move(more.error()));
    // At least two bytes remain here, so the read either fails or yields a record, never the
    // end-of-stream nothing.
    rec.pieces.push_back((*more)->data);
  }
  return rec;
}

}  // namespace biff

namespace xls {

namespace {

XlsxError short_record() { return spreadsheet_error("record is shorter than its contents"); }

}  // namespace

XlsxError spreadsheet_error(std::string_view message) { return xlsx::xls_error(message); }

std::expected<void, XlsxError> count_cells(Budget& budget) {
  // The counter is incremented before the test, so the first cell past kMaxCells is the one that
  // fails.
  if (++budget.cells > kMaxCells) return std::unexpected(XlsxError::too_large("XLS: more than 4 million cells"));
  return {};
}

std::expected<void, XlsxError> count_text(Budget& budget, uint64_t bytes) {
  // Saturating addition: a huge `bytes` pins the total at UINT64_MAX, which still fails the limit
  // instead of wrapping below it.
  budget.text_bytes = budget.text_bytes > UINT64_MAX - bytes ? UINT64_MAX : budget.text_bytes + bytes;
  if (budget.text_bytes > kMaxTextBytes) return std::unexpected(XlsxError::too_large("XLS: more than 256 MB of text"));
  return {};
}

std::expected<void, XlsxError> count_record(Budget& budget) {
  if (budget.records < UINT64_MAX) ++budget.records;
  if (budget.records > budget.record_limit) return std::unexpected(XlsxError::too_large("XLS: too many records"));
  return {};
}

// Steps over exhausted pieces and reports whether a byte can be read. When the last piece is used
// up, the cursor stays on it and false comes back.
bool RecordCursor::settle() noexcept {
  while (piece_ < pieces_.size() && offset_ >= pieces_[piece_].size()) {
    if (piece_ + 1 >= pieces_.size()) return false;
    ++piece_;
    offset_ = 0;
  }
  return piece_ < pieces_.size();
}

// All wider reads are built from this one, so a 16-, 32- or 64-bit field may straddle a CONTINUE
// boundary.
std::expected<uint8_t, XlsxError> RecordCursor::read_u8() {
  if (!settle()) return std::unexpected(short_record());
  return pieces_[piece_][offset_++];
}

std::expected<uint16_t, XlsxError> RecordCursor::read_u16() {
  auto a = read_u8();
  if (!a) return std::unexpected(a.error());
  auto b = read_u8();
  if (!b) return std::unexpected(b.error());
  return uint16_t(*a | *b << 8);
}

std::expected<uint32_t, XlsxError> RecordCursor::read_u32() {
  auto a = read_u16();
  if (!a) return std::unexpected(a.error());
  auto b = read_u16();
  if (!b) return std::unexpected(b.error());
  return uint32_t(*a) | uint32_t(*b) << 16;
}

std::expected<double, XlsxError> RecordCursor::read_f64() {
  auto lo = read_u32();
  if (!lo) return std::unexpected(lo.error());
  auto hi = read_u32();
  if (!hi) return std::unexpected(hi.error());
  // Little-endian: the low word comes first in the file.
  return std::bit_cast<double>(uint64_t(*hi) << 32 | *lo);
}

// Crosses pieces as needed; a failure leaves the cursor advanced by whatever bytes were present.
std::expected<void, XlsxError> RecordCursor::skip(size_t n) {
  while (n > 0) {
    if (!settle()) return std::unexpected(short_record());
    const size_t take = std::min(n, pieces_[piece_].size() - offset_);
    offset_ += take;
    n -= take;
  }
  return {};
}

size_t RecordCursor::remaining() const noexcept {
  if (piece_ >= pieces_.size()) return 0;
  size_t n = pieces_[piece_].size() - std::min(offset_, pieces_[piece_].size());
  for (size_t i = piece_ + 1; i < pieces_.size(); ++i) n += pieces_[i].size();
  return n;
}

// Copies every unread byte across all pieces and leaves the cursor at the end of the last piece.
std::vector<uint8_t> RecordCursor::read_rest() {
  std::vector<uint8_t> out;
  out.reserve(remaining());
  while (settle()) {
    const auto p = pieces_[piece_];
    out.insert(out.end(), p.begin() + ptrdiff_t(offset_), p.end());
    offset_ = p.size();
  }
  return out;
}

// The reservation is capped by the bytes really present, so a large declared count cannot allocate
// ahead of the data.
std::expected<std::string, XlsxError> RecordCursor::read_chars(size_t count, bool high_byte) {
  if (count > biff::kMaxStringChars) return std::unexpected(spreadsheet_error("string too long"));
  std::vector<uint16_t> units;
  units.reserve(std::min(count, remaining()));
  for (size_t i = 0; i < count; ++i) {
    // Only when a piece is exhausted before a character does the next piece begin with its own
    // option byte. For example, 3 eight-bit characters with 2 left in this piece read the third
    // after the continuation's byte 0x01, as one 16-bit unit.
    if (piece_ < pieces_.size() && offset_ >= pieces_[piece_].size()) {
      // A string split by a CONTINUE record: the new piece starts with its own option byte.
      const size_t before = piece_;
      // If settle could not move to a new piece, no option byte is read and the read below fails
      // as a short record.
      if (settle() && piece_ != before) {
        high_byte = (pieces_[piece_][offset_++] & 0x01) != 0;
      }
    }
    if (high_byte) {
      auto u = read_u16();
      if (!u) return std::unexpected(u.error());
      units.push_back(*u);
    } else {
      auto u = read_u8();
      if (!u) return std::unexpected(u.error());
      units.push_back(*u);
    }
  }
  return text::decode_utf16(units, false);
}

std::expected<std::string, XlsxError> RecordCursor::read_short_string() {
  auto n = read_u8();
  if (!n) return std::unexpected(n.error());
  auto opt = read_u8();
  if (!opt) return std::unexpected(opt.error());
  return read_chars(*n, (*opt & 0x01) != 0);
}

std::expected<std::string, XlsxError> RecordCursor::read_string() {
  auto n = read_u16();
  if (!n) return std::unexpected(n.error());
  auto opt = read_u8();
  if (!opt) return std::unexpected(opt.error());
  return read_chars(*n, (*opt & 0x01) != 0);
}

// Option bit 0x08 adds a 16-bit run count and bit 0x04 a 32-bit phonetic size, both stored before
// the characters. The trailing data (4 bytes per run, then the phonetic block) is skipped after
// the text.
std::expected<std::string, XlsxError> RecordCursor::read_rich_string() {
  auto n = read_u16();
  if (!n) return std::unexpected(n.error());
  auto opt = read_u8();
  if (!opt) return std::unexpected(opt.error());
  uint64_t runs = 0, phonetic = 0;
  if (*opt & 0x08) {
    auto r = read_u16();
    if (!r) return std::unexpected(r.error());
    runs = *r;
  }
  if (*opt & 0x04) {
    auto p = read_u32();
    if (!p) return std::unexpected(p.error());
    phonetic = *p;
  }
  auto text = read_chars(*n, (*opt & 0x01) != 0);
  if (!text) return text;
  // Computed in 64 bits, so the largest values (4 × 65535 + 2^32 − 1) cannot overflow. For
  // example, 2 runs and 10 phonetic bytes give 18 bytes to skip.
  const uint64_t trailing = 4 * runs + phonetic;
  if (remaining() < trailing) {
    return std::unexpected(spreadsheet_error("string formatting runs past the end of the record"));
  }
  if (auto s = skip(size_t(trailing)); !s) return std::unexpected(s.error());
  return text;
}

// A 16-bit token length, then everything left in the record. The first `cce` bytes become the
// tokens and the rest the extra bytes; for example, cce 7 with 12 bytes left gives 7 token bytes
// and 5 extra.
std::expected<FormulaBytes, XlsxError> RecordCursor::read_formula() {
  auto cce = read_u16();
  if (!cce) return std::unexpected(cce.error());
  std::vector<uint8_t> rest = read_rest();
  if (rest.size() < *cce) return std::unexpected(spreadsheet_error("formula runs past the end of its record"));
  FormulaBytes f;
  f.tokens.assign(rest.begin(), rest.begin() + *cce);
  f.extra.assign(rest.begin() + *cce, rest.end());
  return f;
}

}  // namespace xls
}  // namespace tabryn
