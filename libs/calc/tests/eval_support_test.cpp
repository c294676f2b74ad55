// Value equality, spill scans, element steps, lambda bindings and area aggregation.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tabryn/calc/areas.h"
#include "tabryn/calc/array_steps.h"
#include "tabryn/calc/lambda_args.h"
#include "tabryn/calc/spill_scan.h"
#include "tabryn/calc/value_eq.h"
#include "tabryn/core/number_text.h"
#include "tabryn/model/formula_cell.h"

namespace tabryn::calc {
namespace {

Value num(double x) { return Value::number(x); }
Value txt(std::string_view t) { return Value::text(t); }
Value err(CellError e) { return Value::error(e); }
// make dereferences from_vec's result unchecked, so each call passes exactly rows × cols elements.
Array make(size_t rows, size_t cols, std::vector<Value> v) { return *Array::from_vec(rows, cols, std::move(v)); }
Value arr(size_t rows, size_t cols, std::vector<Value> v) { return Value::from_array(make(rows, cols, std::move(v))); }

// This printer covers scalars only and shows any array as "{array}", so tests compare arrays
// element by element through lists.
std::string show(const Value& v) {
  switch (v.kind()) {
    case ValueKind::Empty: return "<empty>";
    case ValueKind::Number: return core::format_shortest(v.as_number());
    case ValueKind::Text: return "\"" + std::string(v.as_text()) + "\"";
    case ValueKind::Bool: return v.as_bool() ? "TRUE" : "FALSE";
    case ValueKind::Error: return std::string(cell_error_text(v.as_error()));
    case ValueKind::Array: return "{array}";
  }
  return "?";
}
// Joins the elements with commas, so a row-major array prints as one flat list.
std::string show(const std::vector<Value>& list) {
  std::string out;
  for (size_t i = 0; i < list.size(); ++i) out += (i ? "," : "") + show(list[i]);
  return out;
}

TEST(ValueEq, Cases) {
  const Value shared = arr(1, 2, {num(1), txt("a")});
  struct Case {
    const char* what;
    Value a;
    Value b;
    bool equal;
  };
  // Unlike the = operator, value_eq is strict. Case and trailing spaces count, 1 differs from
  // TRUE, Empty differs from both 0 and "", and NaN never equals itself. Only -0 and +0 are equal
  // despite differing. Arrays need the same shape and equal elements, compared into nested arrays.
  const Case cases[] = {
      {"-0 and +0", num(-0.0), num(0.0), true},
      {"NaN", num(NAN), num(NAN), false},
      {"case counts", txt("abc"), txt("ABC"), false},
      {"trailing space", txt("abc"), txt("abc "), false},
      {"same text", txt("abc"), txt("abc"), true},
      {"shapes differ", arr(2, 3, std::vector<Value>(6, num(1))), arr(3, 2, std::vector<Value>(6, num(1))), false},
      {"errors differ", err(CellError::NA), err(CellError::Value), false},
      {"errors equal", err(CellError::NA), err(CellError::NA), true},
      {"empty text and Empty", txt(""), Value(), false},
      {"1 and TRUE", num(1), Value::boolean(true), false},
      {"Empty and 0", Value(), num(0), false},
      {"shared array", shared, shared, true},
      {"nested differ", arr(1, 2, {num(1), arr(1, 1, {num(2)})}), arr(1, 2, {num(1), arr(1, 1, {num(3)})}), false},
      {"nested equal", arr(1, 2, {num(1), arr(1, 1, {num(2)})}), arr(1, 2, {num(1), arr(1, 1, {num(2)})}), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both argument orders are checked, so the relation must be symmetric.
    EXPECT_EQ(value_eq(c.a, c.b), c.equal);
    EXPECT_EQ(value_eq(c.b, c.a), c.equal);
  }
  // Deep nesting is compared without recursion.
  Value deep = num(1);
  // Each pass wraps the previous value in a new 1x1 array, building 20000 levels of nesting.
  for (int i = 0; i < 20000; ++i) deep = arr(1, 1, {deep});
  EXPECT_TRUE(value_eq(deep, deep));
}

TEST(SpillScan, OccupiedAndBlocked) {
  CellStore cells;
  // Anchor B2 (row 1, col 1) with a 3 x 2 array: rectangle B2:C4.
  const SpillRect rect{0, 1, 1, 3, 2};
  // The anchor B2 holds the spilling formula itself; it is excluded from the scan, so it never
  // counts as occupied.
  cells.set(1, 1, Cell(num(5), FormulaRef(Formula("SEQUENCE(3,2)")), 0));
  // C3 stores only a style with an Empty value, which does not block the spill.
  cells.set(2, 2, Cell(Value(), 7));  // style only
  cells.set(1, 3, Cell(num(1)));      // D2: outside
  cells.set(4, 1, Cell(num(1)));      // B5: outside
  std::map<CellRef, Value> spills;
  // With only the anchor and the style-only cell inside, the rectangle is free for both checks.
  EXPECT_FALSE(spill_area_occupied(cells, rect, 1, 1));
  EXPECT_FALSE(spill_target_blocked(cells, spills, rect, 1, 1));
  spills[CellRef{3, 1}] = num(9);  // another spill shows a value at B4
  // spill_area_occupied looks only at stored cells, while spill_target_blocked also counts values
  // shown by other spills.
  EXPECT_FALSE(spill_area_occupied(cells, rect, 1, 1));
  EXPECT_TRUE(spill_target_blocked(cells, spills, rect, 1, 1));
  spills.clear();
  struct Case {
    const char* what;
    Cell cell;
  };
  // Each of these in C4 blocks the spill: empty text, a formula whose value is Empty, and a
  // number.
  const Case blockers[] = {
      {"empty text", Cell(txt(""))},
      {"formula with an Empty value", Cell(Value(), FormulaRef(Formula("A1")), 0)},
      {"a number", Cell(num(3))},
  };
  for (const Case& c : blockers) {
    SCOPED_TRACE(c.what);
    // Each case works on a fresh copy, so one blocker does not carry into the next.
    CellStore copy = cells;
    copy.set(3, 2, c.cell);  // C4
    EXPECT_TRUE(spill_area_occupied(copy, rect, 1, 1));
    EXPECT_TRUE(spill_target_blocked(copy, spills, rect, 1, 1));
  }
  // A one-cell rectangle is never occupied; bands far apart are crossed without visiting empty ones.
  EXPECT_FALSE(spill_area_occupied(cells, SpillRect{0, 1, 1, 1, 1}, 1, 1));
  CellStore far;
  far.set(1000000, 0, Cell(num(1)));
  // The full-height column rectangle finds the lone cell at row 1000000 and reports it occupied.
  EXPECT_TRUE(spill_area_occupied(far, SpillRect{0, 0, 0, kLastRow, 0}, 0, 0));
}

TEST(SpillScan, PendingItems) {
  CellMap<std::shared_ptr<const Array>> arrays;
  // Keys hold sheet, row and column: B2 on sheet 0 holds a 2x2 array, and the one on sheet 1 lies
  // outside the sheet being read.
  arrays[CellKey{0, 1, 1}] = std::make_shared<const Array>(make(2, 2, {num(1), num(2), num(3), num(4)}));
  arrays[CellKey{1, 0, 0}] = std::make_shared<const Array>(make(2, 2, {num(7), num(7), num(7), num(7)}));
  // Reading A1:C3 (width 3) while B2 holds a 2 x 2 array.
  auto items = pending_spill_items(arrays, 0, 0, 0, 2, 2, 3);
  // The order of items is not relied on, so they are sorted by index before checking.
  std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.index < b.index; });
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].index, 5u);
  EXPECT_EQ(show(items[0].value), "2");
  EXPECT_EQ(items[1].index, 7u);
  EXPECT_EQ(items[2].index, 8u);
  EXPECT_EQ(show(items[2].value), "4");
  // Saturating positions at the sheet's far corner do not wrap into the rectangle.
  CellMap<std::shared_ptr<const Array>> edge;
  // The anchor sits at the largest row index with a 2-row array, so its second row does not wrap
  // back to row 0 inside A1:C3.
  edge[CellKey{0, UINT32_MAX, 0}] = std::make_shared<const Array>(make(2, 1, {num(1), num(2)}));
  EXPECT_TRUE(pending_spill_items(edge, 0, 0, 0, 2, 2, 3).empty());
}

