// The dependency graph: registration, removal, compaction of the interval indexes and the dependents
// queries.
#include "tabryn/calc/dep_graph.h"

#include "tabryn/calc/eval_context.h"

#include <algorithm>
#include <cstring>

namespace tabryn::calc {

namespace {

// Additions an index may collect, and removal marks it may carry beyond half its size, before a compaction
// rebuilds it.
constexpr size_t kMaxPendingBeforeRebuild = 32;
// With n sorted entries, a compaction starts once removal marks exceed max(32, n / 2). For
// example, 40 entries allow up to 32 marks and 1000 entries allow up to 500, so small indexes are
// not rebuilt after a handful of removals.
constexpr size_t kMinRemovedBeforeRebuild = 32;
// A rectangle query of more cells than this scans every single-cell dependent instead of probing each cell.
constexpr uint64_t kProbeCellsLimit = 4096;
// Formulas filled down fewer rows than this are registered cell by cell: a run would save them nothing.
constexpr uint32_t kMinRunLength = 4;

// Converts each area to a SheetRect and lets split_rects sort it into single cells, per-column
// spans (for rectangles up to kMaxColumnSpanWidth columns wide) and wide rectangles. Each of the
// three lists comes back sorted and deduplicated.
SplitRects split_areas(std::span<const Area> areas) {
  std::vector<SheetRect> rects;
  rects.reserve(areas.size());
  for (const Area& a : areas) rects.push_back(a.sheet_rect());
  return split_rects(rects);
}

}  // namespace

// ---- IntervalIndex ----

template <class Entry>
void IntervalIndex<Entry>::add(const Entry& e) {
  // An entry already in the sorted part is never pushed to pending_. If it carries a removal mark,
  // the mark is cleared and the removed count drops, so a remove followed by an add restores the
  // same slot. A position past the end of removed_ counts as live, as it does in rebuild and
  // live_entries.
  if (auto k = find_sorted<Entry>(entries_, e)) {
    if (*k < removed_.size() && removed_[*k] == 1) {
      removed_[*k] = 0;
      --removed_count_;
    }
    return;
  }
  // The graph removes a formula's entries before adding them again, so an entry never repeats here; readers
  // deduplicate anyway.
  pending_.push_back(e);
}

template <class Entry>
void IntervalIndex<Entry>::remove(const Entry& e) {
  // Sorted entries are only marked, never erased, because max_end_ is built over their positions
  // and erasing would shift every later leaf. An entry found neither in the sorted part nor in
  // pending_ is ignored.
  if (auto k = find_sorted<Entry>(entries_, e)) {
    if (*k < removed_.size() && removed_[*k] == 0) {
      removed_[*k] = 1;
      ++removed_count_;
    }
    return;
  }
  // Order among the recent additions does not matter: every reader sorts them.
  auto it = std::find(pending_.begin(), pending_.end(), e);
  if (it == pending_.end()) return;
  *it = pending_.back();
  pending_.pop_back();
}

template <class Entry>
bool IntervalIndex<Entry>::needs_rebuild() const noexcept {
  // The index needs a rebuild once more than 32 additions are pending or the removal marks pass
  // the limit shown at the constants.
  const size_t n = entries_.size();
  return !(pending_.size() <= kMaxPendingBeforeRebuild &&
           removed_count_ <= std::max(kMinRemovedBeforeRebuild, n / 2));
}

template <class Entry>
void IntervalIndex<Entry>::rebuild() {
  // Merges the unmarked sorted entries with the pending ones, then sorts and deduplicates them.
  // The removal marks are reset to match the new size before the tree is rebuilt. removed_ must be
  // assigned after entries_ is replaced, or its length would not match.
  std::vector<Entry> fresh;
  fresh.reserve(entries_.size() - removed_count_ + pending_.size());
  for (size_t k = 0; k < entries_.size(); ++k) {
    if (k >= removed_.size() || removed_[k] == 0) fresh.push_back(entries_[k]);
  }
  fresh.insert(fresh.end(), pending_.begin(), pending_.end());
  pending_.clear();
  // Gives the pending buffer's memory back, since it starts empty again.
  pending_.shrink_to_fit();
  sort_dedup(fresh);
  entries_ = std::move(fresh);
  removed_.assign(entries_.size(), 0);
  removed_count_ = 0;
  build_tree();
}

template <class Entry>
void IntervalIndex<Entry>::build_tree() {
  const size_t n = entries_.size();
  // leaves is the smallest power of two that is at least n, and at least 1. For n = 5, leaves is 8
  // and max_end_ gets 16 slots: entries go to slots 8..12, slots 13..15 stay 0, and slot 0 is
  // unused. With n = 0 the loop below does not run.
  size_t leaves = 1;
  while (leaves < n) leaves *= 2;
  max_end_.assign(2 * leaves, 0);
  for (size_t k = 0; k < n; ++k) max_end_[leaves + k] = entries_[k].end_row;
  // Node j holds the larger end_row of its children 2j and 2j+1, so slot 1 is the largest end_row
  // of all entries. The zero padding never raises a maximum. The loop relies on j stopping at 1
  // before the unsigned decrement would wrap.
  for (size_t j = leaves - 1; j >= 1; --j) max_end_[j] = std::max(max_end_[2 * j], max_end_[2 * j + 1]);
}

template <class Entry>
std::vector<Entry> IntervalIndex<Entry>::live_entries() const {
  std::vector<Entry> out;
  for (size_t k = 0; k < entries_.size(); ++k) {
    if (k >= removed_.size() || removed_[k] == 0) out.push_back(entries_[k]);
  }
  out.insert(out.end(), pending_.begin(), pending_.end());
  sort_dedup(out);
  return out;
}

// The member templates are defined only in this file, so these three explicit instantiations are
// the ones other translation units link against.
template class IntervalIndex<ColumnEntry>;
template class IntervalIndex<RectEntry>;
template class IntervalIndex<RunEntry>;

// ---- FormulaRun ----

std::vector<Area> FormulaRun::areas_at(uint32_t k) const {
  // One area per stored area, each shifted to run cell k by area_at according to its step bits.
  std::vector<Area> out;
  out.reserve(areas.size());
  for (size_t i = 0; i < areas.size(); ++i) out.push_back(area_at(i, k));
  return out;
}

// ---- DependentSet ----

void DependentSet::insert(const CellKey& k) {
  // The set has three forms. With no many_, it holds at most one key inline in one_, flagged by
  // has_one_. Otherwise it holds a sorted vector, and after that a hash set. A second distinct key
  // moves one_ into the vector and falls through to insert the new key. Once many_ exists, the set
  // never returns to the inline form.
  if (!many_) {
    if (!has_one_) {
      one_ = k;
      has_one_ = true;
      return;
    }
    if (one_ == k) return;
    many_ = std::make_unique<Many>();
    many_->small.push_back(one_);
    has_one_ = false;
  }
  if (many_->big) {
    many_->big->insert(k);
    return;
  }
  auto& small = many_->small;
  // The vector stays sorted and free of duplicates: binary search finds the slot, and an equal key
  // there means nothing to do.
  auto it = std::lower_bound(small.begin(), small.end(), k);
  if (it != small.end() && *it == k) return;
  small.insert(it, k);
  // Past kSmallLimit keys, every key moves into the hash CellSet and the vector's memory is
  // released. All later inserts and erases then go to the hash set.
  if (small.size() > kSmallLimit) {
    many_->big = std::make_unique<CellSet>(small.size() * 2);
    many_->big->extend_from_slice(small);
    small.clear();
    small.shrink_to_fit();
  }
}

// Erasing a key that is not present does nothing in every form.
void DependentSet::erase(const CellKey& k) {
  if (!many_) {
    if (has_one_ && one_ == k) has_one_ = false;
    return;
  }
  if (many_->big) {
    many_->big->remove_key(k);
    return;
  }
  auto& small = many_->small;
  auto it = std::lower_bound(small.begin(), small.end(), k);
  if (it != small.end() && *it == k) small.erase(it);
}

// ---- StoredDeps ----

StoredDeps::StoredDeps(std::span<const Area> areas, bool is_volatile) {
  // meta_ packs the area count from bit 2 upward, the volatile flag in bit 0, and a heap flag in
  // bit 1 (set below). For example, three volatile areas give 3 << 2 | 1 = 13, and 15 once they
  // move to the heap.
  meta_ = static_cast<uint32_t>(areas.size() << 2) | (is_volatile ? 1u : 0u);
  if (areas.empty()) return;
  const Area& first = areas.front();
  // A lone area whose sheet fits 32 bits is kept inline as five words. Anything else goes to a
  // heap array whose pointer bytes are copied into words_, which the static_assert checks has room
  // for them.
  if (areas.size() == 1 && first.sheet <= UINT32_MAX) {
    words_ = {first.row1, first.col1, first.row2, first.col2, static_cast<uint32_t>(first.sheet)};
    return;
  }
  Area* many = new Area[areas.size()];
  std::copy(areas.begin(), areas.end(), many);
  static_assert(sizeof(Area*) <= sizeof(words_));
  std::memcpy(words_.data(), &many, sizeof many);
  meta_ |= 2;
}

// Reads the pointer bytes back out of words_. The result only has meaning while the heap bit is
// set.
Area* StoredDeps::heap() const noexcept {
  Area* many = nullptr;
  std::memcpy(&many, words_.data(), sizeof many);
  return many;
}

// Frees the heap array if there is one, then zeroes meta_ so the object reads as empty and not on
// the heap. A second call frees nothing.
void StoredDeps::release() noexcept {
  if (on_heap()) delete[] heap();
  meta_ = 0;
}

// In the inline form only one area exists, so i is not used there.
Area StoredDeps::at(size_t i) const noexcept {
  if (on_heap()) return heap()[i];
  return Area{words_[0], words_[1], words_[2], words_[3], words_[4]};
}

std::vector<Area> StoredDeps::areas() const {
  std::vector<Area> out;
  out.reserve(size());
  for (size_t i = 0; i < size(); ++i) out.push_back(at(i));
  return out;
}

// Returns true for a formula with no areas, so remove takes the single-cell path for it and only
// clears its volatile mark.
bool StoredDeps::all_single_cells() const noexcept {
  for (size_t i = 0; i < size(); ++i) {
    if (!at(i).is_single_cell()) return false;
  }
  return true;
}

// ---- DepGraph ----

namespace {

// True when any area covers more than kClipAreaCells cells. Such formulas go into wide_readers_
// and are never gathered into runs.
bool reads_wide_area(std::span<const Area> areas) {
  return std::any_of(areas.begin(), areas.end(), [](const Area& a) { return a.cell_count() > kClipAreaCells; });
}

}  // namespace

void DepGraph::insert(const CellKey& cell, FormulaDeps deps) { insert(cell, deps.areas, deps.is_volatile); }

// Removing first drops whatever the cell held before, including its membership in a run (remove
// splits the run), so insert_new always starts from an unregistered cell.
void DepGraph::insert(const CellKey& cell, std::span<const Area> areas, bool is_volatile) {
  remove(cell);
  insert_new(cell, areas, is_volatile);
}

// Single-cell references go straight into cell_dependents_, and a repeated reference is absorbed
// by DependentSet. Spans and wide rectangles go to the interval indexes, and their keys are marked
// dirty so that finish compacts them.
void DepGraph::insert_new(const CellKey& cell, std::span<const Area> areas, bool is_volatile) {
  // The common formula reads single cells only: no split lists needed.
  if (std::all_of(areas.begin(), areas.end(), [](const Area& a) { return a.is_single_cell(); })) {
    for (const Area& a : areas) cell_dependents_[CellKey{a.sheet, a.row1, a.col1}].insert(cell);
  } else {
    const SplitRects split = split_areas(areas);
    for (const CellKey& c : split.cells) cell_dependents_[c].insert(cell);
    for (const ColumnSpan& s : split.spans) {
      const ColumnKey key{s.sheet, s.col};
      column_index_[key].add(ColumnEntry{s.start_row, s.end_row, cell});
      mark_column(dirty_columns_, key);
    }
    for (const SheetRect& r : split.wide) {
      rect_index_[r.sheet].add(RectEntry{r.range.start.row, r.range.end.row, r.range.start.col, r.range.end.col, cell});
      mark_sheet(dirty_sheets_, r.sheet);
    }
  }
  if (is_volatile) volatile_cells_.insert(cell);
  if (reads_wide_area(areas)) wide_readers_.insert(cell);
  formulas_.insert_or_assign(cell, StoredDeps(areas, is_volatile));
}

namespace {

// Gives each of n items its position when ordered by the top 16 bits of hash_at(i), ascending, keeping
// their order within a group (a counting sort: one pass to count, one calling place(i, position)); `ends[g]`
// is the end of group g. The tables place a key by the top bits of its hash, so filling a table in this
// order touches neighbouring slots one after another. (A table must already have its final size: filled in
// this order while growing, all keys would crowd its first slots.)
template <class HashAt, class Place>
void place_in_slot_order(size_t n, HashAt hash_at, Place place, std::vector<uint32_t>& ends) {
  constexpr int kShift = 48;
  // The top 16 bits pick one of 65536 groups. Counts are stored one slot ahead so that the prefix
  // sum turns start[g] into the first position of group g.
  std::vector<uint32_t> start((size_t(1) << (64 - kShift)) + 1, 0);
  for (size_t i = 0; i < n; ++i) ++start[(hash_at(i) >> kShift) + 1];
  for (size_t g = 1; g < start.size(); ++g) start[g] += start[g - 1];
  // Each placement bumps start[g], so after this pass start[g] is where group g ends. For example,
  // top bits 0, 2, 0 give counts 2 and 1, and prefix sums 0, 2, 2, 3. Item 0 goes to position 0,
  // item 1 to 2 and item 2 to 1, so ends begins 2, 2, 3.
  for (size_t i = 0; i < n; ++i) place(i, start[hash_at(i) >> kShift]++);
  ends.assign(start.begin(), start.end() - 1);
}

// One single-cell reference: target is the cell being read and formula is the cell that reads it.
struct Link {
  CellKey target;
  CellKey formula;
};

// A formula cell and its stored areas, held in slot order before being moved into formulas_.
struct NewEntry {
  CellKey cell;
  StoredDeps deps;
};

}  // namespace

namespace {

// The step of each area from one cell to the cell below (FormulaRun::steps), or nothing when the two cells'
// areas do not move together that way.
std::optional<std::vector<uint8_t>> run_steps(std::span<const Area> a, std::span<const Area> b) {
  // Both cells must read the same number of areas in the same order. Each pair must share its
  // sheet and columns, and each row edge must move down by 0 or 1. For example, A1:A1 followed by
  // A2:A2 moves both edges, while A1:A1 followed by A1:A2 moves only the bottom edge, like a
  // running total.
  if (a.size() != b.size()) return std::nullopt;
  std::vector<uint8_t> steps(a.size(), 0);
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].sheet != b[i].sheet || a[i].col1 != b[i].col1 || a[i].col2 != b[i].col2) return std::nullopt;
    const int64_t d1 = int64_t(b[i].row1) - a[i].row1;
    const int64_t d2 = int64_t(b[i].row2) - a[i].row2;
    if (d1 < 0 || d1 > 1 || d2 < 0 || d2 > 1) return std::nullopt;
    steps[i] = static_cast<uint8_t>((d1 ? FormulaRun::kTopMoves : 0) | (d2 ? FormulaRun::kBottomMoves : 0));
  }
  return steps;
}

