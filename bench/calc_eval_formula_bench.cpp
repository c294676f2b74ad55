// Evaluation of a simple formula mix over a host that reads stored values: =A{r}*2+1 per row, SUM over ranges
// (streamed by the host and read as arrays), a long operator chain and a LET/LAMBDA call. Each run checks its
// answer.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "tabryn/calc/eval_context.h"
#include "tabryn/calc/evaluator.h"
#include "tabryn/calc/result.h"
#include "tabryn/formula/parser.h"
#include "tabryn/functions/registry.h"
#include "tabryn/model/workbook.h"

namespace {

using namespace tabryn;
using namespace tabryn::calc;

// Reads the values already stored in the workbook (no formula cells are evaluated on demand).
class StoredHost final : public EvalHost {
 public:
  // With fold_ false, fold_area returns false without visiting any cell; the benchmarks label that
  // mode "read as arrays".
  explicit StoredHost(const Workbook& wb, bool fold) : wb_(wb), fold_(fold) {}
  const Workbook& workbook() const override { return wb_; }
  // A missing sheet reads as an empty Value here, in area_values and in used_range.
  Value cell_value(size_t s, uint32_t r, uint32_t c) override {
    const Sheet* sh = wb_.sheet(s);
    return sh ? sh->cell_value(r, c) : Value();
  }
  // Fixed time and random values keep every result repeatable.
  double now() override { return 0; }
  double random() override { return 0.5; }
  void note_volatile() override {}
  std::optional<RangeRef> spill_range(size_t, uint32_t, uint32_t) override { return std::nullopt; }
  // Row by row, one Value per position, so empty cells appear as empty Values and the vector holds
  // rows*cols entries.
  std::vector<Value> area_values(size_t s, const RangeRef& rect) override {
    std::vector<Value> out;
    out.reserve(rect.rows() * rect.cols());
    const Sheet* sh = wb_.sheet(s);
    for (uint32_t r = rect.start.row; r <= rect.end.row; ++r) {
      for (uint32_t c = rect.start.col; c <= rect.end.col; ++c) out.push_back(sh ? sh->cell_value(r, c) : Value());
    }
    return out;
  }
  std::optional<RangeRef> used_range(size_t s) override {
    const Sheet* sh = wb_.sheet(s);
    return sh ? sh->used_range() : std::nullopt;
  }
  bool fold_area(size_t s, const RangeRef& rect, AreaVisitor& v) override {
    const Sheet* sh = wb_.sheet(s);
    if (!fold_ || sh == nullptr) return false;
    // Walks only the stored cells inside rect. The visitor stops the walk by returning false, and
    // true is returned either way once the sheet exists.
    for (const auto& e : sh->cells.iter_range(rect)) {
      if (!v.visit(e.cell.value)) break;
    }
    return true;
  }