// A minimal operator for the element-step helpers. It returns the left error first, then the right
// error. Code 0 adds and any other code subtracts.
Value test_op(int op, const Value& l, const Value& r, DateSystem) {
  if (l.is_error()) return l;
  if (r.is_error()) return r;
  const double a = l.as_number();
  const double b = r.as_number();
  return num(op == 0 ? a + b : a - b);
}

TEST(ArraySteps, Elementwise) {
  const Array a = make(2, 2, {num(1), num(2), num(3), num(4)});
  // map_array_scalar puts the array element on the left: 1 + 10 gives 11. map_scalar_array puts
  // the scalar on the left: 10 − 1 gives 9.
  EXPECT_EQ(show(map_array_scalar(&test_op, 0, a, num(10), DateSystem::D1900)), "11,12,13,14");
  const Array row = make(1, 2, {num(1), num(2)});
  EXPECT_EQ(show(map_scalar_array(&test_op, 1, num(10), row, DateSystem::D1900)), "9,8");
  EXPECT_EQ(show(map_array_scalar(&test_op, 1, row, num(10), DateSystem::D1900)), "-9,-8");
  // An error scalar on the left comes back for every element of the row.
  EXPECT_EQ(show(map_scalar_array(&test_op, 0, err(CellError::Div0), row, DateSystem::D1900)), "#DIV/0!,#DIV/0!");

  EXPECT_EQ(show(text_each_value(row, txt("0.0"), DateSystem::D1900)), "\"1.0\",\"2.0\"");
  // One value under each format: 1.5 under "0" rounds to "2" and under "0.00" gives "1.50".
  EXPECT_EQ(show(text_each_format(num(1.5), make(1, 2, {txt("0"), txt("0.00")}), DateSystem::D1900)),
            "\"2\",\"1.50\"");
  // With errors on both sides, the value's error is returned rather than the format's.
  EXPECT_EQ(show(text_pair(err(CellError::NA), err(CellError::Value), DateSystem::D1900)), "#N/A");
  EXPECT_EQ(show(text_pair(num(1), err(CellError::Ref), DateSystem::D1900)), "#REF!");

  const Array mixed = make(1, 3, {num(1), err(CellError::NA), err(CellError::Div0)});
  // With the flag true, only #N/A is replaced and #DIV/0! is kept. With false, every error is
  // replaced. An array replacement supplies its first element, 7, each time.
  EXPECT_EQ(show(replace_errors(mixed.data, num(0), true)), "1,0,#DIV/0!");
  EXPECT_EQ(show(replace_errors(mixed.data, num(0), false)), "1,0,0");
  EXPECT_EQ(show(replace_errors(mixed.data, arr(1, 2, {num(7), num(8)}), false)), "1,7,7");

  // Turns 0-based positions 2 through 4 inclusive into the 1-based numbers 3, 4 and 5. A start
  // past the end gives none, and the last row index gives 1048576.
  EXPECT_EQ(show(index_numbers(2, 4)), "3,4,5");
  EXPECT_TRUE(index_numbers(5, 4).empty());
  EXPECT_EQ(show(index_numbers(kLastRow, kLastRow)), "1048576");

  const Array six = make(2, 3, {num(1), num(2), num(3), num(4), num(5), num(6)});
  // row_values and column_values take 0-based indexes, while the nth_ forms are 1-based. A row
  // past the end gives Empty values across the array's width.
  EXPECT_EQ(show(row_values(six, 1)), "4,5,6");
  EXPECT_EQ(show(column_values(six, 2)), "3,6");
  EXPECT_EQ(show(nth_row_values(six, 1)), "1,2,3");
  EXPECT_EQ(show(nth_column_values(six, 3)), "3,6");
  EXPECT_EQ(show(row_values(six, 5)), "<empty>,<empty>,<empty>");

  const Array holes = make(2, 2, {num(1), Value(), txt("a"), Value::boolean(true)});
  EXPECT_TRUE(has_empty_element(holes.data));
  // Only Empty elements become 0; text and booleans are kept.
  EXPECT_EQ(show(empty_as_zero(holes.data)), "1,0,\"a\",TRUE");
}