// A run being gathered while the batch is walked: batch positions of its cells, top down.
struct OpenRun {
  uint32_t last_row = 0;
  std::vector<uint32_t> members;
  std::vector<uint8_t> steps;
};

}  // namespace

void DepGraph::insert_new_batch(const FormulaBatch& batch) {
  // Like insert_new, this registers cells without removing any earlier registration of them.
  const size_t n = batch.size();
  // Formulas filled down a column become runs: gathered per column while the batch is walked in its
  // (row-major) order, each extended while the next cell down reads the areas the run predicts for it.
  std::vector<uint8_t> in_run(n, 0);
  {
    ColumnMap<OpenRun> open;
    // A gathering with at least kMinRunLength members becomes a run, and its members are flagged
    // so the later passes skip them. Shorter gatherings are dropped here, and their cells are
    // registered one by one below. The gathering is emptied either way so it can be reused.
    auto close = [&](OpenRun& o) {
      if (o.members.size() >= kMinRunLength) {
        const CellKey& first = batch.cells[o.members.front()];
        const std::span<const Area> a = batch.areas_of(o.members.front());
        add_run(FormulaRun{first.sheet, first.col, first.row, static_cast<uint32_t>(o.members.size()),
                           std::vector<Area>(a.begin(), a.end()), std::move(o.steps)});
        for (uint32_t m : o.members) in_run[m] = 1;
      }
      o.members.clear();
      o.steps.clear();
    };
    for (uint32_t i = 0; i < n; ++i) {
      const CellKey& cell = batch.cells[i];
      const std::span<const Area> areas = batch.areas_of(i);
      // add_run stores runs as non-volatile and does not touch wide_readers_, so volatile and
      // wide-reading formulas must stay out of runs.
      const bool eligible = batch.is_volatile[i] == 0 && !reads_wide_area(areas);
      auto it = open.find(ColumnKey{cell.sheet, cell.col});
      if (it == open.end()) {
        // With no gathering open in this column, an ineligible cell has nothing to close. Map
        // entries are only ever created for eligible cells.
        if (!eligible) continue;
        it = open.insert_or_assign(ColumnKey{cell.sheet, cell.col}, OpenRun{}).first;
      }
      OpenRun& o = it->second;
      bool extends = false;
      // A cell can only extend a gathering when it sits directly below the last member, which the
      // row-major batch order makes the next cell seen in that column.
      if (eligible && !o.members.empty() && o.last_row + 1 == cell.row) {
        const std::span<const Area> base = batch.areas_of(o.members.front());
        // The first two members fix the step bits. From the third member on, the base areas
        // shifted by k must equal the new cell's areas exactly. For example, base row 1..1 with
        // both edges moving predicts row 3..3 for k = 2.
        if (o.members.size() == 1) {
          if (auto steps = run_steps(base, areas)) {
            o.steps = std::move(*steps);
            extends = true;
          }
        } else if (base.size() == areas.size()) {
          const uint32_t k = static_cast<uint32_t>(o.members.size());
          extends = true;
          for (size_t a = 0; a < areas.size() && extends; ++a) {
            Area want = base[a];
            if (o.steps[a] & FormulaRun::kTopMoves) want.row1 += k;
            if (o.steps[a] & FormulaRun::kBottomMoves) want.row2 += k;
            extends = want == areas[a];
          }
        }
      }
      // A cell that does not extend closes the gathering, which may commit a run, and then starts
      // a new one on its own if it is eligible.
      if (!extends) close(o);
      if (eligible) {
        o.members.push_back(i);
        o.last_row = cell.row;
      }
    }
    // Gatherings still open at the end of the batch are closed too.
    for (auto& entry : open) close(entry.second);
  }
  // Single-cell references (referred cell, formula), in batch order.
  std::vector<Link> links;
  links.reserve(batch.areas.size());
  size_t singles = 0;
  for (uint32_t i = 0; i < n; ++i) {
    // Run members are represented only by their run: they get no entries in cell_dependents_,
    // formulas_ or the interval indexes.
    if (in_run[i] != 0) continue;
    ++singles;
    const CellKey& cell = batch.cells[i];
    const std::span<const Area> areas = batch.areas_of(i);
    if (std::all_of(areas.begin(), areas.end(), [](const Area& a) { return a.is_single_cell(); })) {
      for (const Area& a : areas) links.push_back(Link{CellKey{a.sheet, a.row1, a.col1}, cell});
    } else {
      const SplitRects split = split_areas(areas);
      for (const CellKey& c : split.cells) links.push_back(Link{c, cell});
      for (const ColumnSpan& sp : split.spans) {
        const ColumnKey key{sp.sheet, sp.col};
        column_index_[key].add(ColumnEntry{sp.start_row, sp.end_row, cell});
        mark_column(dirty_columns_, key);
      }
      for (const SheetRect& r : split.wide) {
        rect_index_[r.sheet].add(RectEntry{r.range.start.row, r.range.end.row, r.range.start.col, r.range.end.col, cell});
        mark_sheet(dirty_sheets_, r.sheet);
      }
    }
    if (batch.is_volatile[i] != 0) volatile_cells_.insert(cell);
    if (reads_wide_area(areas)) wide_readers_.insert(cell);
  }
  std::vector<uint32_t> ends;
  {
    // Each set receives its formulas in batch order, as one-by-one insertion would give them.
    std::vector<Link> sorted(links.size());
    // Every link to the same target hashes alike and so falls in one group, and the placement
    // keeps batch order within a group.
    place_in_slot_order(
        links.size(), [&](size_t i) { return word_hash(links[i].target); },
        [&](size_t i, size_t at) { sorted[at] = links[i]; }, ends);
    // Releases the unsorted copy before the tables grow.
    links = std::vector<Link>();
    // Equal cells share a group, so the distinct cells are counted group by group.
    size_t distinct = 0;
    std::vector<CellKey> group;
    // A group holding fewer than two links adds its size directly. Larger groups may mix distinct
    // cells that share their top hash bits, so they are deduplicated. For example, B1, B1, C7
    // count as 2.
    for (size_t g = 0, from = 0; g < ends.size(); from = ends[g++]) {
      if (ends[g] - from < 2) {
        distinct += ends[g] - from;
        continue;
      }
      group.clear();
      for (size_t p = from; p < ends[g]; ++p) group.push_back(sorted[p].target);
      sort_dedup(group);
      distinct += group.size();
    }
    // Reserving before the fill means the table does not grow while keys arrive in slot order, as
    // place_in_slot_order requires.
    cell_dependents_.reserve(cell_dependents_.size() + distinct);
    for (const Link& l : sorted) cell_dependents_[l.target].insert(l.formula);
  }
  // Maps the j-th non-run formula to its position in the batch.
  std::vector<uint32_t> single_at;
  single_at.reserve(singles);
  for (uint32_t i = 0; i < n; ++i) {
    if (in_run[i] == 0) single_at.push_back(i);
  }
  std::vector<NewEntry> entries(singles);
  place_in_slot_order(
      singles, [&](size_t j) { return word_hash(batch.cells[single_at[j]]); },
      [&](size_t j, size_t at) {
        const uint32_t i = single_at[j];
        entries[at] = NewEntry{batch.cells[i], StoredDeps(batch.areas_of(i), batch.is_volatile[i] != 0)};
      },
      ends);
  formulas_.reserve(formulas_.size() + singles);
  for (NewEntry& e : entries) formulas_.insert_or_assign(e.cell, std::move(e.deps));
}