 private:
  const Workbook& wb_;
  bool fold_;
};

// Column A holds r%10 in row r, so each block of 10 rows sums to 45.
Workbook numbers(uint32_t rows) {
  Workbook wb = Workbook::make();
  Sheet* s = wb.sheet_mut(0);
  for (uint32_t r = 0; r < rows; ++r) s->set_cell(r, 0, Cell(Value::number(r % 10)));
  return wb;
}

std::vector<Expr> parse_all(const std::vector<std::string>& texts) {
  std::vector<Expr> out;
  for (const auto& t : texts) out.push_back(*formula::parse(t));
  return out;
}

double run(EvalHost& host, const Expr& e, uint32_t row) {
  EvalContext ctx{{}, &host, 0, row, 1, 1};
  const Value v = finish_result(ctx, eval_expr(ctx, e));
  // Any non-number result counts as -1, which makes the total wrong and the run skip.
  return v.is_number() ? v.as_number() : -1;
}

// =A{r}*2+1 for every row.
void BM_EvalTimesTwoPlusOne(benchmark::State& state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  const Workbook wb = numbers(n);
  std::vector<std::string> texts;
  for (uint32_t r = 0; r < n; ++r) texts.push_back("=A" + std::to_string(r + 1) + "*2+1");
  const auto exprs = parse_all(texts);
  StoredHost host(wb, true);
  double expected = 0;
  // Per block of 10 rows the results are 1,3,...,19, which sum to 100, so 100,000 rows give
  // 1,000,000.
  for (uint32_t r = 0; r < n; ++r) expected += (r % 10) * 2 + 1;
  for (auto _ : state) {
    double total = 0;
    for (uint32_t r = 0; r < n; ++r) total += run(host, exprs[r], r);
    if (total != expected) state.SkipWithError("wrong total");
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_EvalTimesTwoPlusOne)->Arg(100'000)->Unit(benchmark::kMillisecond);

// =SUM(A{r}:A{r+99}) for rows 1..n-100: 100 cells per formula.
void BM_EvalSumOfHundred(benchmark::State& state) {
  const bool fold = state.range(1) != 0;
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  // 100 extra rows keep the last window inside the data. Any 100 consecutive rows hold each digit
  // 0..9 ten times, so every SUM is 450.
  const Workbook wb = numbers(n + 100);
  std::vector<std::string> texts;
  for (uint32_t r = 0; r < n; ++r) {
    texts.push_back("=SUM(A" + std::to_string(r + 1) + ":A" + std::to_string(r + 100) + ")");
  }
  const auto exprs = parse_all(texts);
  StoredHost host(wb, fold);
  for (auto _ : state) {
    double total = 0;
    for (uint32_t r = 0; r < n; ++r) total += run(host, exprs[r], r);
    if (total != 450.0 * n) state.SkipWithError("wrong total");
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * n);
  // The second argument picks between the two StoredHost modes; see fold_area.
  state.SetLabel(fold ? "host fold" : "read as arrays");
}
BENCHMARK(BM_EvalSumOfHundred)->Args({10'000, 1})->Args({10'000, 0})->Unit(benchmark::kMillisecond);

// =SUM(A:A) over a million stored numbers.
void BM_EvalSumWholeColumn(benchmark::State& state) {
  const bool fold = state.range(0) != 0;
  const Workbook wb = numbers(1'000'000);
  const Expr e = *formula::parse("=SUM(A:A)");
  StoredHost host(wb, fold);
  for (auto _ : state) {
    // 1,000,000 rows are 100,000 blocks of 45, which gives 4,500,000.
    const double total = run(host, e, 0);
    if (total != 4'500'000) state.SkipWithError("wrong total");
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * 1'000'000);
  state.SetLabel(fold ? "host fold" : "read as arrays");
}
BENCHMARK(BM_EvalSumWholeColumn)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// One chain A1+A2+...+A100000.
void BM_EvalLongChain(benchmark::State& state) {
  const uint32_t n = 100'000;
  const Workbook wb = numbers(n);
  std::string text = "=A1";
  for (uint32_t r = 1; r < n; ++r) text += "+A" + std::to_string(r + 1);
  const Expr e = *formula::parse(text);
  StoredHost host(wb, true);
  for (auto _ : state) {
    const double total = run(host, e, 0);
    // 100,000 rows averaging 4.5 sum to 450,000.
    if (total != 450'000) state.SkipWithError("wrong total");
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_EvalLongChain)->Unit(benchmark::kMillisecond);

// =LET(f,LAMBDA(x,x*x+1),f(A{r})) for every row.
void BM_EvalLetLambda(benchmark::State& state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  const Workbook wb = numbers(n);
  std::vector<std::string> texts;
  for (uint32_t r = 0; r < n; ++r) texts.push_back("=LET(f,LAMBDA(x,x*x+1),f(A" + std::to_string(r + 1) + "))");
  const auto exprs = parse_all(texts);
  StoredHost host(wb, true);
  double expected = 0;
  // x*x+1 over the digits 0..9 sums to 285+10 = 295 per block, so 100,000 rows give 2,950,000.
  for (uint32_t r = 0; r < n; ++r) expected += double(r % 10) * (r % 10) + 1;
  for (auto _ : state) {
    double total = 0;
    for (uint32_t r = 0; r < n; ++r) total += run(host, exprs[r], r);
    if (total != expected) state.SkipWithError("wrong total");
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_EvalLetLambda)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
