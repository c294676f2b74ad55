// IF, IFS, IFERROR, IFNA, CHOOSE and SWITCH: the choosers of the function library run over the formula's
// unevaluated arguments. Only what a chooser asks for is evaluated, and the branch it picks is handed back
// as it comes, so a chosen reference stays a reference and a chosen lambda stays a lambda.
#include <optional>
#include <utility>
#include <vector>

#include "forms.h"
#include "tabryn/calc/eval_context.h"
#include "tabryn/calc/result.h"
#include "tabryn/functions/choosers.h"

namespace tabryn::calc::forms {

namespace {

using functions::ChooserArgs;
using functions::Choice;

// The formula's arguments, each evaluated at most once; an evaluated operand is kept so that handing it back
// does not evaluate it again.
class FormArgs final : public ChooserArgs {
 public:
  FormArgs(EvalContext& ctx, std::span<const Expr> args) : ctx_(ctx), args_(args), done_(args.size()) {}

  size_t size() const override { return args_.size(); }
  Value value(size_t i) override {
    const Operand& o = operand(i);
    if (is_value(o)) return std::get<0>(o);
    return finish_result(ctx_, o);
  }
  bool missing(size_t i) const override { return args_[i].is(ExprKind::Missing); }
  bool is_lambda(size_t i) override { return calc::is_lambda(operand(i)); }

  // Argument i as it comes: the kept operand, or a fresh evaluation.
  Operand hand_back(size_t i) {
    if (done_[i]) return std::move(*done_[i]);
    return eval_nested(ctx_, args_[i]);
  }

 private:
  const Operand& operand(size_t i) {
    if (!done_[i]) done_[i] = eval_nested(ctx_, args_[i]);
    return *done_[i];
  }

  EvalContext& ctx_;
  std::span<const Expr> args_;
  std::vector<std::optional<Operand>> done_;
};

template <class Chooser>
Operand run(EvalContext& ctx, std::span<const Expr> args, Chooser chooser) {
  FormArgs lazy(ctx, args);
  Choice c = chooser(lazy);
  if (c.arg) return lazy.hand_back(*c.arg);
  return Operand(std::move(c.value));
}

}  // namespace

Operand if_form(EvalContext& ctx, std::span<const Expr> args) { return run(ctx, args, functions::choose_if); }

Operand ifs(EvalContext& ctx, std::span<const Expr> args) { return run(ctx, args, functions::choose_ifs); }

Operand iferror(EvalContext& ctx, std::span<const Expr> args) {
  return run(ctx, args, [](ChooserArgs& a) { return functions::choose_iferror(a, false); });
}

Operand ifna(EvalContext& ctx, std::span<const Expr> args) {
  return run(ctx, args, [](ChooserArgs& a) { return functions::choose_iferror(a, true); });
}

Operand choose(EvalContext& ctx, std::span<const Expr> args) { return run(ctx, args, functions::choose_choose); }

Operand switch_form(EvalContext& ctx, std::span<const Expr> args) {
  return run(ctx, args, functions::choose_switch);
}

}  // namespace tabryn::calc::forms