void DepGraph::remove(const CellKey& cell) {
  // take removes the entry and returns it. When the cell has no entry, it may be a run member:
  // remove_from_run splits its run, or does nothing if the cell is in no run.
  auto taken = formulas_.take(cell);
  if (!taken) {
    remove_from_run(cell);
    return;
  }
  const StoredDeps& stored = taken->second;
  if (stored.all_single_cells()) {
    for (size_t i = 0; i < stored.size(); ++i) {
      const Area a = stored.at(i);
      const CellKey c{a.sheet, a.row1, a.col1};
      auto it = cell_dependents_.find(c);
      if (it == cell_dependents_.end()) continue;
      it->second.erase(cell);
      // Emptied sets are erased, so the map only holds cells that still have dependents. The scan
      // path of dependents_of_range walks this map.
      if (it->second.empty()) cell_dependents_.erase(c);
    }
    volatile_cells_.remove_key(cell);
    return;
  }
  wide_readers_.remove_key(cell);
  // Splitting the stored areas again yields the same lists insert_new produced, so exactly those
  // entries are removed.
  const SplitRects split = split_areas(stored.areas());
  for (const CellKey& c : split.cells) {
    auto it = cell_dependents_.find(c);
    if (it == cell_dependents_.end()) continue;
    it->second.erase(cell);
    if (it->second.empty()) cell_dependents_.erase(c);
  }
  for (const ColumnSpan& s : split.spans) {
    const ColumnKey key{s.sheet, s.col};
    auto it = column_index_.find(key);
    if (it == column_index_.end()) continue;
    it->second.remove(ColumnEntry{s.start_row, s.end_row, cell});
    // Marking keeps the index on finish's list even when the removal only set a mark.
    mark_column(dirty_columns_, key);
  }
  for (const SheetRect& r : split.wide) {
    auto it = rect_index_.find(r.sheet);
    if (it == rect_index_.end()) continue;
    it->second.remove(RectEntry{r.range.start.row, r.range.end.row, r.range.start.col, r.range.end.col, cell});
    mark_sheet(dirty_sheets_, r.sheet);
  }
  volatile_cells_.remove_key(cell);
}

