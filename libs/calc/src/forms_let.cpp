// LET, LAMBDA and ISOMITTED: the forms that make bindings and lambda values.
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <string>
#include <utility>
#include <vector>

#include "forms.h"
#include "tabryn/calc/eval_context.h"

namespace tabryn::calc::forms {

namespace {

// LET pushes its name and value pairs onto ctx.bindings and cuts the vector back to its recorded
// size afterwards, so its names are seen only inside the call. LAMBDA reads its parameter
// expressions with parameter_name and captures the current bindings and reference offsets in a
// shared LambdaValue. ISOMITTED looks in ctx.bindings for a name bound to an Empty value.
struct Parameter {
  std::string_view name;
  bool optional = false;
};

// A parameter is a plain name; "[y]" declares the optional parameter y. The parser reads a bracketed name as a
// table column reference without a table, so that shape is accepted too.
std::optional<Parameter> parameter_name(const Expr& e) {
  std::string_view n;
  bool bracketed = false;
  if (e.is(ExprKind::Name)) {
    n = e.as_name();
  } else if (e.is(ExprKind::StructRef)) {
    const StructRef& s = e.as_struct_ref();
    // A table column shape is accepted only with no table, no items, a first column and no last
    // column.
    if (!s.table.empty() || !s.items.empty() || !s.first_column || s.last_column) return std::nullopt;
    n = *s.first_column;
    bracketed = true;
  } else {
    return std::nullopt;
  }
  // Leading brackets make the parameter optional; trailing ones are only stripped, so "[y]"
  // becomes the optional y.
  while (!n.empty() && n.front() == '[') {
    n.remove_prefix(1);
    bracketed = true;
  }
  while (!n.empty() && n.back() == ']') n.remove_suffix(1);
  return Parameter{n, bracketed};
}

}  // namespace

Operand let(EvalContext& ctx, std::span<const Expr> args) {
  // LET needs at least one name and value pair plus a body, so the argument count must be odd.
  if (args.size() < 3 || args.size() % 2 == 0) return error_operand(CellError::Value);
  const size_t mark = ctx.bindings.size();
  for (size_t i = 0; i + 1 < args.size(); i += 2) {
    if (!args[i].is(ExprKind::Name)) {
      // Bindings already pushed are removed before returning #VALUE!, so none outlive the failed
      // call.
      ctx.bindings.erase(ctx.bindings.begin() + static_cast<std::ptrdiff_t>(mark), ctx.bindings.end());
      return error_operand(CellError::Value);
    }
    // Each value is evaluated with the earlier pairs visible: LET(x,1,y,x+1,y) gives 2.
    Operand v = eval_nested(ctx, args[i + 1]);
    ctx.bindings.push_back(Binding{args[i].as_name(), std::move(v)});
  }
  Operand out = eval_nested(ctx, args.back());
  // The body's result is taken before the bindings are cut back to the mark.
  ctx.bindings.erase(ctx.bindings.begin() + static_cast<std::ptrdiff_t>(mark), ctx.bindings.end());
  return out;
}

Operand lambda(EvalContext& ctx, std::span<const Expr> args) {
  // The last argument is the body, so LAMBDA() is #VALUE!.
  if (args.empty()) return error_operand(CellError::Value);
  std::vector<std::string> params;
  params.reserve(args.size() - 1);
  size_t required = 0;
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    auto p = parameter_name(args[i]);
    if (!p) return error_operand(CellError::Value);
    params.emplace_back(p->name);
    // required counts parameters up to the last non-optional one: (x,[y],z) needs 3 and (x,[y])
    // needs 1.
    if (!p->optional) required = params.size();
  }
  return Operand(
      std::make_shared<const LambdaValue>(LambdaValue{std::move(params), args.back(), ctx.bindings, required,
                                                           ctx.ref_row_offset, ctx.ref_col_offset}));
}

Operand isomitted(EvalContext& ctx, std::span<const Expr> args) {
  // An argument that is not a name is never omitted.
  if (args.empty() || !args.front().is(ExprKind::Name)) return Operand(Value::boolean(false));
  const Binding* b = find_binding(ctx.bindings, args.front().as_name());
  // An unbound name, or one bound to a non-empty value or a reference, gives false.
  const bool omitted = b != nullptr && is_value(b->value) && std::get<0>(b->value).is_empty();
  return Operand(Value::boolean(omitted));
}

}  // namespace tabryn::calc::forms
