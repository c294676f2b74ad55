// Formula records built from typed text, their trees on demand, and the respelling of calls of
// LAMBDA-defined names.
#include "tabryn/model/formula_cell.h"

#include "tabryn/core/text.h"
#include "tabryn/formula/parser.h"

namespace tabryn {

Formula Formula::parse(std::string_view input) {
  std::string_view rest = input;
  if (!rest.empty() && rest.front() == '=') rest.remove_prefix(1);
  // The parser removes one more leading "=" itself, so "==1" is the formula 1.
  auto parsed = formula::parse(rest);
  if (!parsed) return Formula(std::string(rest));
  return from_expr(std::move(*parsed));
}

ExprPtr Formula::expr() const {
  if (tree) return tree;
  auto parsed = formula::parse(text);
  if (!parsed) return nullptr;
  return std::make_shared<const Expr>(std::move(*parsed));
}

std::optional<Expr> Formula::to_expr() const {
  if (tree) return *tree;
  auto parsed = formula::parse(text);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

Expr respell_calls(Expr e, std::span<const std::string> names) {
  if (names.empty()) return e;
  return std::move(e).map_refs([names](Expr node) -> Expr {
    if (node.is(ExprKind::Call)) {
      for (const std::string& n : names) {
        if (core::ascii_iequals(node.call_name(), n)) {
          if (node.call_name() != n) node.call_name_mut() = n;
          break;
        }
      }
    }
    return node;
  });
}

std::optional<RespelledFormula> respell_lambda_calls(uint32_t row, uint32_t col, const Cell& cell,
                                                     std::span<const std::string> names) {
  if (!cell.formula) return std::nullopt;
  std::optional<Expr> tree = cell.formula->to_expr();
  if (!tree) return std::nullopt;
  Expr before = *tree;
  Expr after = respell_calls(std::move(*tree), names);
  if (after == before) return std::nullopt;
  Formula f = Formula::from_expr(std::move(after));
  // The parser upper-cases call names, so a stored text that already carries the defined spelling
  // parses to a tree the rule changes back to that same text: nothing to rewrite then.
  if (f.text == cell.formula->text) return std::nullopt;
  f.array = cell.formula->array;
  return RespelledFormula{row, col, std::move(f)};
}

}  // namespace tabryn
