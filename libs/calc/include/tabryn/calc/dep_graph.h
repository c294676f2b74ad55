// The dependency graph: for every formula cell the areas its formula refers to, and reverse indexes that find
// the formula cells depending on a cell or on any cell of a rectangle. Single cells sit in an exact map,
// references up to 64 columns wide as row intervals per column, wider ones as row intervals per sheet. The
// interval indexes are sorted lists with a maximum-end tree, a small list of recent additions and removal
// marks, compacted in batches by finish().
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "tabryn/calc/cell_containers.h"
#include "tabryn/calc/cell_key.h"
#include "tabryn/calc/eval_types.h"
#include "tabryn/calc/refs_collect.h"

namespace tabryn {
struct Workbook;
}

namespace tabryn::calc {

struct CalcState;

// A set of row-interval entries (ColumnEntry or RectEntry) answering which entries overlap a row interval.
template <class Entry>
class IntervalIndex {
 public:
  // Adds the entry: revives it in place when it is a removed entry of the sorted list, else keeps it among
  // the recent additions.
  void add(const Entry& e);
  // Marks the entry removed in the sorted list, or drops it from the recent additions.
  void remove(const Entry& e);
  // Number of sorted entries, removal marks and recent additions (with possible repeats).
  size_t sorted_size() const noexcept { return entries_.size(); }
  size_t removed_count() const noexcept { return removed_count_; }
  size_t pending_size() const noexcept { return pending_.size(); }
  // Whether a compaction would rebuild the index (more than 32 recent additions, or removal marks above
  // max(32, half the sorted entries)).
  bool needs_rebuild() const noexcept;
  // No live entry remains.
  bool is_dead() const noexcept { return removed_count_ == entries_.size() && pending_.empty(); }
  // Live sorted entries followed by the recent additions, sorted and deduplicated into a fresh sorted list.
  void rebuild();
  // Calls `f(entry)` for every live entry with start_row <= hi and end_row >= lo: recent additions first
  // in entry order, then the sorted entries in ascending position.
  template <class F>
  void query(uint32_t lo, uint32_t hi, F&& f) const;
  // Every live entry, in entry order.
  std::vector<Entry> live_entries() const;

 private:
  void build_tree();

  std::vector<Entry> entries_;
  std::vector<uint8_t> removed_;
  std::vector<uint32_t> max_end_;
  size_t removed_count_ = 0;
  // Recent additions, unsorted and possibly repeated; every reader sorts and deduplicates what it takes.
  std::vector<Entry> pending_;
};

// The formula cells that refer to one single cell. A single dependent (the usual case) is held inline;
// small sets are a sorted list, large ones a hash set.
class DependentSet {
 public:
  DependentSet() = default;
  DependentSet(const DependentSet& o)
      : one_(o.one_), has_one_(o.has_one_), many_(o.many_ ? std::make_unique<Many>(*o.many_) : nullptr) {}
  DependentSet(DependentSet&&) noexcept = default;
  DependentSet& operator=(const DependentSet& o) {
    if (this != &o) *this = DependentSet(o);
    return *this;
  }
  DependentSet& operator=(DependentSet&&) noexcept = default;

  void insert(const CellKey& k);
  void erase(const CellKey& k);
  bool empty() const noexcept { return many_ ? many_->size() == 0 : !has_one_; }
  size_t size() const noexcept { return many_ ? many_->size() : (has_one_ ? 1 : 0); }
  template <class F>
  void for_each(F&& f) const {
    if (!many_) {
      if (has_one_) f(one_);
    } else if (many_->big) {
      for (const CellKey& k : *many_->big) f(k);
    } else {
      for (const CellKey& k : many_->small) f(k);
    }
  }

 private:
  static constexpr size_t kSmallLimit = 32;
  struct Many {
    std::vector<CellKey> small;
    std::unique_ptr<CellSet> big;
    Many() = default;
    Many(const Many& o) : small(o.small), big(o.big ? std::make_unique<CellSet>(*o.big) : nullptr) {}
    size_t size() const noexcept { return big ? big->size() : small.size(); }
  };
  CellKey one_{};
  bool has_one_ = false;
  std::unique_ptr<Many> many_;
};

// The areas of one registered formula, compact (24 bytes): one area inline (most formulas read one cell or
// one range), more in an array of their own.
class StoredDeps {
 public:
  StoredDeps() noexcept = default;
  StoredDeps(std::span<const Area> areas, bool is_volatile);
  StoredDeps(const StoredDeps& o) : StoredDeps(o.areas(), o.is_volatile()) {}
  StoredDeps(StoredDeps&& o) noexcept : words_(o.words_), meta_(o.meta_) { o.meta_ = 0; }
  StoredDeps& operator=(const StoredDeps& o) {
    if (this != &o) *this = StoredDeps(o);
    return *this;
  }
  StoredDeps& operator=(StoredDeps&& o) noexcept {
    if (this != &o) {
      release();
      words_ = o.words_;
      meta_ = o.meta_;
      o.meta_ = 0;
    }
    return *this;
  }
  ~StoredDeps() { release(); }

