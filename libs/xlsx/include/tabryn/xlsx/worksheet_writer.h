// The worksheet part of a save: one sheet of the model as SpreadsheetML text, with the
// relationships of the part, and the unit conversions of its sizes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tabryn/model/geometry.h"
#include "tabryn/xlsx/package_write.h"

namespace tabryn {
struct Sheet;
struct Workbook;
}  // namespace tabryn

namespace tabryn::xlsx {

struct WorksheetPart {
  std::string xml;
  Relationships rels;
};

// The text of sheet `sheet_index` and the relationships of its part. Texts go to the package's
// shared strings; the package's dynamic-array flag is raised by a cell written with cm="1", its
// full-recalculation flag by a formula cell without a value. `is_selected` marks the sheet's view
// as the selected tab. An index past the last sheet gives an empty text and no relationships and
// leaves the package alone. Never fails.
WorksheetPart write_worksheet(const Workbook& workbook, size_t sheet_index, bool is_selected, PackageParts& package);

// A column width in pixels as the file's character width (whole 256ths): the ECMA-376 formula with
// a 7-pixel digit and 5 pixels of padding, corrected where that formula would not read back to the
// same pixels. 64 gives 9.140625; 1,790 pixels and more give 255.64453125.
double width_chars_from_pixels(float pixels);
// A height in pixels as points: negative as 0, times 0.75, rounded half away from zero to 0.01.
double points_from_pixels(float pixels);

// A run of equal column records, 0-based and inclusive.
struct ColumnRun {
  uint32_t first = 0;
  uint32_t last = 0;
  LineInfo info;
};

// Appends the "col" element of a run; a style at or above `style_count` is written as 0.
void write_cols(const Sheet& sheet, size_t style_count, std::string& out, const ColumnRun& run);

}  // namespace tabryn::xlsx
