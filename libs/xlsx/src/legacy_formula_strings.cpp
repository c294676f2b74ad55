// String operands and 3-D sheet links of legacy formulas. Both read counts and indexes straight from
// the file, so every one is checked against what is really there before it is used.
#include "tabryn/xlsx/legacy_formula_strings.h"

#include <string_view>

#include "tabryn/xlsx/text_decode.h"

namespace tabryn::xls {

namespace {

void append_latin1(std::string& out, uint8_t byte) {
  if (byte < 0x80) {
    out += char(byte);
  } else {
    out += char(0xC0 | (byte >> 6));
    out += char(0x80 | (byte & 0x3F));
  }
}

// The sheet's name when the index names one of the workbook's sheets.
const std::string* sheet_name(const ExternSheetTables& tables, int16_t index) {
  if (index < 0 || size_t(index) >= tables.sheet_names.size()) return nullptr;
  return &tables.sheet_names[size_t(index)];
}

}  // namespace

std::expected<std::string, std::string> read_formula_string(FormulaTokenReader& reader, uint16_t char_count,
                                                            bool high_byte) {
  const size_t size = high_byte ? size_t(char_count) * 2 : size_t(char_count);
  if (reader.pos > reader.bytes.size() || reader.bytes.size() - reader.pos < size) {
    return std::unexpected(std::string("truncated formula"));
  }
  const auto operand = reader.bytes.subspan(reader.pos, size);
  reader.pos += size;
  if (high_byte) {
    return text::decode_utf16_bytes(
        std::string_view(reinterpret_cast<const char*>(operand.data()), operand.size()), false);
  }
  std::string out;
  out.reserve(size);
  for (uint8_t b : operand) append_latin1(out, b);
  return out;
}

std::expected<ExternSheetRef, std::string> resolve_extern_sheet(const ExternSheetTables& tables, uint16_t xti_index) {
  if (xti_index >= tables.entries.size()) return std::unexpected(std::string("reference to a missing sheet link"));
  const ExternSheetEntry& e = tables.entries[xti_index];
  if (e.supbook >= tables.supbook_is_self.size()) {
    return std::unexpected(std::string("reference to a missing workbook link"));
  }
  if (!tables.supbook_is_self[e.supbook]) {
    return std::unexpected(std::string("references to other workbooks (external links)"));
  }
  const std::string* first = sheet_name(tables, e.first_sheet);
  const std::string* last = sheet_name(tables, e.last_sheet);
  if (!first || !last) return ExternNoSheet{};
  if (e.first_sheet == e.last_sheet) return ExternOneSheet{*first};
  return ExternSheetSpan{*first, *last};
}

}  // namespace tabryn::xls
