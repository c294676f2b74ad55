// The formula record of a formula cell: canonical text, the parsed tree when one is at hand, and the
// range of an array formula.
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
  ExprPtr tree;                    // the parsed tree of `text`; absent when read from storage or unparsable
  std::optional<RangeRef> array;   // the range of an array formula

  Formula() = default;
  explicit Formula(std::string t, ExprPtr tr = nullptr, std::optional<RangeRef> arr = std::nullopt)
      : text(std::move(t)), tree(std::move(tr)), array(arr) {}

  // Drops one leading "=" and parses the rest. On success the text is the printed tree (canonical);
  // otherwise the rest is kept exactly as typed, without a tree. Never fails.
  static Formula parse(std::string_view input);
  // Takes the tree over; the text is the printed tree, no array range.
  static Formula from_expr(Expr e);

  // The held tree, or the text parsed anew (not stored back), or nothing when it does not parse.
  ExprPtr expr() const;
  // A deep copy of the held tree, or the text parsed anew, or nothing.
  std::optional<Expr> to_expr() const;

  // Equal texts, trees both absent or structurally equal, equal array ranges.
  bool operator==(const Formula& o) const;

 private:
  friend void detail::formula_add_ref(const Formula* f) noexcept;
  friend void detail::formula_release(const Formula* f) noexcept;
  friend long detail::formula_use_count(const Formula* f) noexcept;
  detail::RefCount refs_;
};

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
