// The forms that the evaluator handles itself, each over the context and its unevaluated arguments, and the
// selection and text conversions they share.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "tabryn/calc/eval_types.h"
#include "tabryn/calc/operand_text.h"
#include "tabryn/functions/choosers.h"

namespace tabryn::calc {

// The most positions an element-wise form result (IF over arrays, TEXT, MAP, INDEX with array indices) may
// have; beyond it the form gives #NUM! rather than building the array.
inline constexpr uint64_t kMaxFormPositions = 16'000'000;

// INDEX's selection of one (row, col) pair, 1-based with 0 meaning "all". A reference selects a reference
// (area_num picks the area, 0 counts as 1); a value takes only area 1 (#REF! otherwise); an array selects an element, a row or a column; any other value
// answers only (0|1, 0|1). Negative indices #VALUE!, out of range #REF!, a lambda #VALUE!. With `two_args` a
// one-row source reads the single index as a column number.
Operand index_select(const Operand& source, int64_t row, int64_t col, int64_t area, bool two_args);

// OFFSET(reference, rows, cols, [height], [width]): one area moved and resized, #REF! off the sheet or for a
// zero height or width. Volatile.
Operand eval_offset(EvalContext& ctx, std::span<const Expr> args);

// XLOOKUP whose lookup and return arrays are one-area references of matching shape: the matching row or column
// of the return area as a reference. Any other call takes the registry's XLOOKUP.
Operand eval_xlookup_ref(EvalContext& ctx, std::span<const Expr> args);

// An R1C1 reference text ("R2C3", "R[1]C[-1]:R5C5", "'My Sheet'!R1C1") as A1 text relative to the base cell;
// NotR1C1 for text that is not in R1C1 form; #REF! for a coordinate off the sheet. A sheet prefix up to the
// last "!" is kept as written.
R1C1Outcome r1c1_text_to_a1(std::string_view text, uint32_t base_row, uint32_t base_col);

// The code CELL("format") reports for a number-format code: "G", "P2", "S2", "C0", "D1", "D9", ",2", "F0" ...
std::string cell_format_code(std::string_view code);

// How many positions broadcasting two values gives; shared with the choosers.
using functions::broadcast_positions;

}  // namespace tabryn::calc

namespace tabryn::calc::forms {

// Conditional and choice forms: only the chosen branch is evaluated, and it is handed back as it comes.
Operand if_form(EvalContext& ctx, std::span<const Expr> args);
Operand ifs(EvalContext& ctx, std::span<const Expr> args);
Operand iferror(EvalContext& ctx, std::span<const Expr> args);
Operand ifna(EvalContext& ctx, std::span<const Expr> args);
Operand choose(EvalContext& ctx, std::span<const Expr> args);
Operand switch_form(EvalContext& ctx, std::span<const Expr> args);

// Bindings and lambdas.
Operand let(EvalContext& ctx, std::span<const Expr> args);
Operand lambda(EvalContext& ctx, std::span<const Expr> args);
Operand isomitted(EvalContext& ctx, std::span<const Expr> args);

// Reference forms.
Operand row(EvalContext& ctx, std::span<const Expr> args);
Operand column(EvalContext& ctx, std::span<const Expr> args);
Operand rows(EvalContext& ctx, std::span<const Expr> args);
Operand columns(EvalContext& ctx, std::span<const Expr> args);
Operand areas(EvalContext& ctx, std::span<const Expr> args);
Operand isref(EvalContext& ctx, std::span<const Expr> args);
Operand indirect(EvalContext& ctx, std::span<const Expr> args);
Operand index(EvalContext& ctx, std::span<const Expr> args);
Operand trimrange(EvalContext& ctx, std::span<const Expr> args);

// SUBTOTAL and AGGREGATE over the cells their references designate.
Operand subtotal(EvalContext& ctx, std::span<const Expr> args);
Operand aggregate(EvalContext& ctx, std::span<const Expr> args);

// Array functions driven by lambdas, and the function-name argument of GROUPBY and PIVOTBY.
Operand map(EvalContext& ctx, std::span<const Expr> args);
Operand reduce(EvalContext& ctx, std::span<const Expr> args);
Operand scan(EvalContext& ctx, std::span<const Expr> args);
Operand byrow(EvalContext& ctx, std::span<const Expr> args);
Operand bycol(EvalContext& ctx, std::span<const Expr> args);
Operand makearray(EvalContext& ctx, std::span<const Expr> args);
Operand groupby(EvalContext& ctx, std::span<const Expr> args);
Operand pivotby(EvalContext& ctx, std::span<const Expr> args);

// Cell and sheet information.
Operand cell(EvalContext& ctx, std::span<const Expr> args);
Operand sheet(EvalContext& ctx, std::span<const Expr> args);
Operand sheets(EvalContext& ctx, std::span<const Expr> args);
Operand isformula(EvalContext& ctx, std::span<const Expr> args);
Operand formulatext(EvalContext& ctx, std::span<const Expr> args);
Operand text(EvalContext& ctx, std::span<const Expr> args);

}  // namespace tabryn::calc::forms
