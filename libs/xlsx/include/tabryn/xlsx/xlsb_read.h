// Importing binary workbooks (.xlsb) as data: the sheet list and date system of the workbook part,
// the shared strings, and each worksheet's saved cell values and merged ranges. Formulas arrive as
// their saved results; formatting and everything else is left out, which the report's first
// sentence says. The result is a new Workbook with its import report; nothing is written as .xlsb.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tabryn/core/value.h"
#include "tabryn/model/sheet.h"
#include "tabryn/model/workbook.h"
#include "tabryn/xlsx/error.h"
#include "tabryn/xlsx/import_warnings.h"

namespace tabryn::xlsb {

// Sheet entries of the workbook's sheet list, whatever their kind.
inline constexpr size_t kMaxSheets = 1024;
// Unique shared strings a shared-string part may declare.
inline constexpr uint32_t kMaxSharedStrings = 1'000'000;
// Non-empty cells of one import, over all its sheets.
inline constexpr uint64_t kMaxCells = 1'000'000;
// UTF-8 bytes of all decoded text of one import: shared strings and cell strings together.
inline constexpr uint64_t kMaxTextBytes = 67'108'864;
// Merged ranges of one sheet.
inline constexpr size_t kMaxMerges = 100'000;
// Token bytes of one saved formula (never decoded, only stepped over).
inline constexpr uint32_t kMaxFormulaTokenBytes = 16'384;
// Column spans of one row header.
inline constexpr uint32_t kMaxRowSpans = 16;
// The largest sheet tab id.
inline constexpr uint32_t kMaxTabId = 65535;

inline constexpr std::string_view kImportNote =
    "XLSB data-only import: formulas become their saved results and will not recalculate. Formatting, charts, "
    "images, macros and other features are not imported; dates, currency and percentages may display as numbers. "
    "Save a new .xlsx file; XLSB saving is not supported.";
inline constexpr std::string_view kModuleSheetsSkipped = "XLSB module sheets were skipped.";
inline constexpr std::string_view kOtherSheetsSkipped = "XLSB non-worksheet sheets were skipped.";
inline constexpr std::string_view kInvalidMergesSkipped = "Invalid XLSB merged ranges were skipped.";

// One entry of the workbook's sheet list, in file order.
struct SheetEntry {
  std::string name;                   // at most 31 characters, not yet checked against the name rules
  std::optional<std::string> rel_id;  // relationship id of the sheet's part (at most 255 characters)
  uint8_t state = 0;                  // 0 visible, 1 hidden, 2 very hidden
  bool operator==(const SheetEntry&) const = default;
};

// The counters that the shared strings and every worksheet of one import add to.
struct ImportBudget {
  uint64_t cells = 0;       // non-empty cells imported so far
  uint64_t text_bytes = 0;  // UTF-8 bytes of text decoded so far (saturating)
};

// The whole import of a package's bytes. Any failure ends it; nothing of a partly built workbook is
// returned. Errors are NotSpreadsheet texts after "XLSB: ", TooLarge texts for the limits above and
// the package layer's own errors.
std::expected<std::pair<Workbook, ImportWarnings>, XlsxError> read(std::string_view bytes);

// The workbook part: its sheet list, in order; sets the workbook's date system from the workbook
// properties (the last such record wins).
std::expected<std::vector<SheetEntry>, XlsxError> read_workbook_records(std::string_view part, Workbook& book,
                                                                        ImportWarnings& report);

// The shared-string part: one shared text per item, in order, each counted in the budget's text.
std::expected<std::vector<Value>, XlsxError> read_shared_strings(std::string_view part, ImportBudget& budget,
                                                                 ImportWarnings& report);

// One worksheet part as a new sheet named `name` (already approved by the caller): the saved values
// of its cells (no formulas, style 0) and its merged ranges. Cells referring to a shared string
// share entry i of `shared_strings`.
std::expected<Sheet, XlsxError> read_worksheet(std::string_view part, std::string_view name,
                                               std::span<const Value> shared_strings, ImportBudget& budget,
                                               ImportWarnings& report);

// The number of an RK value (MS-XLSB RkNumber), before any finiteness test.
double rk_number(uint32_t rk) noexcept;

}  // namespace tabryn::xlsb