namespace {

template <class Map, class Key>
void compact(Map& map, const Key& key) {
  auto it = map.find(key);
  if (it == map.end()) return;
  auto& index = it->second;
  if (!index.needs_rebuild()) {
    if (index.is_dead()) map.erase(key);
    return;
  }
  index.rebuild();
  if (index.sorted_size() == 0) map.erase(key);
}

}  // namespace

void DepGraph::finish() {
  // Dirty keys build up across inserts and removes until this call. into_list empties each set,
  // and fresh sets replace the moved-from ones.
  for (const ColumnKey& key : std::move(dirty_columns_).into_list()) compact(column_index_, key);
  dirty_columns_ = ColumnSet();
  for (uint64_t sheet : std::move(dirty_sheets_).into_list()) compact(rect_index_, sheet);
  dirty_sheets_ = SheetSet();
  for (uint64_t sheet : std::move(dirty_run_sheets_).into_list()) compact(run_index_, sheet);
  dirty_run_sheets_ = SheetSet();
}

// ---- runs ----

std::optional<std::pair<uint32_t, uint32_t>> DepGraph::find_run(const CellKey& cell) const {
  // Each column lists its run ids ordered by first_row. For example, with runs at row 10 (length
  // 5) and row 20, row 12 resolves to offset 2 of the first run, while row 16 falls past its end
  // (6 ≥ 5) and gives nothing.
  if (live_runs_ == 0) return std::nullopt;
  auto it = run_columns_.find(ColumnKey{cell.sheet, cell.col});
  if (it == run_columns_.end()) return std::nullopt;
  const std::vector<uint32_t>& ids = it->second;
  // The last run starting at or above the row.
  auto at = std::upper_bound(ids.begin(), ids.end(), cell.row,
                             [&](uint32_t row, uint32_t id) { return row < runs_[id].first_row; });
  if (at == ids.begin()) return std::nullopt;
  const FormulaRun& run = runs_[*std::prev(at)];
  if (cell.row - run.first_row >= run.len) return std::nullopt;
  return std::pair{*std::prev(at), cell.row - run.first_row};
}

