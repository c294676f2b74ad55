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

// Finds the stored slots of cells asked for in ascending order, each search starting where the last one
// ended: a wave's cells are sorted, and most of them neighbour the one before.
template <class BandT, class SlotT>
class OrderedSlots {
 public:
  // The slot at the position within `band` (the band of the row), or null.
  SlotT* find(BandT& band, uint32_t row, uint32_t col) {
    if (&band != band_) {
      band_ = &band;
      ri_ = 0;
    }
    auto& rows = band.rows;
    if (ri_ < rows.size() && rows[ri_].row > row) ri_ = 0;
    if (ri_ < rows.size() && rows[ri_].row != row) {
      ri_ = static_cast<size_t>(std::lower_bound(rows.begin() + ri_, rows.end(), row,
                                                 [](const BandRow& r, uint32_t x) { return r.row < x; }) -
                                rows.begin());
    }
    if (ri_ >= rows.size() || rows[ri_].row != row) return nullptr;
    auto& cells = rows[ri_].cells;
    // Rows filled from column A hold column c at position c.
    if (col < cells.size() && cells[col].col == col) return &cells[col];
    auto it = std::lower_bound(cells.begin(), cells.end(), col, [](const CellSlot& c, uint32_t x) { return c.col < x; });
    return it != cells.end() && it->col == col ? &*it : nullptr;
  }

 private:
  BandT* band_ = nullptr;
  size_t ri_ = 0;
};

// Calls f(i, slot) for every cell keys[i] (ascending) stored in the workbook, band by band; `enter(sheet,
// band number)` answers the band to search (null to skip it).
template <class BandT, class SlotT, class Enter, class F>
void for_each_slot_in_order(std::span<const CellKey> keys, Enter enter, F f) {
  OrderedSlots<BandT, SlotT> finder;
  for (size_t i = 0; i < keys.size();) {
    const uint64_t sheet = keys[i].sheet;
    const uint32_t number = keys[i].row >> kBandShift;
    size_t end = i + 1;
    while (end < keys.size() && keys[end].sheet == sheet && (keys[end].row >> kBandShift) == number) ++end;
    if (BandT* band = enter(sheet, number)) {
      for (; i < end; ++i) {
        if (SlotT* slot = finder.find(*band, keys[i].row, keys[i].col)) f(i, *slot);
      }
    }
    i = end;
  }
}

// The band of a sheet for reading, or null.
const Band* shared_band(const Workbook& wb, uint64_t sheet, uint32_t number) {
  const Sheet* s = wb.sheet(sheet);
  if (s == nullptr) return nullptr;
  const std::shared_ptr<const Band>* b = s->cells.band(number);
  return b != nullptr ? b->get() : nullptr;
}

