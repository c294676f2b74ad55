// The delimited-text reader: CSV, semicolon-separated and tab-separated text into a new one-sheet
// workbook, with the encoding guessed, the separator detected when not given, quoted fields and
// typed-value recognition of every field.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "tabryn/core/date.h"
#include "tabryn/model/cell_store.h"
#include "tabryn/xlsx/error.h"
#include "tabryn/xlsx/import_warnings.h"

namespace tabryn {
struct Workbook;
struct Sheet;
class StyleTable;
}  // namespace tabryn

namespace tabryn::csv {

// Records past this many are dropped; fields past kMaxFields of a record too (neither is held in
// memory, and a warning counts them).
inline constexpr uint32_t kMaxRecords = 1048576;
inline constexpr uint32_t kMaxFields = 16384;
// Separator detection reads at most this many characters and this many non-blank lines per candidate.
inline constexpr size_t kDetectMaxChars = 65536;
inline constexpr size_t kDetectMaxLines = 20;

struct CsvOptions {
  uint8_t date_system = 0;      // 0 for 1900, 1 for 1904; stored in the new workbook
  bool convert_values = true;   // typed-input recognition of every field, else every field is text
  uint8_t delimiter = 0;        // separator code 1-255, or 0 to detect it
  uint8_t quote = 0;            // quote code, or 0 for '"'
};

// The bytes as UTF-8 text: a UTF-8 byte-order mark is dropped and the rest decoded with U+FFFD for
// bad sequences; a UTF-16 mark (either order) decodes the code units after it; otherwise valid UTF-8
// is kept and anything else is read as windows-1252.
std::string decode_text(std::string_view bytes);

// The separator a text most likely uses: among ',', ';' and tab (in that order), the one found on
// every non-blank line of the first 20 (within 65,536 characters), preferring the largest smallest
// count per line, then the largest total; ',' when none is found on every line. `quote` toggles
// quoting, inside which nothing counts and line feeds do not end a line.
char32_t detect_delimiter(std::string_view text, char32_t quote);

// The import state the record store writes through.
struct ImportState {
  uint32_t row = 0;
  Sheet* sheet = nullptr;
  StyleTable* styles = nullptr;
  std::unordered_map<std::string, uint32_t> format_styles;  // number-format code -> style index
  DateSystem date_system = DateSystem::D1900;
  bool convert = true;
  // What the sheet could not hold, counted by the parser: records past the last row up to the last
  // one holding a character, and the most fields past the last column up to the last holding one.
  uint64_t records_past = 0;
  uint64_t rows_dropped = 0;
  uint64_t columns_dropped = 0;
  std::vector<CellSlot> row_cells;  // the row being stored, reused between records
};

// Writes one record as the row `state.row` from column A (empty fields store nothing, fields past
// the 16,384th are dropped) and moves to the next row. Gives false, storing nothing, once the row
// counter has reached 1,048,576.
bool store_record(std::span<const std::string> fields, ImportState& state);

// The whole text as a workbook with one sheet "Sheet1"; `csv_delimiter` holds the separator used and
// `date_system` the option's. The only failure is a separator equal to the quote character
// (NotSpreadsheet, "the delimiter and quote character must differ"); bad text never fails.
std::expected<Workbook, XlsxError> read_delimited(std::string_view bytes, const CsvOptions& options);
// The same, adding a warning when data lay past the sheet's limits: "rows past 1,048,576 were not
// read: {n}" and "columns past 16,384 were not read: {n}" (counts grouped by commas). Rows and fields
// that hold no character are not counted.
std::expected<Workbook, XlsxError> read_delimited(std::string_view bytes, const CsvOptions& options,
                                                  ImportWarnings& warnings);

}  // namespace tabryn::csv
