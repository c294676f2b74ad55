// One wave of evaluation: the pending formula cells are evaluated in the order they are asked for, and a
// formula that reads a pending cell not yet evaluated has that cell evaluated first. Cycles are found on the
// way: a cell asked for while its own evaluation is unfinished reads #CIRC!, or its previous value when
// iterative calculation is on. The run is the evaluator's only host (EvalHost).
//
// Precedents are evaluated from an explicit work list, never by nesting one evaluation inside another: when
// an evaluation reads pending cells that are not evaluated yet, it is finished with placeholders, its result
// is discarded, the cells it needed are evaluated first, and it is evaluated again. Any acyclic chain of
// formulas therefore computes, however long, with a stack of constant depth; a cycle is reported only when a
// cell is asked for by an evaluation that (directly or through the cells it waits for) waits for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "tabryn/calc/areas.h"
#include "tabryn/calc/cell_containers.h"
#include "tabryn/calc/cell_key.h"
#include "tabryn/calc/eval_types.h"
#include "tabryn/core/value.h"
#include "tabryn/formula/expr.h"
#include "tabryn/functions/families/lookup.h"

namespace tabryn {
struct Workbook;
}

namespace tabryn::calc {

// A pending formula: its tree and, for a legacy array formula, the rectangle it fills. Both are borrowed
// from the cell's formula record (which the workbook keeps alive through the wave: a wave writes values
// only) or from the map itself (add_owned), so a million pending cells cost no reference counting.
struct PendingFormula {
  const Expr* tree = nullptr;
  const RangeRef* array = nullptr;
  // The tree is read at this offset (a copy sharing another cell's tree; see EvalContext).
  int32_t row_offset = 0;
  int32_t col_offset = 0;
};

// The formula cells of one wave, numbered densely 0..size()-1 in ascending cell order, so that the run keeps
// its per-cell state in plain arrays. Cells are found through a directory of columns whose rows are sorted
// lists: a full recalculation asks for neighbouring cells one after another, which such lists answer from
// the cache (and a densely filled column without any search).
class PendingMap {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  void reserve(size_t n);
  // Adds the cell unless it is already present (the first formula given for a cell stays). Adding cells in
  // ascending order is cheapest; other orders are sorted by seal().
  void add(const CellKey& cell, PendingFormula f);
  // The same for a tree parsed for this wave, which the map keeps.
  void add_owned(const CellKey& cell, ExprPtr tree, const RangeRef* array);
  // Makes the map ready for lookups; needed after add() and before the first find().
  void seal();

  // The number of the cell, or kNone.
  uint32_t find(const CellKey& cell) const noexcept;
  bool contains(const CellKey& cell) const noexcept { return find(cell) != kNone; }
  size_t size() const noexcept { return keys_.size(); }
  bool empty() const noexcept { return keys_.empty(); }
  const CellKey& key(uint32_t i) const noexcept { return keys_[i]; }
  const PendingFormula& formula(uint32_t i) const noexcept { return formulas_[i]; }
  // Every cell, ascending.
  std::span<const CellKey> keys() const noexcept { return keys_; }
  // Lets the formulas and the cell lookup go once a wave has evaluated: only key(), keys() and size() may be
  // used afterwards (the write-back walks the results by number).
  void release_lookup();

