// A small BIFF8 writer for tests and benchmarks: records, the usual cell records and a whole
// Workbook stream (globals with their sheet records, then each sheet's substream) inside a compound file.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "cfb_writer.h"

namespace tabryn::test_biff {

// Little-endian field encoders; f64 writes the IEEE bits of the double with the low word first.
inline std::string u8(uint8_t v) { return std::string(1, char(v)); }
inline std::string u16(uint16_t v) { return {char(v & 0xFF), char(v >> 8)}; }
inline std::string u32(uint32_t v) { return u16(uint16_t(v & 0xFFFF)) + u16(uint16_t(v >> 16)); }
inline std::string f64(double x) {
  const uint64_t b = std::bit_cast<uint64_t>(x);
  return u32(uint32_t(b)) + u32(uint32_t(b >> 32));
}
// A record is its type, a 16-bit payload length and the payload. The payload must fit in 65535
// bytes, since nothing splits it into further records.
inline std::string rec(uint16_t type, const std::string& data) { return u16(type) + u16(uint16_t(data.size())) + data; }

// Characters of an ASCII text, 8-bit or as UTF-16 units.
inline std::string chars(const std::string& text, bool wide) {
  if (!wide) return text;
  std::string out;
  // Each byte becomes a 16-bit unit with a zero high byte, so a byte above 0x7F maps to the code
  // point of the same value.
  for (char c : text) out += u16(uint8_t(c));
  return out;
}
// XLUnicodeString: 16-bit count, option byte, characters.
inline std::string str16(const std::string& text, bool wide = false) {
  // The count is text.size(), which is the character count here because chars writes one input
  // byte per character in either form.
  return u16(uint16_t(text.size())) + u8(wide ? 1 : 0) + chars(text, wide);
}
// ShortXLUnicodeString: 8-bit count, option byte, characters.
inline std::string str8(const std::string& text, bool wide = false) {
  return u8(uint8_t(text.size())) + u8(wide ? 1 : 0) + chars(text, wide);
}

inline std::string bof(uint16_t type, uint16_t version = 0x0600) {
  // The payload is the version (0x0600 by default), the substream type, then 12 zero bytes for the
  // remaining fields.
  return rec(0x0809, u16(version) + u16(type) + std::string(12, '\0'));
}
inline std::string eof() { return rec(0x000A, ""); }

// Every cell record begins with row, column and XF index, in that order.
inline std::string cell_head(uint16_t row, uint16_t col, uint16_t xf) { return u16(row) + u16(col) + u16(xf); }
inline std::string number(uint16_t row, uint16_t col, double x, uint16_t xf = 0) {
  return rec(0x0203, cell_head(row, col, xf) + f64(x));
}
inline std::string rk(uint16_t row, uint16_t col, uint32_t v, uint16_t xf = 0) {
  // v is written as given, so callers pass an already encoded RK value.
  return rec(0x027E, cell_head(row, col, xf) + u32(v));
}
inline std::string label(uint16_t row, uint16_t col, const std::string& text, uint16_t xf = 0) {
  return rec(0x0204, cell_head(row, col, xf) + str16(text));
}
inline std::string labelsst(uint16_t row, uint16_t col, uint32_t index, uint16_t xf = 0) {
  // index refers to a string in the SST record.
  return rec(0x00FD, cell_head(row, col, xf) + u32(index));
}
inline std::string blank(uint16_t row, uint16_t col, uint16_t xf) { return rec(0x0201, cell_head(row, col, xf)); }
// A FORMULA record with a numeric saved value.
inline std::string formula_cell(uint16_t row, uint16_t col, double saved, const std::string& tokens,
                           const std::string& extra = "", uint16_t xf = 0) {
  // After the saved value come 16-bit option flags and a 32-bit field, both zero, then the token
  // length and the tokens. extra is appended after the tokens.
  return rec(0x0006, cell_head(row, col, xf) + f64(saved) + u16(0) + u32(0) + u16(uint16_t(tokens.size())) + tokens +
                         extra);
}
// A FORMULA record whose saved value is of a special kind (b0: 0 string, 1 bool, 2 error, 3 empty text).
inline std::string formula_special(uint16_t row, uint16_t col, uint8_t kind, uint8_t payload, const std::string& tokens,
                                   uint16_t xf = 0) {
  // The kind goes in the first byte and the payload in the third. The final 0xFFFF marks the 8
  // bytes as a special value rather than a double.
  const std::string value = u8(kind) + u8(0) + u8(payload) + u8(0) + u8(0) + u8(0) + u16(0xFFFF);
  return rec(0x0006, cell_head(row, col, xf) + value + u16(0) + u32(0) + u16(uint16_t(tokens.size())) + tokens);
}
// A STRING record, which carries the text result of a string formula.
inline std::string string_record(const std::string& text) { return rec(0x0207, str16(text)); }
inline std::string shrfmla(uint16_t r1, uint16_t r2, uint8_t c1, uint8_t c2, const std::string& tokens) {
  // The reserved byte is 0 and the use count is 1, followed by the token length and the tokens.
  return rec(0x04BC, u16(r1) + u16(r2) + u8(c1) + u8(c2) + u8(0) + u8(1) + u16(uint16_t(tokens.size())) + tokens);
}
inline std::string array_record(uint16_t r1, uint16_t r2, uint8_t c1, uint8_t c2, const std::string& tokens) {
  // The 6 zero bytes cover option flags and an unused field before the token length.
  return rec(0x0221, u16(r1) + u16(r2) + u8(c1) + u8(c2) + std::string(6, '\0') + u16(uint16_t(tokens.size())) + tokens);
}
// The token that points a formula at the shared or array formula of its host cell.
inline std::string exp_token(uint16_t host_row, uint16_t host_col) { return u8(0x01) + u16(host_row) + u16(host_col); }

// Tokens.
inline std::string t_int(uint16_t v) { return u8(0x1E) + u16(v); }
inline std::string t_num(double x) { return u8(0x1F) + f64(x); }
inline std::string t_ref(uint16_t row, uint8_t col, bool row_rel = true, bool col_rel = true, uint8_t token = 0x24) {
  // The relative flags go in the top bits of the column word: 0x4000 marks the column relative and
  // 0x8000 the row. For example, t_ref(0, 2) writes column word 0xC002. token lets a caller pick
  // another class of the same reference token.
  return u8(token) + u16(row) + u16(uint16_t(col | (col_rel ? 0x4000 : 0) | (row_rel ? 0x8000 : 0)));
}
inline std::string t_area(uint16_t r1, uint16_t r2, uint8_t c1, uint8_t c2, bool rel = true, uint8_t token = 0x25) {
  // rel sets both flags on both columns, or neither.
  const uint16_t flags = rel ? 0xC000 : 0;
  return u8(token) + u16(r1) + u16(r2) + u16(uint16_t(c1 | flags)) + u16(uint16_t(c2 | flags));
}
inline std::string t_func(uint16_t number) { return u8(0x21) + u16(number); }
// For a variable-argument function, the argument count comes before the function number.
inline std::string t_funcvar(uint8_t argc, uint16_t number) { return u8(0x22) + u8(argc) + u16(number); }
inline std::string t_name(uint32_t index) { return u8(0x23) + u32(index); }
// xti indexes the EXTERNSHEET table; the 3D column words carry no relative flags.
inline std::string t_ref3d(uint16_t xti, uint16_t row, uint8_t col) { return u8(0x3A) + u16(xti) + u16(row) + u16(col); }
inline std::string t_area3d(uint16_t xti, uint16_t r1, uint16_t r2, uint8_t c1, uint8_t c2) {
  return u8(0x3B) + u16(xti) + u16(r1) + u16(r2) + u16(c1) + u16(c2);
}
// Tokens are in reverse Polish order, so t_add follows its two operand tokens.
inline const std::string t_add = u8(0x03);

// Globals records.
inline std::string xf(uint16_t format_index) { return rec(0x00E0, u16(0) + u16(format_index) + std::string(16, '\0')); }
inline std::string format_record(uint16_t index, const std::string& code) { return rec(0x041E, u16(index) + str16(code)); }
inline std::string sst(const std::vector<std::string>& strings, uint32_t declared) {
  // Both the total and unique counts are set to declared, which may differ from strings.size().
  // Each string is written as an 8-bit XLUnicodeString.
  std::string data = u32(declared) + u32(declared);
  for (const std::string& s : strings) data += str16(s);
  return rec(0x00FC, data);
}
// A SUPBOOK for this workbook: the sheet count followed by the 0x0401 self-reference marker.
inline std::string supbook_self(uint16_t sheets) { return rec(0x01AE, u16(sheets) + u16(0x0401)); }
// An external SUPBOOK with one sheet, the file name and one sheet named "S".
inline std::string supbook_external(const std::string& file) { return rec(0x01AE, u16(1) + str16(file) + str16("S")); }
struct Xti {
  uint16_t supbook, first, last;
};
inline std::string externsheet(const std::vector<Xti>& xtis) {
  std::string data = u16(uint16_t(xtis.size()));
  // Each XTI is a SUPBOOK index followed by first and last sheet indexes.
  for (const Xti& x : xtis) data += u16(x.supbook) + u16(x.first) + u16(x.last);
  return rec(0x0017, data);
}
// A NAME record; a built-in name passes its one-character code as the name.
inline std::string name_record(const std::string& text, const std::string& tokens, uint16_t sheet_scope = 0,
                        uint16_t flags = 0) {
  // The layout is flags, a zero shortcut key, name length, token length, a zero field and the
  // sheet scope. Four zero lengths for the optional texts follow, then a 0 option byte so the name
  // is read as 8-bit, then the name and tokens.
  return rec(0x0018, u16(flags) + u8(0) + u8(uint8_t(text.size())) + u16(uint16_t(tokens.size())) + u16(0) +
                         u16(sheet_scope) + u32(0) + u8(0) + text + tokens);
}

// state and type go into the sheet's BOUNDSHEET record; bof_type is the substream type of the
// sheet's own BOF.
struct SheetLayout {
  std::string name;
  std::string body;  // records between the sheet's BOF and EOF
  uint8_t type = 0;
  uint8_t state = 0;
  uint16_t bof_type = 0x0010;
};

struct BookLayout {
  std::string globals;  // records after the globals' BOF, before the sheet records
  std::string after_sheets;  // records after the sheet records (SST, names ...)
  std::vector<SheetLayout> sheets;
  // Setting this to false leaves out the globals EOF, so the globals run straight into the first
  // sheet substream.
  bool globals_eof = true;
};

// Works in two passes. It first sums every BOUNDSHEET record size to find where the first
// substream starts. It then writes each record with the running offset and appends the substreams
// in the same order. Example: with empty globals and after_sheets and one sheet named "S", the BOF
// is 20 bytes, the record 13 and the EOF 4, so the sheet's BOF sits at offset 37.
inline std::string workbook_stream(const BookLayout& b) {
  std::string head = bof(0x0005) + b.globals;
  size_t sheet_records = 0;
  // The sum covers the record header, offset, state and type, the str8 count and option bytes, and
  // the name. It must match what rec and str8 produce, which holds for 8-bit names.
  for (const SheetLayout& s : b.sheets) sheet_records += 4 + 4 + 2 + 2 + s.name.size();
  size_t offset = head.size() + sheet_records + b.after_sheets.size() + (b.globals_eof ? 4 : 0);
  std::string records, substreams;
  for (const SheetLayout& s : b.sheets) {
    records += rec(0x0085, u32(uint32_t(offset)) + u8(s.state) + u8(s.type) + str8(s.name));
    const std::string sub = bof(s.bof_type) + s.body + eof();
    offset += sub.size();
    substreams += sub;
  }
  return head + records + b.after_sheets + (b.globals_eof ? eof() : "") + substreams;
}

// The Workbook stream is the only entry of the compound file.
inline std::string xls_file(const BookLayout& b) { return test_cfb::build({{u"Workbook", workbook_stream(b)}}); }

}  // namespace tabryn::test_biff