void DepGraph::add_run(FormulaRun run) {
  // Runs shorter than kMinRunLength, such as the pieces remove_from_run leaves, are registered
  // cell by cell as non-volatile formulas.
  if (run.len == 0) return;
  if (run.len < kMinRunLength) {
    for (uint32_t k = 0; k < run.len; ++k) {
      insert_new(CellKey{run.sheet, run.first_row + k, run.col}, run.areas_at(k), false);
    }
    return;
  }
  // A run's id is its position in runs_. Removed runs leave an empty slot instead of being erased,
  // so the ids held by the indexes stay valid.
  const uint32_t id = static_cast<uint32_t>(runs_.size());
  IntervalIndex<RunEntry>& index = run_index_[run.sheet];
  // Rows only move down, so the span from the first cell's top row to the last cell's bottom row
  // covers every row any member reads. For example, a row 1..1 area moving fully over 10 cells
  // covers rows 1..10.
  for (size_t i = 0; i < run.areas.size(); ++i) {
    const Area last = run.area_at(i, run.len - 1);
    index.add(RunEntry{run.areas[i].row1, last.row2, run.areas[i].col1, run.areas[i].col2, id, static_cast<uint32_t>(i)});
  }
  mark_sheet(dirty_run_sheets_, run.sheet);
  std::vector<uint32_t>& ids = run_columns_[ColumnKey{run.sheet, run.col}];
  // Inserting by first_row keeps the order that find_run's binary search needs.
  auto at = std::lower_bound(ids.begin(), ids.end(), run.first_row,
                             [&](uint32_t other, uint32_t row) { return runs_[other].first_row < row; });
  ids.insert(at, id);
  run_cells_ += run.len;
  ++live_runs_;
  runs_.push_back(std::move(run));
}

