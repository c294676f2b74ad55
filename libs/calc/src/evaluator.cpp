// The expression walker. Recursion happens only through eval_nested, which the depth limit bounds; the left
// spines of operator chains are walked with a list of pairs instead.
#include "tabryn/calc/evaluator.h"

#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "tabryn/calc/call.h"
#include "tabryn/calc/eval_context.h"
#include "tabryn/calc/lambda.h"
#include "tabryn/calc/operators.h"
#include "tabryn/calc/references.h"
#include "tabryn/calc/result.h"

namespace tabryn::calc {

namespace {

// Relies on every value operator being declared no later than Ge in BinaryOp; any operator after
// it is sent to reference_operator by eval_expr instead of being folded into a chain.
bool is_value_op(BinaryOp op) noexcept { return op <= BinaryOp::Ge; }

// One array-constant element as a value.
Value element_value(EvalContext& ctx, Operand o) {
  // Alternative 0 is a plain value and passes through; alternative 1 is a list of areas, of which
  // exactly one is dereferenced and several give #VALUE!; any other alternative, such as a lambda,
  // gives #CALC!.
  switch (o.index()) {
    case 0: return std::get<0>(std::move(o));
    case 1: {
      const auto& areas = std::get<1>(o);
      if (areas.size() != 1) return Value::error(CellError::Value);
      return deref_reference(ctx, areas.front());
    }
    default: return Value::error(CellError::Calc);
  }
}

// The shape is the row count by the first row's width, so {1,2;3,4} gives two rows of two from
// four values read in row-major order; each element goes through eval_nested, so nested constants
// count against the depth limit.
Operand eval_array_constant(EvalContext& ctx, const Expr::Rows& rows) {
  const size_t r = rows.size();
  const size_t c = r == 0 ? 0 : rows.front().size();
  std::vector<Value> values;
  values.reserve(r * c);
  for (const auto& row : rows) {
    for (const Expr& e : row) values.push_back(element_value(ctx, eval_nested(ctx, e)));
  }
  auto arr = Array::from_vec(r, c, std::move(values));
  // When Array::from_vec gives no array for this shape and these values, the whole constant
  // becomes #VALUE! rather than a partial array.
  if (!arr) return error_operand(CellError::Value);
  return Operand(Value::from_array(std::move(*arr)));
}

// The operand is read at its whole shape; the flag tells unary_numeric whether the operator is
// Plus, the one of the three that leaves the number as it is.
Operand eval_unary_numeric(EvalContext& ctx, UnaryOp op, const Expr& operand) {
  Value v = eval_to_whole_value(ctx, operand);
  return Operand(unary_numeric(
      v, [op](double x) { return unary_number_op(op, x); }, op == UnaryOp::Plus, eval_date_system(ctx)));
}

// A small list that lives on the stack for the usual short chains.
class ChainPairs {
 public:
  using Pair = std::pair<BinaryOp, const Expr*>;
  // The first eight pairs fill the inline array and later ones go to the vector, while n_ counts
  // both; operator[] maps index 9, the tenth pair, to more_[1].
  void push(Pair p) {
    if (n_ < inline_.size()) {
      inline_[n_] = p;
    } else {
      more_.push_back(p);
    }
    ++n_;
  }
  size_t size() const noexcept { return n_; }
  const Pair& operator[](size_t i) const noexcept { return i < inline_.size() ? inline_[i] : more_[i - inline_.size()]; }

