// The pieces of the worksheet writer: the working maps built once per sheet and the element
// writers that share them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>

#include "tabryn/core/cell_ref.h"
#include "tabryn/core/value.h"
#include "tabryn/model/cond_format.h"
#include "tabryn/xlsx/kept_write.h"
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

// sheetProtection and protectedRanges.
void write_protection(std::string& out, const Sheet& sheet);
// The sheet's own autoFilter, left out when its range overlaps a table's.
void write_sheet_filter(std::string& out, const Sheet& sheet, PackageParts& package);
// mergeCells, without single-cell merges.
void write_merges(std::string& out, const Sheet& sheet);
void write_validations(std::string& out, const Sheet& sheet);
// hyperlinks; each external target gets a "hyperlink" relationship in cell order.
void write_hyperlinks(std::string& out, const Sheet& sheet, Relationships& rels);
// printOptions, pageMargins, pageSetup, headerFooter, rowBreaks and colBreaks; starts the sheet's
// kept content just before pageMargins and gives its context to the later steps.
passthrough::KeptWriteContext write_page_setup(std::string& out, const Sheet& sheet, Relationships& rels,
                                               PackageParts& package);
// The drawing part of the sheet's pictures, charts and shapes with their image, chart and chart-style
// parts, and the drawing element that points to it; nothing for a sheet without such objects.
void write_drawing(std::string& out, const Workbook& workbook, size_t sheet_index, Relationships& rels,
                   PackageParts& package);
// The notes, threaded-comment and VML parts with legacyDrawing (or the kept drawing), then the
// kept picture, oleObjects and controls elements.
void write_comments(std::string& out, const Sheet& sheet, size_t sheet_index, Relationships& rels,
                    const passthrough::KeptWriteContext& kept, PackageParts& package);
// The table parts and the tableParts element.
void write_tables(std::string& out, const Sheet& sheet, Relationships& rels, PackageParts& package);
// The extLst element with the data-bar and sparkline extensions; nothing without either.
void write_ext_list(std::string& out, const Sheet& sheet, std::span<const uint32_t> cf_priorities);

// The ranges as A1 texts joined by single spaces.
std::string sqref_text(std::span<const RangeRef> ranges);
// "between", "notBetween", "equal", ... "lessThanOrEqual".
std::string_view cf_operator_name(CfOperator op);

// A1 text of a cell, appended without allocating.
void append_a1(std::string& out, uint32_t row, uint32_t col);

}  // namespace tabryn::xlsx::sheet_writer
