// Rewriting of formulas and styles for paste, sheet rename and table rename: pasted formulas keep
// pointing at the right cells, pasted styles land in the destination's style table once each, and
// renames reach every reference that names the old sheet or table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "tabryn/formula/expr.h"
#include "tabryn/model/cell.h"
#include "tabryn/model/style.h"

namespace tabryn {

struct Formula;

// What a pasted formula needs to know about its move.
struct PasteFormulaContext {
  bool cut = false;  // cut cells of the same workbook: references stay as they are
  uint64_t dest_sheet = 0;
  uint64_t source_sheet = 0;
  std::string source_sheet_name;
  uint32_t dest_row = 0;
  uint32_t dest_col = 0;
  uint32_t source_row = 0;
  uint32_t source_col = 0;
};

namespace paste {

// Source style index → destination style index, for one paste.
using StyleCache = std::unordered_map<uint32_t, uint32_t>;

// The destination index of a pasted cell's style. Within one workbook the index is kept; across
// workbooks the source style (as StyleTable::style reads it) is interned into `dest` once per paste.
uint32_t map_style(bool same_workbook, StyleCache& cache, const StyleTable& source, StyleTable& dest,
                   uint32_t index);

// The pasted formula: cut cells keep their references (given the source sheet's name when pasted to
// another sheet) and move their array range with them; copied cells have their relative references
// moved by the offset (#REF! off the sheet) and lose any array range. Nothing when the source holds
// no tree and its text does not parse. The source formula is not changed.
FormulaRef adjust_formula(const PasteFormulaContext& ctx, const Formula& source);

// A reference node without a sheet gets `source_sheet`; any other node is returned unchanged.
Expr qualify_reference(std::string_view source_sheet, Expr node);

}  // namespace paste

namespace sheet {
// The formula text with every reference to `old_name` (ASCII case ignored, either end of a 3-D span
// too) renamed to `new_name`. Text that does not parse comes back unchanged.
std::string rename_in_formula_text(std::string_view old_name, std::string_view new_name, std::string_view text);
}  // namespace sheet

namespace table {
// A structured reference to `old_name` renamed to `new_name`; a bare name equal to `old_name` too,
// unless `defined_name_visible` says it means a defined name. Other nodes are returned unchanged.
Expr rename_reference(std::string_view old_name, std::string_view new_name, bool defined_name_visible, Expr node);
}  // namespace table

}  // namespace tabryn
