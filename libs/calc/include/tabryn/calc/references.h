// Expressions whose natural result is a reference: A1 references (with sheets and 3-D spans), structured table
// references, the operators range ":", union "," and intersection " ", implicit intersection "@", the spill
// reference "#" and the trim operators ".:", ":." and ".:.".
#pragma once

#include <expected>

#include "tabryn/calc/eval_types.h"

namespace tabryn::calc {

// The areas of an A1 reference: one area on the context's sheet or the named sheet (ASCII case-insensitive),
// or one per sheet of a 3-D span in sheet order. A sheet that does not exist gives #REF!.
Operand resolve_reference(EvalContext& ctx, const Reference& ref);
// The one area of a reference without a 3-D span (#REF! for a sheet that does not exist).
std::expected<Area, CellError> resolve_single_area(const EvalContext& ctx, const Reference& ref);

// The one area of a table reference: the table by name (or the table around the current cell), the rows its
// items select and the named columns. Missing tables, columns, header or totals rows give #REF!; "#This Row"
// outside the table's rows gives #VALUE!.
Operand resolve_struct_ref(EvalContext& ctx, const StructRef& sr);

// ":" (the bounding area, all areas on one sheet), "," (both lists of areas) and " " (the overlaps, #NULL!
// when none). An operand that is no reference gives its error (left first) or #VALUE!.
Operand reference_operator(EvalContext& ctx, BinaryOp op, const Expr& left, const Expr& right);

// "@": a reference is read at the current row or column; an array gives its first element; a lambda stays.
Operand implicit_intersection(EvalContext& ctx, const Expr& operand);

// "#": the spill rectangle of the single cell the operand refers to; #REF! when it anchors no spill.
Operand spill_reference(EvalContext& ctx, const Expr& operand);

// ".:" trims leading rows and columns, ":." trailing ones, ".:." both (see trim_range).
Operand trim_operand(EvalContext& ctx, UnaryOp op, const Expr& operand);

}  // namespace tabryn::calc
