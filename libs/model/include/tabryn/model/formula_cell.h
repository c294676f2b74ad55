// The formula record of a formula cell: canonical text, the parsed tree when one is at hand, and the
// range of an array formula. Copies of one formula down a column (as filling and files make them) hold one
// tree between them: each record keeps its own text and the offset from the tree's cell to its own.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tabryn/core/cell_ref.h"
#include "tabryn/formula/expr.h"
#include "tabryn/model/cell.h"

namespace tabryn {

struct Formula {
  std::string text;                // canonical text without the leading "="
  std::optional<RangeRef> array;   // the range of an array formula

  Formula() = default;
  // `tr` is the parsed tree of `t`; absent when read from storage or unparsable.
  explicit Formula(std::string t, ExprPtr tr = nullptr, std::optional<RangeRef> arr = std::nullopt)
      : text(std::move(t)), array(arr), tree_(std::move(tr)) {}

  // Drops one leading "=" and parses the rest. On success the text is the printed tree (canonical);
  // otherwise the rest is kept exactly as typed, without a tree. Never fails.
  static Formula parse(std::string_view input);
  // Takes the tree over; the text is the printed tree, no array range.
  static Formula from_expr(Expr e);
  // A copy of `source` (which holds a tree, no array range) `rows` rows and `cols` columns away, whose own
  // tree is source's with every relative reference moved so (Expr::offset_refs): it shares source's tree.
  // `t` is its text.
  static Formula shared_copy(std::string t, const Formula& source, int32_t rows, int32_t cols);

  // A tree is held (shared or not).
  bool has_tree() const noexcept { return tree_ != nullptr; }
  // The held tree and the offset at which this record reads it: its own tree is the held one with every
  // relative reference moved by (row_offset(), col_offset()). Calculation reads shared trees this way.
  const ExprPtr& held_tree() const noexcept { return tree_; }
  int32_t row_offset() const noexcept { return row_offset_; }
  int32_t col_offset() const noexcept { return col_offset_; }
  bool is_shared_copy() const noexcept { return row_offset_ != 0 || col_offset_ != 0; }

  // Its own tree (the held one, or for a shared copy the held one moved), or the text parsed anew (not
  // stored back), or nothing when it does not parse.
  ExprPtr expr() const;
  // A deep copy of its own tree, or the text parsed anew, or nothing.
  std::optional<Expr> to_expr() const;

  // Equal texts, own trees both absent or structurally equal, equal array ranges.
  bool operator==(const Formula& o) const;

 private:
  ExprPtr tree_;
  int32_t row_offset_ = 0;
  int32_t col_offset_ = 0;

  friend void detail::formula_add_ref(const Formula* f) noexcept;
  friend void detail::formula_release(const Formula* f) noexcept;
  friend long detail::formula_use_count(const Formula* f) noexcept;
  detail::RefCount refs_;
};

class CellStore;

// Lets each formula cell whose tree is that of the formula cell above it moved down one row (a formula
// filled down) share that cell's tree; texts, values and everything a formula answers stay the same.
// Answers the number of cells that now share a tree.
size_t share_formula_copies(CellStore& cells);

// A cell formula rewritten at a position.
struct RespelledFormula {
  uint32_t row = 0;
  uint32_t col = 0;
  Formula formula;
};

// Rewrites every Call whose name equals one of `names` (ASCII case folded) to the first such name,
// letter for letter; other nodes are kept. With no names the tree is returned as it is.
Expr respell_calls(Expr e, std::span<const std::string> names);

// For a formula cell whose tree (held or parsed) changes under respell_calls: the new formula (text
// printed from the rewritten tree, the old array range kept). Nothing for constants, unparsable
// formulas, formulas the rule leaves equal and formulas whose text would not change.
std::optional<RespelledFormula> respell_lambda_calls(uint32_t row, uint32_t col, const Cell& cell,
                                                     std::span<const std::string> names);

}  // namespace tabryn
