// Calling lambda values: binding arguments, running the body in the bindings the lambda captured, and the
// lambda that stands for a bare function name.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tabryn/calc/eval_types.h"

namespace tabryn::calc {

// Calls the lambda with unevaluated argument expressions. The count must equal the parameter count (a
// one-parameter lambda may also get none), else #VALUE! with nothing evaluated. Arguments are evaluated in the
// caller's bindings and bound as they come (references stay references); a missing one binds Empty.
Operand call_lambda(EvalContext& ctx, const LambdaValue& lambda, std::span<const Expr> args);

// Runs the body with the captured bindings followed by `params`; the caller's bindings are invisible inside
// and restored afterwards.
Operand eval_lambda_body(EvalContext& ctx, const LambdaValue& lambda, std::vector<Binding> params);

// The lambda argument of a lambda-taking function that will pass `param_count` arguments: a bare registry
// function name gives its eta lambda; anything else is evaluated and must give a lambda. Null when none.
LambdaPtr lambda_from_arg(EvalContext& ctx, const Expr& e, size_t param_count);

// The upper-cased name when `e` is a bare name that no binding or visible defined name claims and the
// registry knows as a function.
std::optional<std::string> function_name_value(EvalContext& ctx, const Expr& e);

}  // namespace tabryn::calc