TEST(LambdaArgs, BindingsAndArrays) {
  const std::vector<ArrayPtr> arrays = {
      std::make_shared<const Array>(make(1, 3, {num(1), num(2), num(3)})),
      std::make_shared<const Array>(make(2, 1, {num(10), num(20)})),
  };
  const std::vector<std::string> params = {"a", "b"};
  // At row 1, column 2, the 1x3 array has a single row, so it gives its column-2 element, 3. The
  // 2x1 array has a single column, so it gives its row-1 element, 20.
  auto b = map_element_bindings(params, arrays, 1, 2);
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0].name, "a");
  EXPECT_EQ(show(std::get<Value>(b[0].value)), "3");
  EXPECT_EQ(show(std::get<Value>(b[1].value)), "20");
  const std::vector<ArrayPtr> uneven = {std::make_shared<const Array>(make(1, 2, {num(1), num(2)}))};
  // Column 2 is past the width of the 1x2 array, so the binding is #N/A. With two names but one
  // array there is one binding, which is why the size is 1.
  EXPECT_EQ(show(std::get<Value>(map_element_bindings(params, uneven, 0, 2)[0].value)), "#N/A");
  EXPECT_EQ(map_element_bindings(params, uneven, 0, 0).size(), 1u);

  const auto names = eta_param_names(3);
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0], "_xleta.0");
  EXPECT_EQ(names[2], "_xleta.2");
  // The lambda takes one parameter per requested argument, its body calls the function with the
  // name upper-cased, and it captures nothing.
  const LambdaPtr eta = eta_lambda("abs", 1);
  ASSERT_EQ(eta->params.size(), 1u);
  EXPECT_EQ(eta->body.kind(), ExprKind::Call);
  EXPECT_EQ(eta->body.call_name(), "ABS");
  EXPECT_TRUE(eta->captured.empty());

  // Arguments: each evaluated one level deeper; arrays shared, scalars wrapped, the limit gives #CALC!.
  const Expr e1 = Expr::number(5);
  const Expr e2 = Expr::number(6);
  const Expr* exprs[] = {&e1, &e2};
  const Value shared = arr(1, 2, {num(1), num(2)});
  std::vector<uint64_t> depths;
  // Records the depth seen on each call. It returns the shared array for the first expression and
  // the scalar 6 for the other.
  auto eval = [&](EvalContext& ctx, const Expr& e) {
    depths.push_back(ctx.depth);
    return &e == &e1 ? shared : num(6);
  };
  EvalContext ctx;
  auto out = eval_args_to_arrays(ctx, exprs, eval);
  ASSERT_EQ(out.size(), 2u);
  // The array result is shared rather than copied, while the scalar is wrapped into a one-row
  // array.
  EXPECT_EQ(out[0].get(), &shared.as_array());
  EXPECT_EQ(out[1]->rows, 1u);
  EXPECT_EQ(show(out[1]->data[0]), "6");
  // Each argument is evaluated at depth 2, and the depth is back to 1 afterwards.
  EXPECT_EQ(depths, (std::vector<uint64_t>{2, 2}));
  EXPECT_EQ(ctx.depth, 1u);
  ctx.depth = kMaxEvalDepth;
  out = eval_args_to_arrays(ctx, exprs, eval);
  // At the depth limit the results are #CALC! and the depth stays unchanged.
  EXPECT_EQ(show(out[0]->data[0]), "#CALC!");
  EXPECT_EQ(ctx.depth, kMaxEvalDepth);
}

