// Finishing an operand into a value, evaluating straight to a value, resolving bare names (bindings, defined
// names, tables) and reading the optional numeric arguments of the forms.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string_view>

#include "tabryn/calc/eval_types.h"

namespace tabryn::calc {

// A value stays; a one-area reference is read (a cell's value or an Array); any other reference is #VALUE!;
// a lambda is #CALC!.
Value finish_result(EvalContext& ctx, Operand operand);

// eval_nested followed by finish_result.
Value eval_to_value(EvalContext& ctx, const Expr& e);
// The same with a reference of one area read at its whole shape (deref_whole): the operand of an operator.
Value eval_to_whole_value(EvalContext& ctx, const Expr& e);

// A bare name: the newest LET/LAMBDA binding of that name; else, after an optional "Sheet!" qualifier (a
// qualifier naming no sheet is #NAME?), a defined name visible from the scope sheet, evaluated at the current
// cell with its relative references moved by the cell's position; else a table's data body; else #NAME?.
Operand eval_name(EvalContext& ctx, std::string_view name);

// Argument `index` of a form as a number, `fallback` when absent or Missing. Arrays count as their first
// element; Empty 0, text read as typed input (1900 system, else #VALUE!), TRUE 1, FALSE 0, errors themselves.
std::expected<double, CellError> form_number_arg(EvalContext& ctx, std::span<const Expr> args, size_t index,
                                                 double fallback);

}  // namespace tabryn::calc