bool DepGraph::remove_from_run(const CellKey& cell) {
  const auto found = find_run(cell);
  if (!found) return false;
  const auto [id, k] = *found;
  FormulaRun run = std::move(runs_[id]);
  // The emptied slot has len 0, so formula_cells and formula_cells_up_left list nothing for it.
  runs_[id] = FormulaRun{};
  if (auto it = run_index_.find(run.sheet); it != run_index_.end()) {
    for (size_t i = 0; i < run.areas.size(); ++i) {
      const Area last = run.area_at(i, run.len - 1);
      it->second.remove(
          RunEntry{run.areas[i].row1, last.row2, run.areas[i].col1, run.areas[i].col2, id, static_cast<uint32_t>(i)});
    }
    mark_sheet(dirty_run_sheets_, run.sheet);
  }
  std::vector<uint32_t>& ids = run_columns_[ColumnKey{run.sheet, run.col}];
  ids.erase(std::find(ids.begin(), ids.end(), id));
  if (ids.empty()) run_columns_.erase(ColumnKey{run.sheet, run.col});
  run_cells_ -= run.len;
  // runs_ is cleared only when no run is live and no sheet index remains, since marked index
  // entries keep their run ids until finish compacts them.
  if (--live_runs_ == 0 && run_index_.empty()) runs_.clear();
  // The cells above keep the run's first areas; those below start from the areas of the cell after k.
  FormulaRun above{run.sheet, run.col, run.first_row, k, run.areas, run.steps};
  FormulaRun below{run.sheet, run.col, run.first_row + k + 1, run.len - k - 1, run.areas_at(k + 1), run.steps};
  add_run(std::move(above));
  add_run(std::move(below));
  return true;
}

