// A host for evaluator tests over a Workbook: formula cells are evaluated on demand the first time they are
// read (a cell met again while it is being evaluated reads #CIRC!, and chains deeper than a few hundred cells
// read #CALC!), spilled values and ranges come from the sheets' spill maps, and the random stream and clock
// are the document's.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "tabryn/calc/eval_context.h"
#include "tabryn/calc/evaluator.h"
#include "tabryn/calc/result.h"
#include "tabryn/core/number_text.h"
#include "tabryn/formula/parser.h"
#include "tabryn/functions/families/random.h"
#include "tabryn/model/formula_cell.h"
#include "tabryn/model/workbook.h"

namespace tabryn::calc::testing {

class TestHost final : public EvalHost {
 public:
  // How many formula cells may be under evaluation inside one another.
  static constexpr size_t kMaxCellChain = 64;

  Workbook wb = Workbook::make();
  math::Xorshift64Star rng{math::kDocumentRandomSeed};
  double clock = 45000.25;
  bool fold_enabled = false;
  int volatile_notes = 0;
  int folds = 0;

  TestHost() {
    wb.push_sheet(Sheet::make("Sheet2"));
    wb.push_sheet(Sheet::make("Sheet3"));
  }

  Sheet& sheet(size_t i = 0) { return *wb.sheet_mut(i); }
  void set(size_t s, std::string_view a1, Value v) {
    auto c = CellRef::parse(a1);
    ASSERT_TRUE(c.has_value()) << a1;
    sheet(s).set_cell(c->row, c->col, Cell(std::move(v)));
  }
  void set(std::string_view a1, Value v) { set(0, a1, std::move(v)); }
  void set(std::string_view a1, double x) { set(0, a1, Value::number(x)); }
  void set_formula(size_t s, std::string_view a1, std::string_view text) {
    auto c = CellRef::parse(a1);
    ASSERT_TRUE(c.has_value()) << a1;
    sheet(s).set_cell(c->row, c->col, Cell(Value(), FormulaRef(Formula::parse(text)), 0));
  }

  const Workbook& workbook() const override { return wb; }

  Value cell_value(size_t s, uint32_t row, uint32_t col) override {
    const Sheet* sh = wb.sheet(s);
    if (sh == nullptr) return Value();
    const Cell* cell = sh->cells.get(row, col);
    if (cell == nullptr || !cell->formula) return sh->cell_value(row, col);
    const auto key = std::tuple{s, row, col};
    if (auto it = done_.find(key); it != done_.end()) return it->second;
    if (active_.contains(key)) return Value::error(CellError::Circ);
    if (active_.size() >= kMaxCellChain) return Value::error(CellError::Calc);
    ExprPtr tree = cell->formula->expr();
    if (!tree) return Value::error(CellError::Name);
    active_.insert(key);
    EvalContext ctx{{}, this, s, row, col, 1};
    Value v = finish_result(ctx, eval_expr(ctx, *tree));
    active_.erase(key);
    done_[key] = v;
    return v;
  }

  double now() override { return clock; }
  double random() override { return rng.next(); }
  void note_volatile() override { ++volatile_notes; }

  std::optional<RangeRef> spill_range(size_t s, uint32_t row, uint32_t col) override {
    const Sheet* sh = wb.sheet(s);
    if (sh == nullptr) return std::nullopt;
    auto it = sh->spill_ranges.find(CellRef{row, col});
    if (it == sh->spill_ranges.end()) return std::nullopt;
    return it->second;
  }

  std::vector<Value> area_values(size_t s, const RangeRef& rect) override {
    std::vector<Value> out;
    out.reserve(rect.rows() * rect.cols());
    for (uint32_t r = rect.start.row;; ++r) {
      for (uint32_t c = rect.start.col;; ++c) {
        out.push_back(cell_value(s, r, c));
        if (c == rect.end.col) break;
      }
      if (r == rect.end.row) break;
    }
    return out;
  }

  std::optional<RangeRef> used_range(size_t s) override {
    const Sheet* sh = wb.sheet(s);
    return sh == nullptr ? std::nullopt : sh->used_range();
  }

  bool fold_area(size_t s, const RangeRef& rect, AreaVisitor& visitor) override {
    const Sheet* sh = wb.sheet(s);
    if (!fold_enabled || sh == nullptr) return false;
    ++folds;
    for (const auto& entry : sh->cells.iter_range(rect)) {
      if (!visitor.visit(cell_value(s, entry.row, entry.col))) break;
    }
    return true;
  }

 private:
  std::map<std::tuple<size_t, uint32_t, uint32_t>, Value> done_;
  std::set<std::tuple<size_t, uint32_t, uint32_t>> active_;
};

inline Expr parse_or_fail(std::string_view text) {
  auto e = formula::parse(text);
  EXPECT_TRUE(e.has_value()) << text;
  return e ? std::move(*e) : Expr::error(CellError::Name);
}

// The operand of a formula evaluated at (sheet, row, col), unfinished.
inline Operand eval_operand(TestHost& host, const Expr& e, size_t sheet = 0, uint32_t row = 0, uint32_t col = 0) {
  EvalContext ctx{{}, &host, sheet, row, col, 1};
  Operand o = eval_expr(ctx, e);
  EXPECT_EQ(ctx.depth, 1u);
  EXPECT_TRUE(ctx.bindings.empty());
  return o;
}

// The finished value of a formula evaluated at the given cell ("C5" style).
inline Value eval_at(TestHost& host, const Expr& e, std::string_view at = "A1", size_t sheet = 0) {
  auto c = CellRef::parse(at);
  EvalContext ctx{{}, &host, sheet, c ? c->row : 0, c ? c->col : 0, 1};
  Value v = finish_result(ctx, eval_expr(ctx, e));
  EXPECT_EQ(ctx.depth, 1u);
  return v;
}
inline Value eval_text(TestHost& host, std::string_view formula, std::string_view at = "A1", size_t sheet = 0) {
  return eval_at(host, parse_or_fail(formula), at, sheet);
}

// A compact rendering for comparisons: numbers shortest, texts quoted, arrays as {a,b;c,d}.
inline std::string show(const Value& v) {
  switch (v.kind()) {
    case ValueKind::Empty: return "<empty>";
    case ValueKind::Number: return core::format_shortest(v.as_number());
    case ValueKind::Text: return "\"" + std::string(v.as_text()) + "\"";
    case ValueKind::Bool: return v.as_bool() ? "TRUE" : "FALSE";
    case ValueKind::Error: return std::string(cell_error_text(v.as_error()));
    case ValueKind::Array: {
      const Array& a = v.as_array();
      std::string out = "{";
      for (size_t r = 0; r < a.rows; ++r) {
        for (size_t c = 0; c < a.cols; ++c) {
          if (c > 0) out += ",";
          out += show(a.at(r, c));
        }
        if (r + 1 < a.rows) out += ";";
      }
      return out + "}";
    }
  }
  return "?";
}

// Areas as "s!r1,c1:r2,c2" joined by spaces, or the finished value for a non-reference.
inline std::string show(const Operand& o) {
  if (is_lambda(o)) return "<lambda>";
  if (is_value(o)) return show(std::get<0>(o));
  std::string out;
  for (const Area& a : std::get<1>(o)) {
    if (!out.empty()) out += " ";
    out += std::to_string(a.sheet) + "!" + RangeRef{{a.row1, a.col1}, {a.row2, a.col2}}.fmt_a1();
  }
  return out;
}

}  // namespace tabryn::calc::testing
