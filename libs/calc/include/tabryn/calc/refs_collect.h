// What one formula refers to, found from its expression tree without evaluating anything: the rectangles it
// reads (one per sheet a reference names) and whether it must be recalculated on every recalculation because
// its dependencies cannot be pinned down to rectangles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "tabryn/calc/eval_types.h"
#include "tabryn/core/cell_ref.h"
#include "tabryn/formula/expr.h"
#include "tabryn/formula/reference.h"

namespace tabryn {
struct Sheet;
}

namespace tabryn::calc {

// The dependencies of one formula: every area it refers to, in the order the collector found them (parents
// before children, left to right), and the volatile flag. A volatile formula is evaluated on every
// recalculation.
struct FormulaDeps {
  std::vector<Area> areas;
  bool is_volatile = false;

  bool operator==(const FormulaDeps&) const = default;
};

// Node visits the bounding-rectangle walks of range operators with computed operands may spend on one
// formula. A formula that needs more (only a hostile chain of thousands of such operators does) is marked
// volatile instead, so it is still recalculated correctly; its recorded areas are then incomplete.
inline constexpr uint64_t kMaxRangeWalkNodes = 4'000'000;

// The working state of the collector for one formula.
struct RefCollector {
  size_t formula_sheet = 0;                     // a reference without a sheet part refers to this sheet
  std::span<const std::shared_ptr<const Sheet>> sheets;  // the workbook's sheets; only names are read
  std::vector<Area> areas;                      // output, appended to
  bool is_volatile = false;                     // output; only ever set
  uint64_t range_walk_budget = kMaxRangeWalkNodes;
  // References are read moved by this offset (a tree shared by copies of one formula).
  int32_t row_offset = 0;
  int32_t col_offset = 0;
};

// Examines one node (the callback of Expr::visit, which reaches every node parent first): a reference
// appends its rectangle once per sheet it names; a bare name, a structured reference, a volatile function
// (NOW, TODAY, RAND, RANDBETWEEN, RANDARRAY, CELL, INFO, OFFSET, INDIRECT) and a function that is neither
// registered nor one of the evaluator's own forms set the volatile flag. A range operator whose operands are
// not both plain references appends, per sheet, the bounding rectangle of everything its two operands refer
// to. SUMIF and AVERAGEIF with three arguments append the summed range at the size of the criteria range, or
// set the volatile flag when that range cannot be derived.
void collect_refs(RefCollector& state, const Expr& node);

// Appends one area per sheet the qualifier names: none is the formula's sheet; a single name is the first
// sheet whose name matches with ASCII letters folded; a 3-D span every sheet between its two ends in
// ascending order. A name that matches no sheet appends nothing.
void push_sheet_areas(const SheetQualifier& sheet, const RangeRef& rect, size_t formula_sheet,
                      std::span<const std::shared_ptr<const Sheet>> sheets, std::vector<Area>& areas);

// The whole analysis of one formula into a collector that is reset first (its list keeps its room, so one
// collector serves a whole workbook without an allocation per formula). The tree's references are read moved
// by the offset (a tree shared by copies of one formula).
void collect_formula_refs(RefCollector& state, const Expr& root, size_t formula_sheet, int32_t row_offset = 0,
                          int32_t col_offset = 0);

// The whole analysis of one formula: a fresh collector walked over every node of the tree.
FormulaDeps collect_formula_deps(const Expr& root, size_t formula_sheet,
                                 std::span<const std::shared_ptr<const Sheet>> sheets);

}  // namespace tabryn::calc