 private:
  std::array<Pair, 8> inline_{};
  std::vector<Pair> more_;
  size_t n_ = 0;
};

// For 1-2-3, parsed as (1-2)-3, the walk collects (-,3) then (-,2) and stops at the leaf 1; the
// loop then computes 1-2 and then -1-3, giving -4. The walk stops at the first left child that is
// not a value operator, and that node is evaluated whole.
Operand eval_chain(EvalContext& ctx, const Expr& top) {
  ChainPairs pairs;
  const Expr* node = &top;
  while (node->is(ExprKind::Binary) && is_value_op(node->binary_op())) {
    pairs.push({node->binary_op(), &node->right()});
    node = &node->left();
  }
  // The date system is read once and used for every operator in the chain.
  const DateSystem ds = eval_date_system(ctx);
  // Operands are read at their whole shape: an operator applies to every cell of a whole column, the cells
  // past the used range included.
  Value acc = eval_to_whole_value(ctx, *node);
  // The pairs were collected from the top down; the leftmost operator is applied first.
  for (size_t i = pairs.size(); i-- > 0;) {
    // Each right operand is evaluated just before its operator is applied, so operands are
    // evaluated from left to right.
    Value right = eval_to_whole_value(ctx, *pairs[i].second);
    acc = binary_values(static_cast<int>(pairs[i].first), acc, right, ds);
  }
  return Operand(std::move(acc));
}

// The callee is evaluated first; a lambda is called with the unevaluated arguments, an error value
// is handed back unchanged, and anything else is #VALUE!.
Operand eval_call_expr(EvalContext& ctx, const Expr& e) {
  Operand callee = eval_nested(ctx, e.callee());
  if (is_lambda(callee)) {
    const LambdaPtr lambda = std::get<2>(std::move(callee));
    return call_lambda(ctx, *lambda, e.args());
  }
  if (is_value(callee) && std::get<0>(callee).is_error()) return callee;
  return error_operand(CellError::Value);
}

}  // namespace

// Every result passes through finite_number; Percent on 50 gives 0.5, and any operator other than
// Neg and Percent returns x unchanged.
Value unary_number_op(UnaryOp op, double x) {
  switch (op) {
    case UnaryOp::Neg: return finite_number(-x);
    case UnaryOp::Percent: return finite_number(x / 100);
    default: return finite_number(x);
  }
}

Operand eval_expr(EvalContext& ctx, const Expr& e) {
  switch (e.kind()) {
    case ExprKind::Number: return Operand(finite_number(e.as_number()));
    case ExprKind::Text: return Operand(e.text_value());
    case ExprKind::Bool: return Operand(Value::boolean(e.as_bool()));
    case ExprKind::Error: return error_operand(e.as_error());
    case ExprKind::Array: return eval_array_constant(ctx, e.as_array());
    case ExprKind::Ref: {
      // scratch is a local handed to read_reference and stays alive through the call to
      // resolve_reference.
      Reference scratch;
      return resolve_reference(ctx, read_reference(ctx, e.as_ref(), scratch));
    }
    case ExprKind::Name: return eval_name(ctx, e.as_name());
    case ExprKind::StructRef: return resolve_struct_ref(ctx, e.as_struct_ref());
    case ExprKind::Unary: {
      const UnaryOp op = e.unary_op();
      switch (op) {
        case UnaryOp::TrimLeading:
        case UnaryOp::TrimTrailing:
        case UnaryOp::TrimAll: return trim_operand(ctx, op, e.operand());
        case UnaryOp::At: return implicit_intersection(ctx, e.operand());
        case UnaryOp::Spill: return spill_reference(ctx, e.operand());
        case UnaryOp::Neg:
        case UnaryOp::Plus:
        case UnaryOp::Percent: return eval_unary_numeric(ctx, op, e.operand());
      }
      // Reached for a UnaryOp value that none of the cases above lists.
      return error_operand(CellError::Value);
    }
    case ExprKind::Binary: {
      const BinaryOp op = e.binary_op();
      // Value operators take the loop-based chain walker; the other operators get both sides
      // unevaluated.
      if (is_value_op(op)) return eval_chain(ctx, e);
      return reference_operator(ctx, op, e.left(), e.right());
    }
    case ExprKind::Call: return eval_call(ctx, e.call_name(), e.args());
    case ExprKind::CallExpr: return eval_call_expr(ctx, e);
    // A missing argument evaluates to a default-constructed Value.
    case ExprKind::Missing: return Operand(Value());
    // Parentheses go through eval_nested, so each level counts against the depth limit.
    case ExprKind::Paren: return eval_nested(ctx, e.inner());
  }
  return error_operand(CellError::Value);
}

}  // namespace tabryn::calc