// `parsed`: trees parsed already for formulas held as text only; those used are moved out. `list` is sorted.
PendingMap build_pending(const Workbook& wb, std::span<const CellKey> list, CellMap<ExprPtr>& parsed) {
  PendingMap pending;
  pending.reserve(list.size());
  for_each_slot_in_order<const Band, const CellSlot>(
      list, [&](uint64_t sheet, uint32_t number) { return shared_band(wb, sheet, number); },
      [&](size_t i, const CellSlot& slot) {
    const CellKey& k = list[i];
    const Cell* c = &slot;
    if (!c->formula) return;
    const Formula& f = *c->formula;
    if (f.has_tree()) {
      // A shared tree is read in place at the copy's offset.
      pending.add(k, PendingFormula{f.held_tree().get(), f.array ? &*f.array : nullptr, f.row_offset(), f.col_offset()});
      return;
    }
    ExprPtr tree;
    if (!parsed.empty()) {
      if (auto it = parsed.find(k); it != parsed.end()) tree = std::move(it->second);
    }
    if (!tree) tree = f.expr();
    if (!tree) return;
    pending.add_owned(k, std::move(tree), f.array ? &*f.array : nullptr);
  });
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
// of the cell store: band by band, each band read first and made the sheet's own only when a value in it
// changes, so untouched sheets and bands stay shared with earlier copies.
void write_back_values(Workbook& wb, const EvalRun& run) {
  const PendingMap& pending = run.pending();
  const std::span<const CellKey> keys = pending.keys();
  auto changes = [&](size_t i, const CellSlot& slot) {
    const Value* v = run.result_at(static_cast<uint32_t>(i));
    return v != nullptr && !value_eq(slot.value, *v);
  };
  for (size_t i = 0; i < keys.size();) {
    const uint64_t sheet = keys[i].sheet;
    const uint32_t number = keys[i].row >> kBandShift;
    size_t end = i + 1;
    while (end < keys.size() && keys[end].sheet == sheet && (keys[end].row >> kBandShift) == number) ++end;
    const std::span<const CellKey> group = keys.subspan(i, end - i);
    bool any = false;
    for_each_slot_in_order<const Band, const CellSlot>(
        group, [&](uint64_t s, uint32_t n) { return any ? nullptr : shared_band(wb, s, n); },
        [&](size_t j, const CellSlot& slot) { any = any || changes(i + j, slot); });
    if (any) {
      for_each_slot_in_order<Band, CellSlot>(
          group, [&](uint64_t s, uint32_t n) { return wb.sheet_mut(s)->cells.band_mut(n); },
          [&](size_t j, CellSlot& slot) {
            if (changes(i + j, slot)) slot.value = *run.result_at(static_cast<uint32_t>(i + j));
          });
    }
    i = end;
  }
}

// The cells of the wave that hold an array result or had a spill: the only ones the spill write-back acts on.
std::vector<CellKey> spill_candidates(const Workbook& wb, const ArrayMap& arrays, std::span<const CellKey> wave) {
  std::vector<CellKey> out;
  const bool any_spill = std::any_of(wb.sheets.begin(), wb.sheets.end(),
                                     [](const auto& s) { return s != nullptr && !s->spill_ranges.empty(); });
  if (arrays.empty() && !any_spill) return out;
  for (const CellKey& k : wave) {
    const Sheet* s = wb.sheet(k.sheet);
    if (arrays.contains(k) || (s != nullptr && s->spill_ranges.contains(CellRef{k.row, k.col}))) out.push_back(k);
  }
  return out;
}

}  // namespace

void run_evaluation(CalcState& state, Workbook& wb, std::vector<CellKey> list) {
  const bool profile = std::getenv("TABRYN_PROFILE") != nullptr;
  bool volatile_to_queue = !state.graph.volatile_cells().empty();
  for (int wave = 0; wave < kMaxWaves && !list.empty(); ++wave) {
    // A full recalculation hands over its cells already in order.
    if (!std::is_sorted(list.begin(), list.end())) std::sort(list.begin(), list.end());
    auto tp = Clock::now();
    PendingMap pending = build_pending(wb, list, state.parsed_trees);
    state.parsed_trees = {};
    if (profile) std::fprintf(stderr, "  pending %zu formulas %.1f ms\n", pending.size(), ms_since(tp));
    const double now = state.fixed_now ? *state.fixed_now : clock_serial_now();
    auto t0 = Clock::now();
    std::vector<CellKey> next;
    {
      EvalRun run(wb, pending, state.rng_state, now, wb.calc.iterative);
      // The list is sorted and the pending cells are its formula cells in the same order.
      run.evaluate_all();
      if (run.iterative() && !run.cycle_cells.empty()) iterate_cycles(run, wb, list, profile);
      state.circular = run.circular;
      state.evaluated_count = run.result_count();
      if (profile) std::fprintf(stderr, "  eval %zu formulas %.1f ms\n", run.result_count(), ms_since(t0));
      auto t1 = Clock::now();
      // What the write-backs no longer need goes before the value write-back copies bands (a run's peak).
      const std::vector<CellKey> spill_cells = spill_candidates(wb, run.arrays(), list);
      list = std::vector<CellKey>();
      pending.release_lookup();
      write_back_values(wb, run);
      write_back_spills(wb, state.graph, run.arrays(), spill_cells, next);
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
