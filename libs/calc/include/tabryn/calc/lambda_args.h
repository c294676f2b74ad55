// Array arguments and lambda bindings of MAP, BYROW, BYCOL and their kin, and the lambda built when a bare
// function name stands in a lambda's place.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tabryn/calc/eval_types.h"
#include "tabryn/formula/function_ref.h"

namespace tabryn::calc {

using ArrayPtr = std::shared_ptr<const Array>;

// Evaluates one argument expression to a finished value (the expression walk followed by result finishing).
using EvalFinished = formula::FunctionRef<Value(EvalContext&, const Expr&)>;

// One array per argument expression, in order: each is evaluated one nesting level deeper (beyond
// kMaxEvalDepth it is #CALC! without evaluating), an array result is shared as it is, any other value becomes a
// 1 x 1 array. No argument stops the others.
std::vector<ArrayPtr> eval_args_to_arrays(EvalContext& ctx, std::span<const Expr* const> args, EvalFinished eval);

// The bindings of one MAP position (r, c): parameter k is bound to element (r', c') of array k, where a
// one-row array repeats down and a one-column array across; a position outside the array binds #N/A. Pairs
// up to the shorter of the two lists.
std::vector<Binding> map_element_bindings(std::span<const std::string> params, std::span<const ArrayPtr> arrays,
                                          size_t r, size_t c);

// "_xleta.0", "_xleta.1", ..., n names.
std::vector<std::string> eta_param_names(size_t n);
// One Name node per name.
std::vector<Expr> name_nodes(std::span<const std::string> names);

// The lambda that stands for a registered function given by its bare name: n eta parameters, a call of the
// upper-cased name over them, nothing captured. MAP(A1:A3, ABS) is MAP(A1:A3, LAMBDA(_xleta.0, ABS(_xleta.0))).
LambdaPtr eta_lambda(std::string_view function_name, size_t n);

}  // namespace tabryn::calc
