// How a workbook follows a structural edit of one sheet (rows, columns or cells inserted, deleted or
// moved): the edited sheet's own objects (line records, merges, formats, validations, tables, the
// filter, keyed maps, drawings, sparklines, print settings) and every reference text of the workbook
// (cell formulas, defined names, chart series, sparklines, pivot sources, rule formulas). Nothing
// here fails: what cannot follow becomes #REF! in a formula, or is shrunk or removed.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tabryn/core/cell_ref.h"
#include "tabryn/formula/structural_edit.h"
#include "tabryn/engine/ops/structural_anchors.h"
#include "tabryn/model/drawing.h"
#include "tabryn/model/geometry.h"

namespace tabryn {

struct CfRule;
struct Sheet;
struct Table;
struct Workbook;

namespace cmd::sheet {

// Lines on the axis: 1,048,576 rows or 16,384 columns.
constexpr uint32_t line_limit(Axis axis) noexcept { return axis == Axis::Rows ? kMaxRows : kMaxCols; }

// The range after the change, read as an area (a range over whole rows or columns moves and shrinks
// like any area); nothing when the change removed it.
std::optional<RangeRef> shift_range(const RangeRef& range, const StructuralEdit& change);

// The edited sheet's line records and ranged objects follow `count` whole lines inserted (or deleted)
// at `at`. The sheet's cells have already moved.
void shift_objects_for_lines(Sheet& sheet, Axis axis, uint32_t at, uint32_t count, bool insert);

// The same for a block change (inserted, deleted or moved cells); line records and drawings stay.
void shift_objects_for_block(Sheet& sheet, const StructuralEdit& change);

// Table columns inserted ("Column{n}", numbered past the table's column count and skipping names in
// use) or removed for lines inserted or deleted inside the table's range, which is still the range
// before the change.
void shift_table_columns(Table& table, uint32_t at, uint32_t count, bool insert);

// Every formula and defined name (through Workbook::rewrite_formula_refs), chart series text,
// sparkline source, pivot source and, on the sheets other than the edited one, conditional-format
// and validation formula follows the change of the sheet named `edited_sheet`.
void shift_workbook_refs(Workbook& book, std::string_view edited_sheet, const StructuralEdit& change);
// The same for several changes of that sheet made one after the other; every text is adjusted by
// each change in order and written once.
void shift_workbook_refs(Workbook& book, std::string_view edited_sheet, std::span<const StructuralEdit> changes);

// One reference text (a leading "=" accepted) adjusted with `host` as the sheet that holds it; the
// canonical text without "=", or the text unchanged when it does not parse.
std::string rewrite_ref_text(std::string_view host, std::string_view edited, const StructuralEdit& change,
                             std::string_view text);

// Every formula text of a conditional-format rule: the operands of a cell comparison, an expression,
// and the formula thresholds of colour scales, data bars and icon sets.
void for_each_rule_formula(CfRule& rule, const std::function<void(std::string&)>& f);

// The cell under the anchor's bottom-right corner and the corner's offset inside it, under the
// sheet's present line sizes.
CornerCell far_corner(const Sheet& sheet, const Anchor& anchor);

// Every picture whose cell lies inside `rect`, in map order, shared.
std::vector<std::pair<CellRef, std::shared_ptr<const CellPicture>>> collect_pictures_in_rect(
    const std::map<CellRef, std::shared_ptr<const CellPicture>>& pictures, const RangeRef& rect);

// Removes the records of lines base + first .. base + end - 1 and gives each one back with its
// offset from `base`.
std::vector<std::pair<uint32_t, LineInfo>> take_line_infos(LineMap& lines, uint32_t base, uint32_t first,
                                                            uint32_t end);

}  // namespace cmd::sheet
}  // namespace tabryn
