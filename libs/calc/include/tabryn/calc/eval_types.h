// The evaluator's shared types: what evaluating an expression yields (a value, a reference as a list of areas,
// or a lambda), the LET/LAMBDA bindings, the interface through which the evaluator reads the workbook, and the
// per-evaluation context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tabryn/calc/cell_key.h"
#include "tabryn/core/cell_ref.h"
#include "tabryn/core/value.h"
#include "tabryn/formula/expr.h"

namespace tabryn {
class Workbook;
struct DefinedName;
}

namespace tabryn::lookup {
class ExactIndexCache;
}

namespace tabryn::calc {

// The deepest nesting of sub-expression evaluations; one level more gives #CALC!.
inline constexpr uint64_t kMaxEvalDepth = 400;

// One rectangle on one sheet, normalised (row1 <= row2, col1 <= col2).
struct Area {
  uint32_t row1 = 0;
  uint32_t col1 = 0;
  uint32_t row2 = 0;
  uint32_t col2 = 0;
  size_t sheet = 0;

  bool operator==(const Area&) const = default;
  bool is_single_cell() const noexcept { return row1 == row2 && col1 == col2; }
  uint64_t cell_count() const noexcept { return (uint64_t(row2) - row1 + 1) * (uint64_t(col2) - col1 + 1); }
  RangeRef range() const noexcept { return {{row1, col1}, {row2, col2}}; }
  SheetRect sheet_rect() const noexcept { return {sheet, range()}; }
  static Area from(const SheetRect& r) noexcept {
    return {r.range.start.row, r.range.start.col, r.range.end.row, r.range.end.col, static_cast<size_t>(r.sheet)};
  }
};

struct LambdaValue;
using LambdaPtr = std::shared_ptr<const LambdaValue>;

// A value, a reference (at least one area; several for a union or a 3-D span), or an uncalled lambda.
using Operand = std::variant<Value, std::vector<Area>, LambdaPtr>;

// One entry of the binding stack; names compare ASCII case-insensitively, the newest entry last.
struct Binding {
  std::string name;
  Operand value;
};

// A lambda: parameter names, body, the bindings captured where it was made, and how many leading parameters a
// call must give (the parameters after the last one not declared optional, "[y]", may be left out). Never
// changed once made.
struct LambdaValue {
  std::vector<std::string> params;
  Expr body;
  std::vector<Binding> captured;
  size_t required = 0;
  // The reference offset of the tree the body comes from (EvalContext::ref_row_offset).
  int32_t ref_row_offset = 0;
  int32_t ref_col_offset = 0;
};

// Fed the values of an area one at a time; answers false to stop the walk.
class AreaVisitor {
 public:
  virtual ~AreaVisitor() = default;
  virtual bool visit(const Value& v) = 0;
  // The same with the cell's position and whether it holds a formula, for visitors that need to know where
  // each value sits; hosts that walk stored cells call this one.
  virtual bool visit_at(uint32_t row, uint32_t col, const Value& v, bool formula) {
    (void)row;
    (void)col;
    (void)formula;
    return visit(v);
  }
};

// The evaluator's access to the workbook during a pass or a one-off evaluation.
class EvalHost {
 public:
  virtual ~EvalHost() = default;
  virtual const Workbook& workbook() const = 0;
  // The cell's current value as the pass sees it (pending formulas evaluated first, spills of the pass seen);
  // Empty for a sheet index outside the workbook.
  virtual Value cell_value(size_t sheet, uint32_t row, uint32_t col) = 0;
  // The serial date-time of NOW and TODAY, fixed for the host's life.
  virtual double now() = 0;
  // The next number in [0, 1) of the random stream.
  virtual double random() = 0;
  virtual void note_volatile() = 0;
  // The rectangle the array anchored at that cell covers, or nothing.
  virtual std::optional<RangeRef> spill_range(size_t sheet, uint32_t row, uint32_t col) = 0;
  // The values of every cell of the rectangle, row-major, spilled values included.
  virtual std::vector<Value> area_values(size_t sheet, const RangeRef& rect) = 0;
  // The bounding rectangle of the sheet's occupied cells and spill ranges, or nothing for an empty sheet.
  virtual std::optional<RangeRef> used_range(size_t sheet) = 0;
  // May walk the area's stored cells into the visitor itself and answer true; false asks the caller to read
  // the area as an array instead.
  virtual bool fold_area(size_t sheet, const RangeRef& rect, AreaVisitor& visitor) = 0;
  // The parsed text of a defined name, kept for the host's life when the host caches it (a name is read by
  // every formula that uses it); null asks the caller to parse the text itself.
  virtual const Expr* parsed_name(const DefinedName&) { return nullptr; }
  // The indexes that repeated exact lookups over one table share for the host's life, or null.
  virtual lookup::ExactIndexCache* exact_indexes() { return nullptr; }
};

// The state of one formula evaluation: binding stack, host, current cell and the nesting counter.
struct EvalContext {
  std::vector<Binding> bindings;
  EvalHost* host = nullptr;
  size_t sheet = 0;
  uint32_t row = 0;
  uint32_t col = 0;
  uint64_t depth = 1;
  // The tree being evaluated is shared by copies of one formula: its references are read moved by this
  // offset (formula::offset_reference). Zero for every tree that is not a cell's own (names, INDIRECT).
  int32_t ref_row_offset = 0;
  int32_t ref_col_offset = 0;
};

// The reference `r` of the tree being evaluated as the evaluated cell reads it: `r` itself, or a moved
// copy in `scratch`.
const Reference& read_reference(const EvalContext& ctx, const Reference& r, Reference& scratch);

}  // namespace tabryn::calc
