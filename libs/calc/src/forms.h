// The forms that the evaluator handles itself, each over the context and its unevaluated arguments.
#pragma once

#include <span>

#include "tabryn/calc/eval_types.h"

namespace tabryn::calc::forms {

Operand let(EvalContext& ctx, std::span<const Expr> args);
Operand lambda(EvalContext& ctx, std::span<const Expr> args);
Operand isomitted(EvalContext& ctx, std::span<const Expr> args);

}  // namespace tabryn::calc::forms
