// Two steps of the legacy (BIFF8) formula decoder: a string operand read out of a formula's token
// stream, and the EXTERNSHEET index of a 3-D reference resolved to the sheet or sheets it names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace tabryn::xls {

// The token stream of one formula and the decoder's position in it (a byte offset).
struct FormulaTokenReader {
  std::span<const uint8_t> bytes;
  size_t pos = 0;
};

// A string operand of `char_count` characters at the reader's position: UTF-16LE code units when
// `high_byte` is set, else one byte per character (code points 0-255). An unpaired surrogate gives
// U+FFFD. "truncated formula" when the stream ends first; the position then stays where it was,
// otherwise it moves past the operand.
std::expected<std::string, std::string> read_formula_string(FormulaTokenReader& reader, uint16_t char_count,
                                                            bool high_byte);

// One XTI entry of the EXTERNSHEET record.
struct ExternSheetEntry {
  uint16_t supbook = 0;
  int16_t first_sheet = 0;
  int16_t last_sheet = 0;
};

// What the decoder needs of the workbook globals to resolve a 3-D reference.
struct ExternSheetTables {
  std::vector<ExternSheetEntry> entries;
  std::vector<bool> supbook_is_self;  // one per SUPBOOK record: true for the workbook itself
  std::vector<std::string> sheet_names;  // by BIFF sheet index
};

// The outcome of a resolution: an index naming no sheet of the workbook, one sheet, or a span of two
// sheets (first and last as the entry has them, even when the first comes after the last).
struct ExternNoSheet {
  bool operator==(const ExternNoSheet&) const = default;
};
struct ExternOneSheet {
  std::string name;
  bool operator==(const ExternOneSheet&) const = default;
};
struct ExternSheetSpan {
  std::string first;
  std::string last;
  bool operator==(const ExternSheetSpan&) const = default;
};
using ExternSheetRef = std::variant<ExternNoSheet, ExternOneSheet, ExternSheetSpan>;

// Resolves XTI entry `xti_index`. Fails with "reference to a missing sheet link" (no such entry),
// "reference to a missing workbook link" (no such SUPBOOK) or "references to other workbooks
// (external links)" (a SUPBOOK of another file); a sheet index outside the workbook gives no sheet.
std::expected<ExternSheetRef, std::string> resolve_extern_sheet(const ExternSheetTables& tables, uint16_t xti_index);

}  // namespace tabryn::xls