void DepGraph::run_dependents(uint64_t sheet, uint32_t lo, uint32_t hi, uint32_t c1, uint32_t c2,
                              std::vector<CellKey>& out) const {
  if (live_runs_ == 0) return;
  auto it = run_index_.find(sheet);
  if (it == run_index_.end()) return;
  it->second.query(lo, hi, [&](const RunEntry& e) {
    // Entries whose columns miss c1..c2 are skipped before any rows are computed.
    if (e.start_col > c2 || e.end_col < c1) return;
    const FormulaRun& run = runs_[e.run];
    const Area& a = run.areas[e.area];
    const uint8_t step = run.steps[e.area];
    // Cell k reads rows a.row1 (+k) .. a.row2 (+k): those overlapping lo..hi form one interval of k.
    int64_t k_lo = 0;
    int64_t k_hi = int64_t(run.len) - 1;
    if (step & FormulaRun::kTopMoves) {
      // A moving top edge reaches row a.row1 + k, which must not pass hi. A moving bottom edge
      // reaches row a.row2 + k, which must reach lo. For example, a row 1..1 area moving fully and
      // queried at row 5 gives k_lo = k_hi = 4. A fixed edge outside the range excludes every
      // member, and an empty interval pushes nothing.
      k_hi = std::min<int64_t>(k_hi, int64_t(hi) - a.row1);
    } else if (a.row1 > hi) {
      return;
    }
    if (step & FormulaRun::kBottomMoves) {
      k_lo = std::max<int64_t>(k_lo, int64_t(lo) - a.row2);
    } else if (a.row2 < lo) {
      return;
    }
    for (int64_t k = k_lo; k <= k_hi; ++k) out.push_back(CellKey{run.sheet, run.first_row + uint32_t(k), run.col});
  });
}

std::vector<CellKey> DepGraph::formula_cells() const {
  // Unsorted. Emptied run slots have len 0 and add nothing.
  std::vector<CellKey> out = calc::formula_cells(formulas_);
  for (const FormulaRun& run : runs_) {
    for (uint32_t k = 0; k < run.len; ++k) out.push_back(CellKey{run.sheet, run.first_row + k, run.col});
  }
  return out;
}

std::vector<Area> DepGraph::precedents_of(const CellKey& cell) const {
  auto it = formulas_.find(cell);
  if (it == formulas_.end()) {
    // A run member's areas are computed from its run, and it is never volatile.
    if (auto found = find_run(cell)) return runs_[found->first].areas_at(found->second);
    return {};
  }
  return it->second.areas();
}

std::vector<Area> DepGraph::precedents_sorted(const CellKey& cell) const {
  std::vector<Area> areas = precedents_of(cell);
  auto key = [](const Area& a) { return a.sheet_rect(); };
  std::sort(areas.begin(), areas.end(), [&](const Area& a, const Area& b) { return key(a) < key(b); });
  areas.erase(std::unique(areas.begin(), areas.end()), areas.end());
  return areas;
}

std::optional<FormulaDeps> DepGraph::deps_of(const CellKey& cell) const {
  auto it = formulas_.find(cell);
  if (it == formulas_.end()) {
    if (auto found = find_run(cell)) return FormulaDeps{runs_[found->first].areas_at(found->second), false};
    return std::nullopt;
  }
  return FormulaDeps{it->second.areas(), it->second.is_volatile()};
}