 private:
  struct RowEntry {
    uint32_t row;
    uint32_t index;
  };
  std::vector<CellKey> keys_;
  std::vector<PendingFormula> formulas_;
  std::vector<ExprPtr> owned_;
  ColumnMap<std::vector<RowEntry>> columns_;
  bool ordered_ = true;
};

using ArrayMap = CellMap<std::shared_ptr<const Array>>;

// A rectangle on a sheet as the key of the run's cache of area reads.
struct AreaKey {
  uint64_t sheet = 0;
  RangeRef rect;
  bool operator==(const AreaKey&) const = default;
};
struct AreaKeyHash {
  size_t operator()(const AreaKey& k) const noexcept {
    WordHasher h;
    h.write(k.sheet);
    h.write(uint64_t(k.rect.start.row) << 32 | k.rect.start.col);
    h.write(uint64_t(k.rect.end.row) << 32 | k.rect.end.col);
    return static_cast<size_t>(h.finish());
  }
};

// The columns and first row of an area summed or counted by a run, with the aggregation: the key of the
// running totals that areas sharing that start reuse.
struct PrefixKey {
  uint64_t sheet = 0;
  uint32_t row1 = 0;
  uint32_t col1 = 0;
  uint32_t col2 = 0;
  uint8_t op = 0;
  bool operator==(const PrefixKey&) const = default;
};
struct PrefixKeyHash {
  size_t operator()(const PrefixKey& k) const noexcept {
    WordHasher h;
    h.write(k.sheet);
    h.write(uint64_t(k.row1) << 32 | k.col1);
    h.write(uint64_t(k.col2) << 8 | k.op);
    return static_cast<size_t>(h.finish());
  }
};
// The totals of a walk from an area's first row down to end_row.
struct PrefixTotals {
  uint32_t end_row = 0;
  double sum = 0;
  uint64_t count = 0;
};
// At most so many running totals are kept per run.
inline constexpr size_t kMaxPrefixTotals = 100'000;

// Cells the run may keep in its cache of area reads; smaller areas are read anew each time, and at most
// so many distinct areas are remembered as candidates.
inline constexpr uint64_t kAreaCacheCells = 4'000'000;
inline constexpr uint64_t kMinCachedAreaCells = 32;
inline constexpr size_t kMaxAreasSeen = 100'000;
using ArrayMap = CellMap<std::shared_ptr<const Array>>;

// The serial date-time of a Unix time in milliseconds; a time before 1970 gives 46,302.5.
double serial_from_unix_ms(int64_t unix_ms) noexcept;
// The system clock as a serial date-time in the machine's local time zone (what NOW and TODAY show).
double clock_serial_now();
// The next number of the xorshift64* stream in [0, 1); advances the state.
double next_random(uint64_t& state) noexcept;

// Walks of unchanging areas that the conditional aggregations keep for later calls of the run.
struct StoredGridMemo;

class EvalRun final : public EvalHost {
 public:
  // The run reads `wb` and `pending` (both outlive it) and draws random numbers from `rng`.
  EvalRun(const Workbook& wb, const PendingMap& pending, uint64_t& rng, double now, bool iterative);

  // ---- EvalHost ----
  const Workbook& workbook() const override { return wb_; }
  Value cell_value(size_t sheet, uint32_t row, uint32_t col) override;
  double now() override { return now_; }
  double random() override { return next_random(*rng_); }
  void note_volatile() override {}
  std::optional<RangeRef> spill_range(size_t sheet, uint32_t row, uint32_t col) override;
  std::vector<Value> area_values(size_t sheet, const RangeRef& rect) override;
  // The values of the rectangle as one array value (what area_values gives, shaped rows x cols). An area
  // whose formula cells all have their results for the run, on a sheet without array results of this run,
  // reads the same for the rest of the run; such an area asked for a second time is kept and later reads
  // share it. Starting cells again (iterative passes) drops every kept area.
  Value area_array(size_t sheet, const RangeRef& rect);
  std::optional<RangeRef> used_range(size_t sheet) override;
  bool fold_area(size_t sheet, const RangeRef& rect, AreaVisitor& visitor) override;
  const Expr* parsed_name(const DefinedName& name) override;
  lookup::ExactIndexCache* exact_indexes() override { return &exact_indexes_; }

  // The cell's value for this wave (see evaluate_cell).
  Value evaluate(const CellKey& cell);
  // Evaluates every pending cell in ascending cell order: what evaluate_cell over a sorted list of the
  // wave's cells does (cells that are not pending only read their stored values), without looking each up.
  void evaluate_all();

  // ---- array results of the wave ----
  const ArrayMap& arrays() const noexcept { return arrays_; }
  void put_array(const CellKey& anchor, std::shared_ptr<const Array> a);
  void drop_array(const CellKey& anchor);
  bool has_arrays_on(uint64_t sheet) const;

  // ---- state the evaluation pass reads and resets between iteration passes ----
  std::vector<CellKey> circular;   // cells at which a cycle was met (iterative off), one per encounter
  CellMap<Value> previous;         // iterative: the cyclic cells' values of the previous pass
  CellSet cycle_cells;             // iterative: the cells found on a cycle
  CellSet cycle_touched;           // iterative: cells whose last evaluation depended on an unfinished cycle

  // The value computed for a pending cell in this wave, or null when it has none (yet).
  const Value* result(const CellKey& cell) const noexcept;
  // The same by the cell's number in pending().
  const Value* result_at(uint32_t i) const noexcept { return state_[i] == kDone ? &values_[i] : nullptr; }
  // Number of pending cells with a value.
  size_t result_count() const noexcept { return result_count_; }
  // Whether the pending cell is still to be evaluated.
  bool is_unevaluated(const CellKey& cell) const noexcept;
  // For each of these cells in order: its value moves into `previous` (replacing what was there for it) and
  // it becomes unevaluated again (the next iteration pass over a cycle).
  void restart(std::span<const CellKey> cells);

