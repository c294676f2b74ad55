// Small operations the file readers share: the report push, naming a sheet read from a file, the
// ranges of the built-in print-area and print-titles names, a style with another number format,
// and the XLS reader's error.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tabryn/core/cell_ref.h"
#include "tabryn/xlsx/error.h"
#include "tabryn/xlsx/import_warnings.h"
#include "tabryn/xlsx/xml_tree.h"

namespace tabryn {
struct Sheet;
using SheetRef = std::shared_ptr<const Sheet>;
struct Workbook;
class StyleTable;
struct XlsxReadContext;
}  // namespace tabryn

namespace tabryn::xlsx {

// A part the read needs, parsed: a missing part is reported ("missing part {path}") and a damaged one
// skipped with its reason ("skipped {path}: …"), both as nothing; only a part over the size limit
// ends the read.
std::expected<std::optional<XmlElement>, XlsxError> require_part(XlsxReadContext& context, std::string_view path);

// Adds a copy of the sentence under the rules of warnings_push.
void warnings_push_str(ImportWarnings& warnings, std::string_view sentence);

// The name for the sheet about to be appended to `book`: the written name cleaned and cut to 31
// characters, "Sheet{position + 1}" when that leaves nothing but white space, then made unique
// (ASCII case ignored) by "{first 25 characters} (k)" for k = 2, 3 ...
std::string unique_sheet_name(std::string_view written, const Workbook& book, size_t position);

// The first area of a print-area name's text ("'S'!$A$1:$D$20,..." gives A1:D20), or nothing.
std::optional<RangeRef> parse_print_area(std::string_view text);

struct PrintTitles {
  std::optional<std::pair<uint32_t, uint32_t>> rows;
  std::optional<std::pair<uint32_t, uint32_t>> cols;
};
// The 0-based title rows and columns of a print-titles name's text; a later valid piece of a kind
// replaces an earlier one, invalid pieces are skipped.
PrintTitles parse_print_titles(std::string_view text);

// The index of a copy of style `index` (style 0 when out of range, the default style for an empty
// table) with its number format replaced, interned into the table.
uint32_t style_with_num_fmt(StyleTable& table, uint32_t index, std::string_view code);

// The ranges of a space-separated reference list ("A1:A5 C1"); pieces that do not parse are skipped.
std::vector<RangeRef> parse_sqref(std::string_view text);

// Whether no sheet of `sheets` takes the candidate under the 31-character rule: both names cut to
// their first 31 characters, then equal byte length and equal ignoring ASCII letter case.
bool sheet_name_unused(std::span<const SheetRef> sheets, std::string_view candidate);

// NotSpreadsheet "XLS: {message}".
XlsxError xls_error(std::string_view message);

}  // namespace tabryn::xlsx
