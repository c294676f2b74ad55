// A sheet as delimited text (CSV, TSV) and as an HTML page, and a copied range as an HTML table
// fragment for the clipboard.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "tabryn/core/cell_ref.h"
#include "tabryn/engine/cmd_error.h"
#include "tabryn/model/workbook.h"

namespace tabryn {

namespace io {

// Largest delimited text written (512 MiB).
inline constexpr uint64_t kMaxDelimitedBytes = 536870912ull;

// The sheet as delimited text with the 512 MiB limit. `delimiter` is a character code, 0 for ",".
std::expected<std::string, CmdError> delimited_text(const Workbook& book, const Sheet& sheet, uint8_t delimiter);
// The used range row by row, fields separated by the delimiter (codes from 128 as two UTF-8 bytes)
// and quoted when they hold it, a quote or a line end, each row ending in CR LF. General numbers are
// written with every digit, other cells as shown. Refused before writing when even the smallest
// possible output exceeds `limit`, and stopped once the output has grown past it.
std::expected<std::string, std::string> write_delimited(const Sheet& sheet, uint8_t delimiter, uint64_t limit,
                                                        const Workbook& book);

}  // namespace io

namespace html {

// Rows of a sheet written as a web page, at most.
inline constexpr uint32_t kMaxPageRows = 100001;
// Cells and bytes of a clipboard fragment, at most.
inline constexpr uint64_t kMaxFragmentCells = 10000;
inline constexpr size_t kMaxFragmentBytes = 4194304;

// & < > and the double quote as entities; everything else as it is.
std::string escape(std::string_view text);
// The CSS declarations of a cell from its effective style: bold, italic, font colour, fill, and
// always a text-align.
std::string cell_css(const Workbook& book, const Sheet& sheet, uint32_t row, uint32_t col);
// The sheet as a self-contained page. A sheet index past the end gives no bytes; a used range of
// more than 100,001 rows is refused.
std::expected<std::string, CmdError> export_sheet(const Workbook& book, size_t sheet);
// A copied rectangle as a table fragment with inline styles, or nothing when it holds more than
// 10,000 cells, the plain text copied with it exceeds 4 MiB, the fragment would, or the sheet index
// is past the end.
std::optional<std::string> range_table(const Workbook& book, size_t sheet, const RangeRef& rect,
                                       size_t plain_text_len);

}  // namespace html
}  // namespace tabryn
