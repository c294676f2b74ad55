// The evaluation pass: waves, iterative calculation of circular references and the write-back of values and
// spills.
#include "tabryn/calc/eval_pass.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "tabryn/calc/eval_run.h"
#include "tabryn/calc/recalc.h"
#include "tabryn/calc/spill.h"
#include "tabryn/calc/value_eq.h"
#include "tabryn/model/formula_cell.h"
#include "tabryn/model/workbook.h"

namespace tabryn::calc {

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// `parsed`: trees parsed already for formulas held as text only; those used are moved out.
PendingMap build_pending(const Workbook& wb, std::span<const CellKey> list, CellMap<ExprPtr>& parsed) {
  PendingMap pending;
  pending.reserve(list.size());
  for (const CellKey& k : list) {
    const Sheet* s = wb.sheet(k.sheet);
    if (s == nullptr) continue;
    const Cell* c = s->cells.get(k.row, k.col);
    if (c == nullptr || !c->formula) continue;
    ExprPtr tree = c->formula->tree;
    if (!tree && !parsed.empty()) {
      if (auto it = parsed.find(k); it != parsed.end()) tree = std::move(it->second);
    }
    if (!tree) tree = c->formula->expr();
    if (!tree) continue;
    pending.add(k, PendingFormula{std::move(tree), c->formula->array});
  }
  pending.seal();
  return pending;
}

// The value a cyclic cell had before this iteration pass: Empty and #CIRC! count as 0.
Value earlier_value(const EvalRun& run, const Workbook& wb, const CellKey& k) {
  Value old;
  if (auto it = run.previous.find(k); it != run.previous.end()) {
    old = it->second;
  } else if (const Sheet* s = wb.sheet(k.sheet)) {
    old = s->cell_value(k.row, k.col);
  } else {
    return Value::number(0);
  }
  if (old.is_empty() || (old.is_error() && old.as_error() == CellError::Circ)) return Value::number(0);
  return old;
}

bool converged(const Value& old, const Value& now, double max_change) {
  if (old.is_number() && now.is_number()) {
    return std::fabs(now.as_number() - old.as_number()) < max_change || now.as_number() == old.as_number();
  }
  return value_eq(old, now);
}

void iterate_cycles(EvalRun& run, const Workbook& wb, std::span<const CellKey> list, bool profile) {
  std::vector<CellKey> iter;
  for (const CellKey& k : list) {
    if (run.cycle_touched.contains(k) && (iter.empty() || iter.back() != k)) iter.push_back(k);
  }
  const uint64_t n = std::max<uint64_t>(iter.size(), 1);
  uint64_t q = n > kIterationBudget ? 0 : kIterationBudget / n;
  if (q < 2) q = 1;
  const uint64_t limit = std::min<uint64_t>(q, wb.calc.max_iterations);
  uint64_t passes = 1;
  CellSet iter_set;
  iter_set.extend_from_slice(iter);
  while (passes < limit) {
    bool all_settled = true;
    for (const CellKey& k : run.cycle_cells) {
      const Value* now = run.result(k);
      if (now == nullptr) continue;
      if (!converged(earlier_value(run, wb, k), *now, wb.calc.max_change)) {
        all_settled = false;
        break;
      }
    }
    if (all_settled) break;
    run.previous = CellMap<Value>();
    run.restart(iter);
    for (const CellKey& k : iter) run.drop_array(k);
    for (const CellKey& k : iter) evaluate_cell(run, k);
    ++passes;
  }
  if (profile) {
    std::fprintf(stderr, "  iterative calculation: %llu passes over %zu formulas\n",
                 static_cast<unsigned long long>(passes), run.cycle_touched.size());
  }
}

// The results are walked in ascending cell order (the pending cells are numbered so), which is the order
// of the cell store.
void write_back_values(Workbook& wb, const EvalRun& run) {
  const PendingMap& pending = run.pending();
  for (uint32_t i = 0; i < pending.size(); ++i) {
    const Value* v = run.result_at(i);
    if (v == nullptr) continue;
    const CellKey& k = pending.key(i);
    const Sheet* view = wb.sheet(k.sheet);
    if (view == nullptr) continue;
    const Cell* stored = view->cells.get(k.row, k.col);
    // Unchanged values are not rewritten, so untouched sheets and bands stay shared with earlier copies.
    if (stored == nullptr || value_eq(stored->value, *v)) continue;
    Sheet* s = wb.sheet_mut(k.sheet);
    if (Cell* c = s->cells.get_mut(k.row, k.col)) c->value = *v;
  }
}

}  // namespace

void run_evaluation(CalcState& state, Workbook& wb, std::vector<CellKey> list) {
  const bool profile = std::getenv("TABRYN_PROFILE") != nullptr;
  bool volatile_to_queue = !state.graph.volatile_cells().empty();
  for (int wave = 0; wave < kMaxWaves && !list.empty(); ++wave) {
    // A full recalculation hands over its cells already in order.
    if (!std::is_sorted(list.begin(), list.end())) std::sort(list.begin(), list.end());
    auto tp = Clock::now();
    const PendingMap pending = build_pending(wb, list, state.parsed_trees);
    state.parsed_trees = {};
    if (profile) std::fprintf(stderr, "  pending %zu formulas %.1f ms\n", pending.size(), ms_since(tp));
    const double now = state.fixed_now ? *state.fixed_now : clock_serial_now();
    auto t0 = Clock::now();
    std::vector<CellKey> next;
    {
      EvalRun run(wb, pending, state.rng_state, now, wb.calc.iterative);
      for (const CellKey& k : list) evaluate_cell(run, k);
      if (run.iterative() && !run.cycle_cells.empty()) iterate_cycles(run, wb, list, profile);
      state.circular = run.circular;
      state.evaluated_count = run.result_count();
      if (profile) std::fprintf(stderr, "  eval %zu formulas %.1f ms\n", run.result_count(), ms_since(t0));
      auto t1 = Clock::now();
      write_back_values(wb, run);
      write_back_spills(wb, state.graph, run.arrays(), list, next);
      if (volatile_to_queue && !run.arrays().empty()) {
        for (const CellKey& k : state.graph.volatile_cells()) next.push_back(k);
        volatile_to_queue = false;
      }
      if (profile) std::fprintf(stderr, "  write-back %.1f ms\n", ms_since(t1));
    }
    sort_dedup(next);
    if (next.empty() || wave + 1 == kMaxWaves) break;
    list = dirty_closure(state, next);
  }
}

}  // namespace tabryn::calc
