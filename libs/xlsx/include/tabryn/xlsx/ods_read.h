// Importing OpenDocument spreadsheets (.ods) as data: the cell values with the saved results of
// formulas, dates, times and percentages with a number format, merged ranges and sheet names.
// The result is a new Workbook with its import report; nothing is ever written as ODS.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tabryn/model/workbook.h"
#include "tabryn/xlsx/error.h"

namespace tabryn {
class Package;
}

namespace tabryn::ods {

// Always the first sentence of a successful import's report.
inline constexpr std::string_view kDataOnlyNote =
    "ODS data-only import: formulas become their saved results and will not recalculate. Source formatting, "
    "charts, images and other features are not imported. Save a new .xlsx file; ODS saving is not supported.";
inline constexpr std::string_view kRenamedSheetsNote =
    "Some ODS sheet names were shortened or renamed to valid, unique XLSX sheet names.";
inline constexpr std::string_view kUnsupportedValueNote =
    "Some ODS values or formula caches were unsupported or missing; their displayed text (or raw value) was kept as "
    "text. A formula without either is marked [Unavailable ODS formula result].";
inline constexpr std::string_view kUnavailableFormulaResult = "[Unavailable ODS formula result]";
inline constexpr std::string_view kUnsupportedValue = "[Unsupported ODS value]";

// The media type the "mimetype" entry holds, without a line end.
inline constexpr std::string_view kMimeType = "application/vnd.oasis.opendocument.spreadsheet";

// The manifest and content.xml are read whole, up to this size each.
inline constexpr uint64_t kMaxPartBytes = 536870912;
// Elements open at once in the manifest and in content.xml.
inline constexpr size_t kMaxXmlDepth = 256;
inline constexpr size_t kMaxSheets = 1024;
inline constexpr size_t kMaxAttributeBytes = 1048576;
inline constexpr size_t kMaxCellTextBytes = 1048576;
inline constexpr uint32_t kMaxRepeatedSpaces = 1048576;
// Workbook-wide import limits, counted over placed cells.
inline constexpr uint64_t kMaxCells = 1000000;
inline constexpr uint64_t kMaxMerges = 100000;
inline constexpr uint64_t kMaxTextBytes = 67108864;
// The latest serial number a duration may reach (the last day of the year 9999).
inline constexpr double kMaxDurationDays = 2958465;

// The workbook and the sentences of its import report, or the first failure. Formulas become their
// saved results; nothing of the partly read workbook survives a failure.
std::expected<std::pair<Workbook, std::vector<std::string>>, XlsxError> read(std::string_view bytes);

// Whether the bytes are a ZIP package whose entry named exactly "mimetype" (case kept, wherever it
// stands, however compressed) declares 46 bytes and holds exactly the spreadsheet media type.
// Never fails: anything unreadable is false.
bool is_ods_package(std::string_view bytes);
// The same check on a package opened already (the content sniffer opens it once for all checks).
bool is_ods_package(const Package& pkg);

// The checks on META-INF/manifest.xml: one manifest:manifest root, nesting, no DOCTYPE, and no
// encryption-data anywhere (encrypted documents are refused).
std::expected<void, XlsxError> read_manifest(std::string_view bytes);

// An office:date-value: "YYYY-MM-DD" (years 1900 to 9999) optionally followed by "Thh:mm:ss" with
// an optional decimal fraction of the seconds. The 1900-system serial number and the number format
// to show it with ("yyyy-mm-dd" or "yyyy-mm-dd hh:mm:ss.000"); nothing for any other text.
std::optional<std::pair<double, std::string_view>> parse_date_value(std::string_view text);
// An ISO 8601 duration of days, hours, minutes and seconds ("PT12H", "-P1DT1H30M", "PT1.5S") as a
// number of days, at most 2,958,465; nothing for years, months, weeks, fractions other than of
// seconds, or any other text.
std::optional<double> parse_duration(std::string_view text);
// One or more digits, optionally '.' and one or more digits, as a finite number.
std::optional<double> is_plain_decimal(std::string_view text);
// A repeat or span count: absent gives 1; decimal digits with an optional '+' from 1 to `max`.
std::expected<uint32_t, XlsxError> parse_count(std::optional<std::string_view> text, uint32_t max);

}  // namespace tabryn::ods
