// Importing legacy (BIFF8) .xls workbooks as data: the workbook globals (sheets, formats, shared
// strings, names, external-link tables) and each worksheet's cells, formulas, merges, columns and
// rows. The result is a new Workbook with its import report; nothing is ever written as .xls.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tabryn/core/value.h"
#include "tabryn/model/sheet.h"
#include "tabryn/model/workbook.h"
#include "tabryn/model/workbook_settings.h"
#include "tabryn/xlsx/biff_records.h"
#include "tabryn/xlsx/error.h"
#include "tabryn/xlsx/import_warnings.h"
#include "tabryn/xlsx/xls_formula.h"


namespace tabryn::xls {

inline constexpr size_t kMaxSheetRecords = 4096;
inline constexpr size_t kMaxNameRecords = 65536;
inline constexpr size_t kMaxXfRecords = 65536;
inline constexpr size_t kMaxExternNames = 65536;
inline constexpr uint32_t kMaxSharedStrings = 4'000'000;
inline constexpr size_t kMaxMergedRanges = 100'000;

inline constexpr std::string_view kImportNote =
    "Imported from a legacy .xls (BIFF8) workbook: values, formulas, number formats, merged cells, column widths, "
    "row heights and defined names were read. Fonts, fills, borders, charts, pictures, comments and other features "
    "are not imported yet. Save as .xlsx; saving .xls is not supported.";

struct BoundSheet {
  uint32_t offset = 0;
  SheetVisibility visibility = SheetVisibility::Visible;
  uint8_t sheet_type = 0;  // 0 worksheet or dialog, 1 macro sheet, 2 chart, others (6: VBA module)
  std::string name;
};

struct NameRecord {
  std::string name;
  std::vector<uint8_t> tokens;
  std::vector<uint8_t> extra;
  bool builtin = false;
  uint8_t builtin_code = 0;
  uint16_t sheet_scope = 0;  // 0 workbook-wide, else the 1-based position of a sheet record
  bool hidden = false;
  bool macro = false;
};

// What the globals substream gives every sheet.
struct Globals {
  std::vector<BoundSheet> sheets;
  std::vector<NameRecord> names;
  FormulaContext context;
  std::vector<uint16_t> xf_formats;          // number-format index per XF record
  std::map<uint16_t, std::string> formats;   // FORMAT records
  std::vector<Value> strings;                // the shared-string table
  std::vector<uint32_t> xf_styles;           // style index per XF record
  bool date1904 = false;
  bool precision_as_displayed = false;
};

struct SheetRead {
  Sheet sheet;
  CalcSettings calc;
};

// One worksheet substream: the sheet, nothing when the substream is not a BIFF8 worksheet (the
// caller skips it), or an error that ends the import.
std::expected<std::optional<SheetRead>, XlsxError> read_sheet(std::span<const uint8_t> stream, const BoundSheet& record,
                                                              const Globals& globals, Budget& budget,
                                                              ImportWarnings& warnings);

// The shared-string table of an SST record.
std::expected<std::vector<Value>, XlsxError> read_sst(RecordCursor& cursor, Budget& budget);


// The whole import of a compound file's bytes.
std::expected<std::pair<Workbook, ImportWarnings>, XlsxError> read_globals(std::span<const uint8_t> bytes);
std::expected<std::pair<Workbook, ImportWarnings>, XlsxError> read_globals(std::string_view bytes);

// A number as stored: infinite or NaN is #NUM!, negative zero is 0.
Value number_value(double x);
// The number of an RK value.
Value rk_value(uint32_t rk);

}  // namespace tabryn::xls
