// Evaluation of call nodes: the evaluator's own forms by exact name, the volatile names, and the generic path
// through the function registry or a lambda bound to the name.
#pragma once

#include <span>
#include <string_view>

#include "tabryn/calc/eval_types.h"

namespace tabryn::calc {

// Evaluates a call node. A name of the form table runs its form; NOW, TODAY, RAND, RANDBETWEEN and RANDARRAY
// are reported to the host as volatile first; every other name takes call_by_name. The counter is not raised
// here; every argument goes one level deeper.
Operand eval_call(EvalContext& ctx, std::string_view name, std::span<const Expr> args);

// The generic path: a registered function (argument count checked before and after evaluation, SUM, COUNT and
// AVERAGE streamed over their references, arguments otherwise evaluated left to right into Args); else a
// lambda the name resolves to; else #NAME?.
Operand call_by_name(EvalContext& ctx, std::string_view name, std::span<const Expr> args);

// A form of the evaluator: the context and the unevaluated arguments.
using FormHandler = Operand (*)(EvalContext& ctx, std::span<const Expr> args);

struct FormEntry {
  std::string_view name;
  // Null while the form is not built: the call then takes the generic path.
  FormHandler handler = nullptr;
  // Reported through EvalHost::note_volatile before the generic path.
  bool volatile_name = false;
};

// The entry whose name equals `name` exactly (byte for byte, whole name), or null.
const FormEntry* find_form(std::string_view name) noexcept;

}  // namespace tabryn::calc