void DepGraph::dependents_of(uint64_t sheet, uint32_t row, uint32_t col, std::vector<CellKey>& out) const {
  // Collects from the single-cell sets, the column spans, the wide rectangles and the runs. The
  // result may repeat a formula and is unordered; the sorted variants deduplicate it.
  if (auto it = cell_dependents_.find(CellKey{sheet, row, col}); it != cell_dependents_.end()) {
    it->second.for_each([&](const CellKey& k) { out.push_back(k); });
  }
  if (auto it = column_index_.find(ColumnKey{sheet, col}); it != column_index_.end()) {
    it->second.query(row, row, [&](const ColumnEntry& e) { out.push_back(e.formula); });
  }
  if (auto it = rect_index_.find(sheet); it != rect_index_.end()) {
    it->second.query(row, row, [&](const RectEntry& e) {
      if (e.start_col <= col && col <= e.end_col) out.push_back(e.formula);
    });
  }
  run_dependents(sheet, row, row, col, col, out);
}

void DepGraph::dependents_of_range(uint64_t sheet, const RangeRef& rect, std::vector<CellKey>& out) const {
  const uint64_t rows = rect.rows();
  const uint64_t cols = rect.cols();
  // The product is taken in 64 bits. For example, a 100×100 rectangle (10000 cells) scans every
  // single-cell dependent, while a 10×10 one makes 100 lookups.
  if (rows * cols > kProbeCellsLimit) {
    for (const auto& [key, set] : cell_dependents_) {
      if (key.sheet == sheet && rect.contains(CellRef{key.row, key.col})) {
        set.for_each([&](const CellKey& k) { out.push_back(k); });
      }
    }
  } else {
    for (uint32_t r = rect.start.row; r <= rect.end.row; ++r) {
      for (uint32_t c = rect.start.col; c <= rect.end.col; ++c) {
        if (auto it = cell_dependents_.find(CellKey{sheet, r, c}); it != cell_dependents_.end()) {
          it->second.for_each([&](const CellKey& k) { out.push_back(k); });
        }
      }
    }
  }
  auto column_hits = [&](const IntervalIndex<ColumnEntry>& index) {
    index.query(rect.start.row, rect.end.row, [&](const ColumnEntry& e) { out.push_back(e.formula); });
  };
  // Walks whichever is smaller: all column indexes, over every sheet, or the rectangle's columns.
  if (column_index_.size() < cols) {
    for (const auto& [key, index] : column_index_) {
      if (key.sheet == sheet && key.col >= rect.start.col && key.col <= rect.end.col) column_hits(index);
    }
  } else {
    for (uint64_t c = rect.start.col; c <= rect.end.col; ++c) {
      if (auto it = column_index_.find(ColumnKey{sheet, static_cast<uint32_t>(c)}); it != column_index_.end()) {
        column_hits(it->second);
      }
    }
  }
  if (auto it = rect_index_.find(sheet); it != rect_index_.end()) {
    it->second.query(rect.start.row, rect.end.row, [&](const RectEntry& e) {
      if (e.start_col <= rect.end.col && e.end_col >= rect.start.col) out.push_back(e.formula);
    });
  }
  run_dependents(sheet, rect.start.row, rect.end.row, rect.start.col, rect.end.col, out);
}

std::vector<CellKey> DepGraph::dependents_sorted(const CellKey& cell) const {
  std::vector<CellKey> out;
  dependents_of(cell.sheet, cell.row, cell.col, out);
  sort_dedup(out);
  return out;
}

std::vector<CellKey> DepGraph::dependents_of_range_sorted(uint64_t sheet, const RangeRef& rect) const {
  std::vector<CellKey> out;
  dependents_of_range(sheet, rect, out);
  sort_dedup(out);
  return out;
}

std::vector<CellKey> DepGraph::formula_cells_sorted() const {
  std::vector<CellKey> out = formula_cells();
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<CellKey> DepGraph::formula_cells_up_left(uint64_t sheet, uint32_t max_row, uint32_t max_col) const {
  std::vector<CellKey> out;
  for (const auto& entry : formulas_) {
    const CellKey& k = entry.first;
    if (k.sheet == sheet && k.row <= max_row && k.col <= max_col) out.push_back(k);
  }
  for (const FormulaRun& run : runs_) {
    if (run.len == 0 || run.sheet != sheet || run.col > max_col) continue;
    // Run rows ascend, so the loop stops at the first row past max_row.
    for (uint32_t k = 0; k < run.len && run.first_row + k <= max_row; ++k) {
      out.push_back(CellKey{run.sheet, run.first_row + k, run.col});
    }
  }
  return out;
}

// Returns nullptr when the column has no index.
const IntervalIndex<ColumnEntry>* DepGraph::column_index(uint64_t sheet, uint32_t col) const {
  auto it = column_index_.find(ColumnKey{sheet, col});
  return it == column_index_.end() ? nullptr : &it->second;
}

const IntervalIndex<RectEntry>* DepGraph::rect_index(uint64_t sheet) const {
  auto it = rect_index_.find(sheet);
  return it == rect_index_.end() ? nullptr : &it->second;
}

}  // namespace tabryn::calc