// A host whose walk serves only areas on sheet 0.
class FoldHost final : public EvalHost {
 public:
  // These values are fed to the visitor for any area on sheet 0, whatever its range.
  std::vector<Value> cells;
  // The code under test must never ask this host for the workbook; doing so ends the test run.
  const Workbook& workbook() const override { std::abort(); }
  Value cell_value(size_t, uint32_t, uint32_t) override { return Value(); }
  double now() override { return 0; }
  double random() override { return 0; }
  void note_volatile() override {}
  std::optional<RangeRef> spill_range(size_t, uint32_t, uint32_t) override { return std::nullopt; }
  std::vector<Value> area_values(size_t, const RangeRef&) override { return {}; }
  std::optional<RangeRef> used_range(size_t) override { return std::nullopt; }
  // Returning false declines the area so the caller falls back to its own reading. The walk stops
  // as soon as the visitor returns false.
  bool fold_area(size_t sheet, const RangeRef&, AreaVisitor& v) override {
    if (sheet != 0) return false;
    for (const Value& c : cells) {
      if (!v.visit(c)) break;
    }
    return true;
  }
};

TEST(Areas, SpansAndAggregation) {
  // Spanning from sheet 0 to sheet 2 copies the area onto sheets 0, 1 and 2.
  const auto span = sheet_span_areas(Area{0, 0, 0, 0, 0}, 2, 0);
  ASSERT_EQ(span.size(), 3u);
  EXPECT_EQ(span[0].sheet, 0u);
  EXPECT_EQ(span[2].sheet, 2u);
  EXPECT_EQ(area_sheets(span), (std::vector<size_t>{0, 1, 2}));

  FoldHost host;
  EvalContext ctx;
  ctx.host = &host;
  std::vector<Area> read;
  // The fallback reader records each area it gets. It gives #N/A for sheet 5 and otherwise adds
  // 100 and one count.
  auto read_add = [&](EvalContext&, const Area& a, SumCountAccumulator& acc) -> std::optional<Value> {
    read.push_back(a);
    if (a.sheet == 5) return err(CellError::NA);
    acc.sum += 100;
    acc.add_count(1);
    return std::nullopt;
  };
  struct Case {
    const char* what;
    SumCountOp op;
    std::vector<Value> cells;
    double sum;
    uint64_t count;
    std::string first_outcome;
  };
  // Sum passes over text and booleans from a range and stops at the first error. Count skips
  // errors but still adds both numbers to the sum, giving 3 with a count of 2.
  const Case cases[] = {
      {"sum skips text and booleans", SumCountOp::Sum, {num(1), txt("x"), Value::boolean(true)}, 1, 1, "none"},
      {"count ignores errors", SumCountOp::Count, {num(1), err(CellError::Div0), num(2)}, 3, 2, "none"},
      {"sum stops at an error", SumCountOp::Sum, {num(1), err(CellError::Div0), num(2)}, 1, 1, "#DIV/0!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.cells = c.cells;
    SumCountAccumulator acc;
    // A 3-cell range on sheet 0 goes through the host walk, so read_add is not called.
    const Area areas[] = {Area{0, 0, 2, 0, 0}};
    auto outcomes = aggregate_areas(ctx, c.op, areas, acc, read_add);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0] ? show(*outcomes[0]) : "none", c.first_outcome);
    EXPECT_EQ(acc.sum, c.sum);
    EXPECT_EQ(acc.count, c.count);
  }
  // A union: the range through the walk, a single cell and a declined area through read_add; every area is
  // treated after an error.
  host.cells = {num(1), num(2)};
  read.clear();
  SumCountAccumulator acc;
  const Area union_areas[] = {Area{0, 0, 1, 0, 5}, Area{0, 0, 1, 0, 0}, Area{0, 2, 0, 2, 0}};
  // The sheet-5 range is declined by the host and read by read_add, which gives #N/A. The sheet-0
  // range is walked and adds 1 + 2. The single cell C1 goes to read_add and adds 100, so two areas
  // are read and the sum is 103.
  auto outcomes = aggregate_areas(ctx, SumCountOp::Sum, union_areas, acc, read_add);
  ASSERT_EQ(outcomes.size(), 3u);
  EXPECT_EQ(show(*outcomes[0]), "#N/A");
  EXPECT_FALSE(outcomes[1]);
  EXPECT_FALSE(outcomes[2]);
  EXPECT_EQ(read.size(), 2u);
  EXPECT_EQ(acc.sum, 103);
  // The count saturates at UINT64_MAX instead of wrapping to 0.
  SumCountAccumulator full{0, UINT64_MAX};
  full.add_count(1);
  EXPECT_EQ(full.count, UINT64_MAX);
}

}  // namespace
}  // namespace tabryn::calc
