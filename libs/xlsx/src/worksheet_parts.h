// The pieces of the worksheet writer: the working maps built once per sheet and the element
// writers that share them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "tabryn/core/cell_ref.h"
#include "tabryn/core/value.h"
#include "tabryn/xlsx/package_write.h"

namespace tabryn {
struct Sheet;
struct Workbook;
}  // namespace tabryn

namespace tabryn::xlsx::sheet_writer {

// Most cells of one spill range that go into the spilled-value map, the anchor included.
inline constexpr uint64_t kMaxSpillCellsVisited = 1000000;

struct WorkingMaps {
  std::map<CellRef, std::string> header_names;  // text a table header cell shows
  std::map<CellRef, RangeRef> spill_anchors;    // dynamic-array anchor -> its spilled range
  std::map<CellRef, Value> spilled_values;      // spilled value over a cell holding nothing
};

WorkingMaps build_working_maps(const Sheet& sheet);

// sheetPr, dimension, sheetViews, sheetFormatPr and cols.
void write_head(std::string& out, const Sheet& sheet, const WorkingMaps& maps, bool is_selected, size_t style_count);
// The sheetData element.
void write_sheet_data(std::string& out, const Workbook& workbook, size_t sheet_index, const WorkingMaps& maps,
                      PackageParts& package);

// A1 text of a cell, appended without allocating.
void append_a1(std::string& out, uint32_t row, uint32_t col);

}  // namespace tabryn::xlsx::sheet_writer
