// Evaluation of call nodes: the evaluator's own forms by exact name, the volatile names, and the generic path
// through the function registry or a lambda bound to the name.
#pragma once

#include <span>
#include <string_view>

#include "tabryn/calc/eval_types.h"

namespace tabryn::calc {

// Evaluates a call node. A name of the form table runs its form, when the registry has no row of that name or
// its row carries the lazy-form flag; every other name takes call_by_name. The counter is not raised here;
// every argument goes one level deeper.
Operand eval_call(EvalContext& ctx, std::string_view name, std::span<const Expr> args);

// The generic path: a registered function (argument count checked before and after evaluation, SUM, COUNT and
// AVERAGE streamed over their references, arguments otherwise evaluated left to right into Args); else a
// lambda the name resolves to; else #NAME?. A volatile registry row is reported to the host first.
Operand call_by_name(EvalContext& ctx, std::string_view name, std::span<const Expr> args);

// A form of the evaluator: the context and the unevaluated arguments.
using FormHandler = Operand (*)(EvalContext& ctx, std::span<const Expr> args);

struct FormEntry {
  std::string_view name;
  FormHandler handler = nullptr;
  // A formula calling the form is recalculated every time (OFFSET, INDIRECT, CELL).
  bool is_volatile = false;
};

// The entry whose name equals `name` exactly (byte for byte, whole name), or null.
const FormEntry* find_form(std::string_view name) noexcept;
// Every form, in table order.
std::span<const FormEntry> form_entries() noexcept;

}  // namespace tabryn::calc