  size_t size() const noexcept { return meta_ >> 2; }
  bool is_volatile() const noexcept { return (meta_ & 1) != 0; }
  Area at(size_t i) const noexcept;
  std::vector<Area> areas() const;
  bool all_single_cells() const noexcept;

 private:
  bool on_heap() const noexcept { return (meta_ & 2) != 0; }
  Area* heap() const noexcept;
  void release() noexcept;

  // The inline area as row1, col1, row2, col2, sheet; in the array form the array's address.
  std::array<uint32_t, 5> words_{};
  // Number of areas times 4, plus 2 for the array form, plus 1 when volatile.
  uint32_t meta_ = 0;
};

// Formulas down one column whose areas move along with them, as filling a formula down produces (B1 =A1*2,
// B2 =A2*2, ...), registered as one entry: the cell k rows below the first reads every area of the first cell
// with its top row moved down by k where the area's step has bit 1, and its bottom row where it has bit 2.
// A run holds nothing volatile and no area wide enough to be cut to the used range.
struct FormulaRun {
  uint64_t sheet = 0;
  uint32_t col = 0;
  uint32_t first_row = 0;
  uint32_t len = 0;  // 0 once the run is gone (split or removed)
  std::vector<Area> areas;     // of the first cell
  std::vector<uint8_t> steps;  // per area

  static constexpr uint8_t kTopMoves = 1;
  static constexpr uint8_t kBottomMoves = 2;

  Area area_at(size_t i, uint32_t k) const noexcept {
    Area a = areas[i];
    if (steps[i] & kTopMoves) a.row1 += k;
    if (steps[i] & kBottomMoves) a.row2 += k;
    return a;
  }
  std::vector<Area> areas_at(uint32_t k) const;
};

// Entry of the run index of one sheet: the rows and columns that area `area` of run `run` reaches over the
// whole run.
struct RunEntry {
  uint32_t start_row = 0;
  uint32_t end_row = 0;
  uint32_t start_col = 0;
  uint32_t end_col = 0;
  uint32_t run = 0;
  uint32_t area = 0;
  auto operator<=>(const RunEntry&) const = default;
};

// Formulas registered together (the graph rebuild): cell i refers to areas[first_area[i] .. first_area[i+1]).
struct FormulaBatch {
  std::vector<CellKey> cells;
  std::vector<uint32_t> first_area{0};
  std::vector<Area> areas;
  std::vector<uint8_t> is_volatile;

  void add(const CellKey& cell, std::span<const Area> a, bool v) {
    cells.push_back(cell);
    areas.insert(areas.end(), a.begin(), a.end());
    first_area.push_back(static_cast<uint32_t>(areas.size()));
    is_volatile.push_back(v ? 1 : 0);
  }
  size_t size() const noexcept { return cells.size(); }
  std::span<const Area> areas_of(size_t i) const noexcept {
    return std::span<const Area>(areas).subspan(first_area[i], first_area[i + 1] - first_area[i]);
  }
};

class DepGraph {
 public:
  // Registers the formula of `cell`, replacing any earlier registration.
  void insert(const CellKey& cell, FormulaDeps deps);
  // The same with the areas and the volatile flag given apart.
  void insert(const CellKey& cell, std::span<const Area> areas, bool is_volatile);
  // Forgets the formula of `cell`; an unregistered cell leaves the graph unchanged.
  void remove(const CellKey& cell);
  // Compacts the interval indexes touched since the last call. Queries answer the same before and after.
  void finish();

  // The registered areas of the cell in their stored order; empty when the cell is not registered.
  std::vector<Area> precedents_of(const CellKey& cell) const;
  // Appends every registered formula cell that refers to the cell, once per matching registered item
  // (repeats possible): single-cell dependents first, then column entries, then wide rectangles.
  void dependents_of(uint64_t sheet, uint32_t row, uint32_t col, std::vector<CellKey>& out) const;
  // Appends every registered formula cell that refers to at least one cell of the rectangle (repeats
  // possible), in the same three groups.
  void dependents_of_range(uint64_t sheet, const RangeRef& rect, std::vector<CellKey>& out) const;

  // The formula cells that refer to the cell, each once, ascending: the stable listing commands show.
  std::vector<CellKey> dependents_sorted(const CellKey& cell) const;
  // The same for any cell of the rectangle.
  std::vector<CellKey> dependents_of_range_sorted(uint64_t sheet, const RangeRef& rect) const;
  // The registered areas of the cell, each once, ascending by sheet, then top-left, then bottom-right.
  std::vector<Area> precedents_sorted(const CellKey& cell) const;

  bool contains(const CellKey& cell) const { return formulas_.contains(cell) || find_run(cell).has_value(); }
  // The registered areas and volatile flag of the cell, or nothing.
  std::optional<FormulaDeps> deps_of(const CellKey& cell) const;
  size_t formula_count() const noexcept { return formulas_.size() + run_cells_; }
  // Every registered formula cell, ascending.
  std::vector<CellKey> formula_cells_sorted() const;
  // Every registered formula cell, in table order (no meaning).
  std::vector<CellKey> formula_cells() const;
  // The registered formula cells on `sheet` with row <= max_row and col <= max_col, in table order.
  std::vector<CellKey> formula_cells_up_left(uint64_t sheet, uint32_t max_row, uint32_t max_col) const;
  const CellSet& volatile_cells() const noexcept { return volatile_cells_; }
  // The formula cells with an area large enough to be cut to its sheet's used range when read (more than
  // kClipAreaCells cells): what they read changes when the used range grows or shrinks.
  const CellSet& wide_readers() const noexcept { return wide_readers_; }

