// The expression walker: turns one expression tree into an Operand while standing at one cell. Literals, array
// constants, the value operators and lambda calls are handled here; references, names and calls are handed to
// their own modules.
#pragma once

#include "tabryn/calc/eval_types.h"

namespace tabryn::calc {

// Evaluates `e` in the context. The caller of a top-level expression does not raise the nesting counter;
// every sub-expression goes one level deeper (#CALC! beyond kMaxEvalDepth). Chains of the value operators
// along the left side of the tree are walked with a list, so a chain of any length needs no extra depth.
// Never throws; the context is unchanged afterwards (counter and binding stack as on entry).
Operand eval_expr(EvalContext& ctx, const Expr& e);

// The number step of the unary operators: Neg gives -x, Percent x / 100, Plus x; not finite is #NUM!, -0 is 0.
Value unary_number_op(UnaryOp op, double x);

}  // namespace tabryn::calc
