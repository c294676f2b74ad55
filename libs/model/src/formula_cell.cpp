// Formula records built from typed text, their trees on demand, and the respelling of calls of
// LAMBDA-defined names.
#include "tabryn/model/formula_cell.h"

#include "tabryn/core/text.h"
#include "tabryn/model/cell_store.h"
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

Formula Formula::shared_copy(std::string t, const Formula& source, int32_t rows, int32_t cols) {
  Formula f(std::move(t), source.tree_);
  // Offsets wrap around the sheet the way references do, so they add up the same way.
  f.row_offset_ = static_cast<int32_t>((static_cast<uint32_t>(source.row_offset_) + static_cast<uint32_t>(rows)) &
                                       kLastRow);
  f.col_offset_ = static_cast<int32_t>((static_cast<uint32_t>(source.col_offset_) + static_cast<uint32_t>(cols)) &
                                       kLastCol);
  return f;
}

ExprPtr Formula::expr() const {
  if (tree_) {
    if (!is_shared_copy()) return tree_;
    return std::make_shared<const Expr>(tree_->offset_refs(row_offset_, col_offset_));
  }
  auto parsed = formula::parse(text);
  if (!parsed) return nullptr;
  return std::make_shared<const Expr>(std::move(*parsed));
}

std::optional<Expr> Formula::to_expr() const {
  if (tree_) {
    if (!is_shared_copy()) return *tree_;
    return tree_->offset_refs(row_offset_, col_offset_);
  }
  auto parsed = formula::parse(text);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

size_t share_formula_copies(CellStore& cells) {
  // The formula cell last met in each column (rows are walked in order), with its row.
  struct Above {
    uint32_t row = 0;
    FormulaRef formula;
  };
  std::vector<Above> above;
  size_t shared = 0;
  for (size_t bi = 0; bi < cells.bands().size(); ++bi) {
    const uint32_t number = cells.bands()[bi].number;
    // Kept alive here while the band is made the store's own (a copy when another store shares it).
    const std::shared_ptr<const Band> held = cells.bands()[bi].band;
    const Band& view = *held;
    Band* band = nullptr;
    for (size_t ri = 0; ri < view.rows.size(); ++ri) {
      const BandRow& row = view.rows[ri];
      for (size_t ci = 0; ci < row.cells.size(); ++ci) {
        const CellSlot& slot = row.cells[ci];
        if (!slot.formula) continue;
        if (above.size() <= slot.col) above.resize(size_t(slot.col) + 1);
        Above& a = above[slot.col];
        const bool next_row = a.formula && a.row + 1 == row.row;
        const Formula& f = *slot.formula;
        FormulaRef current = slot.formula;
        if (next_row && f.has_tree() && !f.array && a.formula->has_tree() && !a.formula->array &&
            f.held_tree() != a.formula->held_tree()) {
          const Formula& up = *a.formula;
          const int32_t rows = static_cast<int32_t>((static_cast<uint32_t>(up.row_offset()) + 1u) & kLastRow);
          // Equal to the tree above moved one row down: then it can read that tree at its own offset.
          if (!f.is_shared_copy() && *f.held_tree() == up.held_tree()->offset_refs(rows, up.col_offset())) {
            if (band == nullptr) band = cells.band_mut(number);
            CellSlot& own = band->rows[ri].cells[ci];
            own.formula = FormulaRef(Formula::shared_copy(f.text, up, 1, 0));
            current = own.formula;
            ++shared;
          }
        }
        a = Above{row.row, std::move(current)};
      }
    }
  }
  return shared;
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