  // Replaces the state's graph by one that registers every formula of the workbook whose text parses, in
  // sheet order and row-major cell order, then compacts it. Evaluates nothing.
  static void rebuild(CalcState& state, const Workbook& wb);

  // Room for n formula cells without growing.
  void reserve(size_t formulas) { formulas_.reserve(formulas); }
  // insert() for a cell known to hold no registration (the graph rebuild visits each cell once), without
  // the lookup that would remove one.
  void insert_new(const CellKey& cell, std::span<const Area> areas, bool is_volatile);
  // insert_new() for every formula of the batch, none of them registered yet. The same graph results as from
  // inserting them one by one in batch order (queries answer the same); formulas filled down a column become
  // runs, and the tables are filled in the order of their slots, which turns a million scattered writes into a
  // walk through memory.
  void insert_new_batch(const FormulaBatch& batch);
  // Registers the cells of a run, none of them registered yet (one shorter than the least run length cell by
  // cell): what insert_new() of each cell with its areas would register.
  void insert_new_run(FormulaRun run) { add_run(std::move(run)); }

  // Introspection for tests: the index of one column or sheet, or null.
  const IntervalIndex<ColumnEntry>* column_index(uint64_t sheet, uint32_t col) const;
  const IntervalIndex<RectEntry>* rect_index(uint64_t sheet) const;
  bool has_cell_dependents(const CellKey& cell) const { return cell_dependents_.contains(cell); }
  // The number of live runs.
  size_t run_count() const noexcept { return live_runs_; }

 private:
  // The run holding the cell and the cell's place in it, or nothing.
  std::optional<std::pair<uint32_t, uint32_t>> find_run(const CellKey& cell) const;
  // Registers the run; one shorter than kMinRunLength is registered cell by cell instead.
  void add_run(FormulaRun run);
  // Takes the cell out of its run, registering the cells above and below it as runs of their own; false when
  // no run holds it.
  bool remove_from_run(const CellKey& cell);
  // Appends the run cells whose area reaches into rows lo..hi and columns c1..c2 of the sheet.
  void run_dependents(uint64_t sheet, uint32_t lo, uint32_t hi, uint32_t c1, uint32_t c2,
                      std::vector<CellKey>& out) const;

  CellMap<StoredDeps> formulas_;
  CellMap<DependentSet> cell_dependents_;
  ColumnMap<IntervalIndex<ColumnEntry>> column_index_;
  SheetMap<IntervalIndex<RectEntry>> rect_index_;
  CellSet volatile_cells_;
  CellSet wide_readers_;
  ColumnSet dirty_columns_;
  SheetSet dirty_sheets_;
  std::vector<FormulaRun> runs_;
  // The live runs of each column, ascending by first row (runs of a column never overlap).
  ColumnMap<std::vector<uint32_t>> run_columns_;
  SheetMap<IntervalIndex<RunEntry>> run_index_;
  SheetSet dirty_run_sheets_;
  size_t run_cells_ = 0;
  size_t live_runs_ = 0;
};

// ---- template bodies ----

template <class Entry>
template <class F>
void IntervalIndex<Entry>::query(uint32_t lo, uint32_t hi, F&& f) const {
  if (!pending_.empty()) {
    std::vector<Entry> hits;
    for (const Entry& e : pending_) {
      if (e.start_row <= hi && e.end_row >= lo) hits.push_back(e);
    }
    sort_dedup(hits);
    for (const Entry& e : hits) f(e);
  }
  // Entries are sorted by start_row first, so those that can overlap form a prefix.
  const size_t d = static_cast<size_t>(
      std::partition_point(entries_.begin(), entries_.end(), [hi](const Entry& e) { return e.start_row <= hi; }) -
      entries_.begin());
  if (d == 0) return;
  const size_t leaves = max_end_.size() / 2;
  // Depth-first over the maximum-end tree, left child first; the stack never exceeds the tree height.
  struct Node {
    size_t slot, a, b;
  };
  Node stack[72];
  size_t top = 0;
  stack[top++] = {1, 0, leaves};
  while (top > 0) {
    const Node n = stack[--top];
    if (n.a >= d || n.slot >= 2 * leaves || max_end_[n.slot] < lo) continue;
    if (n.b - n.a < 2) {
      const size_t k = n.a;
      if (k < entries_.size() && k < removed_.size() && removed_[k] == 0 && entries_[k].end_row >= lo) f(entries_[k]);
      continue;
    }
    const size_t m = n.a + (n.b - n.a) / 2;
    if (m < d) stack[top++] = {2 * n.slot + 1, m, n.b};
    stack[top++] = {2 * n.slot, n.a, m};
  }
}

}  // namespace tabryn::calc