  // Owned by the conditional aggregations' streaming; lives and dies with the run.
  std::shared_ptr<StoredGridMemo> stored_grid_memo;

  bool iterative() const noexcept { return iterative_; }
  const PendingMap& pending() const noexcept { return pending_; }

 private:
  // Per pending cell: still to evaluate, under evaluation, or evaluated with its value in values_.
  enum : uint8_t { kUnevaluated = 0, kInProgress = 1, kDone = 2 };

  struct Frame {
    uint32_t cell;
    std::vector<uint32_t> needs;  // pending cells its last attempt read before they were evaluated
    size_t next = 0;
  };

  Value evaluate_index(uint32_t i);
  void drive(uint32_t root);
  void start_frame(uint32_t i);
  // Evaluates the cell once; false when it read cells still to be evaluated (its result is then dropped).
  bool attempt(uint32_t i, Value& out);
  void mark_evaluated(uint32_t i, Value v);
  // Whether some unevaluated pending cell may lie in the rectangle (answers by column).
  bool may_hold_unevaluated(uint64_t sheet, const RangeRef& rect) const;
  Value cycle_value(const CellKey& cell);
  Value stored_value(const CellKey& cell) const;
  Value shape_result(const CellKey& cell, const PendingFormula& pf, Value v);
  std::optional<Value> pending_array_element(size_t sheet, uint32_t row, uint32_t col);
  // fold_area's walk of the stored cells, for a SUM, COUNT or AVERAGE that starts from nothing: the totals
  // of a walk over an area with the same first row and columns are taken up and only the rows below them
  // are walked, in the same order, so the totals are exactly those of the whole walk.
  void fold_from_prefix(size_t sheet, const RangeRef& rect, SumCountVisitor& visitor);
  // Whether every pending cell among these formula cells of the sheet has its result for the run.
  bool formulas_settled(size_t sheet, std::span<const CellRef> cells) const;
  // area_values; `constant` tells whether the answer can only change through array results of the run.
  std::vector<Value> read_area(size_t sheet, const RangeRef& rect, bool& constant);

  const Workbook& wb_;
  const PendingMap& pending_;
  uint64_t* rng_;
  double now_;
  bool iterative_;
  bool cycle_hit_ = false;

  std::vector<uint8_t> state_;
  std::vector<Value> values_;
  size_t result_count_ = 0;
  ColumnMap<uint32_t> unevaluated_per_column_;
  ColumnKey counted_key_{};     // the column whose count mark_evaluated last lowered
  uint32_t* counted_ = nullptr;  // its count in unevaluated_per_column_, or null
  ArrayMap arrays_;
  SheetMap<std::vector<CellKey>> anchors_by_sheet_;
  SheetMap<std::optional<RangeRef>> used_ranges_;
  FlatMap<AreaKey, Value, AreaKeyHash> area_cache_;
  FlatMap<AreaKey, bool, AreaKeyHash> areas_seen_;
  FlatMap<PrefixKey, PrefixTotals, PrefixKeyHash> prefix_totals_;
  uint64_t area_cache_cells_ = 0;

  // Defined names parsed once for the run (null where the text does not parse).
  std::unordered_map<const DefinedName*, std::unique_ptr<Expr>> parsed_names_;
  lookup::ExactIndexCache exact_indexes_;

  std::vector<Frame> frames_;  // the chain of cells under evaluation, innermost last

  // The attempt under way: cells it still needs, and the cycle findings it would report.
  bool attempt_active_ = false;
  std::vector<uint32_t> attempt_needs_;
  std::vector<CellKey> attempt_circular_;
  std::vector<CellKey> attempt_cycle_cells_;
};

// The cell's value for this wave: an evaluated cell's result; the stored value of a cell that is not pending
// (Empty for a sheet index outside the workbook); #CIRC! (or the previous value when iterating) for a cell
// whose evaluation is unfinished; otherwise the cell is evaluated, with every pending precedent first.
// A formula result is shaped into a cell value: Empty becomes 0, an array shows its first element and, when
// it has two or more cells and its spill is not blocked, is kept among the wave's arrays; a blocked spill
// shows #SPILL!.
Value evaluate_cell(EvalRun& run, const CellKey& cell);

}  // namespace tabryn::calc
