// Recalculation entry points: registration, graph rebuild, full and incremental recalculation, dirty closure.
#include "tabryn/calc/recalc.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "tabryn/calc/eval_context.h"
#include "tabryn/calc/eval_pass.h"
#include "tabryn/calc/refs_collect.h"
#include "tabryn/model/formula_cell.h"
#include "tabryn/model/workbook.h"

namespace tabryn::calc {

namespace {

using Clock = std::chrono::steady_clock;

bool is_spill_error(const Value& v) { return v.is_error() && v.as_error() == CellError::Spill; }

// Sets #NAME? on a formula cell whose text does not parse, unless it shows it already.
void show_name_error(Workbook& wb, const CellKey& k) {
  const Sheet* view = wb.sheet(k.sheet);
  if (view == nullptr) return;
  const Cell* c = view->cells.get(k.row, k.col);
  if (c == nullptr || !c->formula) return;
  if (c->value.is_error() && c->value.as_error() == CellError::Name) return;
  if (Cell* m = wb.sheet_mut(k.sheet)->cells.get_mut(k.row, k.col)) m->value = Value::error(CellError::Name);
}

// Formula cells down one column that read one shared tree at offsets one row apart (a formula filled down),
// gathered while the graph is rebuilt so that their references are collected twice per group instead of
// once per cell.
struct CopyGroup {
  const Expr* tree = nullptr;
  uint64_t sheet = 0;
  uint32_t col = 0;
  uint32_t first_row = 0;
  uint32_t len = 0;  // 0: no group open
  int32_t first_row_offset = 0;
  int32_t col_offset = 0;
  std::vector<Area> first_areas;

  bool continues(const Formula& f, uint32_t row) const noexcept {
    return len != 0 && f.held_tree().get() == tree && f.col_offset() == col_offset &&
           row == first_row + len && int64_t(f.row_offset()) == int64_t(first_row_offset) + len;
  }
};

bool reads_wide(std::span<const Area> areas) {
  return std::any_of(areas.begin(), areas.end(), [](const Area& a) { return a.cell_count() > kClipAreaCells; });
}

// The run of a group when the areas of its last cell are those of its first with every top and bottom row
// either fixed or moved by the whole length. Every bound of a collected area is the least or greatest of
// reference ends that stay or move one row per row, so agreement at both ends holds for every cell between.
std::optional<FormulaRun> group_run(const CopyGroup& g, std::span<const Area> last) {
  const std::span<const Area> first = g.first_areas;
  if (first.size() != last.size() || reads_wide(last)) return std::nullopt;
  const int64_t span = g.len - 1;
  FormulaRun run{g.sheet, g.col, g.first_row, g.len, g.first_areas, std::vector<uint8_t>(first.size(), 0)};
  for (size_t i = 0; i < first.size(); ++i) {
    const Area& a = first[i];
    const Area& b = last[i];
    if (a.sheet != b.sheet || a.col1 != b.col1 || a.col2 != b.col2) return std::nullopt;
    const int64_t d1 = int64_t(b.row1) - a.row1;
    const int64_t d2 = int64_t(b.row2) - a.row2;
    if ((d1 != 0 && d1 != span) || (d2 != 0 && d2 != span)) return std::nullopt;
    run.steps[i] = static_cast<uint8_t>((d1 != 0 ? FormulaRun::kTopMoves : 0) | (d2 != 0 ? FormulaRun::kBottomMoves : 0));
  }
  return run;
}

// Rebuilds the graph; the formula cells whose text does not parse are appended to `unparsable` when given.
// Answers the registered cells, ascending.
std::vector<CellKey> rebuild_graph(CalcState& state, const Workbook& wb, std::vector<CellKey>* unparsable,
                                   bool keep_parsed = false) {
  state.graph = DepGraph();
  state.parsed_trees = {};
  FormulaBatch batch;
  std::vector<CellKey> registered;
  RefCollector collector;
  collector.sheets = wb.sheets;
  ColumnMap<CopyGroup> groups;
  // The group of the last formula cell's column: a sheet with one formula column finds it without a lookup.
  CopyGroup* last_group = nullptr;
  ColumnKey last_key{};
  // A group closes as a run, or (too short, or its ends disagree) cell by cell into the batch; either way
  // before the next cell of its column, so the batch keeps each column's cells in row order.
  auto close = [&](CopyGroup& g) {
    if (g.len == 0) return;
    if (g.len == 1) {
      batch.add(CellKey{g.sheet, g.first_row, g.col}, g.first_areas, false);
    } else {
      collect_formula_refs(collector, *g.tree, g.sheet, g.first_row_offset + int32_t(g.len - 1), g.col_offset);
      if (std::optional<FormulaRun> run = group_run(g, collector.areas); run && !collector.is_volatile) {
        state.graph.insert_new_run(std::move(*run));
      } else {
        for (uint32_t k = 0; k < g.len; ++k) {
          collect_formula_refs(collector, *g.tree, g.sheet, g.first_row_offset + int32_t(k), g.col_offset);
          batch.add(CellKey{g.sheet, g.first_row + k, g.col}, collector.areas, collector.is_volatile);
        }
      }
    }
    g.len = 0;
  };
  // Sheets in order and cells row-major: the registered cells come out ascending.
  for (size_t i = 0; i < wb.sheets.size(); ++i) {
    const Sheet* s = wb.sheet(i);
    if (s == nullptr) continue;
    for (CellEntry e : s->cells.iter()) {
      if (!e.cell.formula) continue;
      const CellKey k{i, e.row, e.col};
      const Formula& f = *e.cell.formula;
      CopyGroup* open = nullptr;
      const ColumnKey ck{i, e.col};
      if (last_group != nullptr && ck == last_key) {
        open = last_group;
      } else if (auto it = groups.find(ck); it != groups.end()) {
        open = &it->second;
      }
      last_group = open;
      last_key = ck;
      if (open != nullptr) {
        if (open->continues(f, e.row)) {
          ++open->len;
          registered.push_back(k);
          continue;
        }
        close(*open);
      }
      // The held tree is read in place; only a formula without one is parsed.
      ExprPtr parsed;
      const Expr* root = f.held_tree().get();
      if (root == nullptr) {
        parsed = f.expr();
        root = parsed.get();
      }
      if (root == nullptr) {
        if (unparsable) unparsable->push_back(k);
        continue;
      }
      registered.push_back(k);
      // A shared tree is walked in place at the copy's offset.
      collect_formula_refs(collector, *root, i, f.row_offset(), f.col_offset());
      if (f.has_tree() && !collector.is_volatile && !reads_wide(collector.areas)) {
        if (open == nullptr) {
          open = &groups.insert_or_assign(ck, CopyGroup{}).first->second;
          last_group = nullptr;  // the table may have moved its entries
        }
        // Fields set one by one: the areas list keeps its room, so a column of formulas that are not
        // copies of one another costs no allocation per cell.
        open->tree = root;
        open->sheet = i;
        open->col = e.col;
        open->first_row = e.row;
        open->len = 1;
        open->first_row_offset = f.row_offset();
        open->col_offset = f.col_offset();
        open->first_areas.assign(collector.areas.begin(), collector.areas.end());
        continue;
      }
      batch.add(k, collector.areas, collector.is_volatile);
      if (keep_parsed && parsed) state.parsed_trees.insert_or_assign(k, std::move(parsed));
    }
  }
  for (auto& entry : groups) close(entry.second);
  state.graph.insert_new_batch(batch);
  state.graph.finish();
  return registered;
}

// Removes the spill anchored at the cell, if any; answers its rectangle.
std::optional<RangeRef> drop_spill_of(Workbook& wb, const CellKey& k) {
  const Sheet* view = wb.sheet(k.sheet);
  if (view == nullptr) return std::nullopt;
  auto it = view->spill_ranges.find(CellRef{k.row, k.col});
  if (it == view->spill_ranges.end()) return std::nullopt;
  const RangeRef rect = it->second;
  Sheet* s = wb.sheet_mut(k.sheet);
  s->spill_ranges.erase(CellRef{k.row, k.col});
  for (auto v = s->spill_values.lower_bound(rect.start); v != s->spill_values.end() && v->first.row <= rect.end.row;) {
    v = rect.contains(v->first) ? s->spill_values.erase(v) : std::next(v);
  }
  return rect;
}

void add_rect_cells(uint64_t sheet, const RangeRef& r, std::vector<CellKey>& out) {
  for (uint64_t row = r.start.row; row <= r.end.row; ++row) {
    for (uint64_t col = r.start.col; col <= r.end.col; ++col) {
      out.push_back(CellKey{sheet, static_cast<uint32_t>(row), static_cast<uint32_t>(col)});
    }
  }
}

// The sheets some wide reader reads (see DepGraph::wide_readers), ascending and each once.
std::vector<size_t> wide_read_sheets(const DepGraph& g) {
  std::vector<size_t> sheets;
  for (const CellKey& k : g.wide_readers()) {
    const std::optional<FormulaDeps> deps = g.deps_of(k);
    if (!deps) continue;
    for (const Area& a : deps->areas) {
      if (a.cell_count() > kClipAreaCells) sheets.push_back(a.sheet);
    }
  }
  std::sort(sheets.begin(), sheets.end());
  sheets.erase(std::unique(sheets.begin(), sheets.end()), sheets.end());
  return sheets;
}

std::optional<RangeRef> used_range_of(const Workbook& wb, size_t sheet) {
  const Sheet* s = wb.sheet(sheet);
  return s ? s->used_range() : std::nullopt;
}

// Remembers the used ranges of the sheets that wide readers read.
void remember_used_ranges(CalcState& state, const Workbook& wb) {
  state.used_ranges.clear();
  for (size_t sheet : wide_read_sheets(state.graph)) {
    if (state.used_ranges.size() <= sheet) state.used_ranges.resize(sheet + 1);
    state.used_ranges[sheet] = used_range_of(wb, sheet);
  }
}

// The wide readers of every sheet whose used range is no longer the one the last evaluation saw.
void add_used_range_readers(const CalcState& state, const Workbook& wb, std::vector<CellKey>& seeds) {
  if (state.graph.wide_readers().empty()) return;
  std::vector<size_t> moved;
  for (size_t sheet : wide_read_sheets(state.graph)) {
    const std::optional<RangeRef> now = used_range_of(wb, sheet);
    const bool seen = sheet < state.used_ranges.size();
    if (seen ? now != state.used_ranges[sheet] : now.has_value()) moved.push_back(sheet);
  }
  if (moved.empty()) return;
  for (const CellKey& k : state.graph.wide_readers()) {
    const std::optional<FormulaDeps> deps = state.graph.deps_of(k);
    if (!deps) continue;
    for (const Area& a : deps->areas) {
      if (a.cell_count() > kClipAreaCells && std::binary_search(moved.begin(), moved.end(), a.sheet)) {
        seeds.push_back(k);
        break;
      }
    }
  }
}

// Spills written by an evaluation can move a used range that wide readers had already read (the run keeps
// the used range it first saw): those readers, and what depends on them, are evaluated once more. Volatile
// formulas are not drawn again. Ends by remembering the used ranges.
void settle_used_ranges(CalcState& state, Workbook& wb) {
  std::vector<CellKey> again;
  add_used_range_readers(state, wb, again);
  if (!again.empty()) {
    CellSet seen;
    std::vector<CellKey> queue;
    std::vector<CellKey> found;
    for (const CellKey& k : again) {
      if (!seen.insert(k)) queue.push_back(k);
    }
    for (size_t head = 0; head < queue.size(); ++head) {
      const CellKey k = queue[head];
      found.clear();
      state.graph.dependents_of(k.sheet, k.row, k.col, found);
      for (const CellKey& d : found) {
        if (!seen.insert(d)) queue.push_back(d);
      }
    }
    run_evaluation(state, wb, std::move(queue));
  }
  remember_used_ranges(state, wb);
}

// The window above and to the left of a cell in which a #SPILL! formula may have been blocked by it.
RangeRef spill_window(uint32_t row, uint32_t col) {
  return {{row >= kSpillSearchWindow ? row - kSpillSearchWindow : 0, col >= kSpillSearchWindow ? col - kSpillSearchWindow : 0},
          {row, col}};
}

// Finds the #SPILL! cells in the window of each changed cell. A few changed cells walk their own
// windows; a large edit walks the cells around all its changes once per sheet and looks the changes
// up in what it found, so a cell's cost does not grow with the width of its row (a window of a
// full-width block holds 4,096 cells).
class BlockedSpills {
 public:
  BlockedSpills(const Workbook& wb, std::span<const CellKey> changed) {
    struct Span {
      uint64_t sheet;
      size_t count = 0;
      RangeRef box{};
    };
    std::vector<Span> spans;
    for (const CellKey& k : changed) {
      auto it = std::find_if(spans.begin(), spans.end(), [&](const Span& x) { return x.sheet == k.sheet; });
      if (it == spans.end()) {
        spans.push_back({k.sheet, 0, RangeRef{{k.row, k.col}, {k.row, k.col}}});
        it = spans.end() - 1;
      }
      ++it->count;
      it->box.start.row = std::min(it->box.start.row, k.row);
      it->box.start.col = std::min(it->box.start.col, k.col);
      it->box.end.row = std::max(it->box.end.row, k.row);
      it->box.end.col = std::max(it->box.end.col, k.col);
    }
    for (const Span& x : spans) {
      const Sheet* s = wb.sheet(x.sheet);
      if (s == nullptr) continue;
      // Walking every window costs up to count x 4,096 cells; one walk of the box at most the sheet.
      if (uint64_t(x.count) * kSpillSearchWindow * kSpillSearchWindow < s->cells.len()) continue;
      Found f{x.sheet, {}};
      const RangeRef box{spill_window(x.box.start.row, x.box.start.col).start, x.box.end};
      for (CellEntry e : s->cells.iter_range(box)) {
        if (is_spill_error(e.cell.value)) f.cells.push_back(CellRef{e.row, e.col});
      }
      found_.push_back(std::move(f));
    }
  }

  // Appends the #SPILL! cells in the window of `k` other than `k` itself, row-major.
  void add_seeds(const CellKey& k, const Sheet& s, std::vector<CellKey>& seeds) const {
    const RangeRef window = spill_window(k.row, k.col);
    auto it = std::find_if(found_.begin(), found_.end(), [&](const Found& f) { return f.sheet == k.sheet; });
    if (it == found_.end()) {
      for (CellEntry e : s.cells.iter_range(window)) {
        if ((e.row != k.row || e.col != k.col) && is_spill_error(e.cell.value)) {
          seeds.push_back(CellKey{k.sheet, e.row, e.col});
        }
      }
      return;
    }
    const auto& cells = it->cells;
    auto c = std::lower_bound(cells.begin(), cells.end(), window.start.row,
                              [](const CellRef& r, uint32_t row) { return r.row < row; });
    for (; c != cells.end() && c->row <= k.row; ++c) {
      if (c->col < window.start.col || c->col > window.end.col || (c->row == k.row && c->col == k.col)) continue;
      seeds.push_back(CellKey{k.sheet, c->row, c->col});
    }
  }

 private:
  struct Found {
    uint64_t sheet;
    std::vector<CellRef> cells;  // row-major
  };
  std::vector<Found> found_;
};

struct ClearedMax {
  uint64_t sheet;
  uint32_t row;
  uint32_t col;
};

}  // namespace

bool register_formula(DepGraph& graph, std::span<const std::shared_ptr<const Sheet>> sheets, const CellKey& cell,
                      const Formula& formula) {
  ExprPtr tree = formula.expr();
  if (!tree) return false;
  graph.insert(cell, collect_formula_deps(*tree, static_cast<size_t>(cell.sheet), sheets));
  return true;
}

void DepGraph::rebuild(CalcState& state, const Workbook& wb) { rebuild_graph(state, wb, nullptr); }

void recalc_all(CalcState& state, Workbook& wb) {
  const auto t0 = Clock::now();
  std::vector<CellKey> unparsable;
  std::vector<CellKey> registered = rebuild_graph(state, wb, &unparsable, true);
  if (std::getenv("TABRYN_PROFILE") != nullptr) {
    std::fprintf(stderr, "recalc: graph of %zu formulas %.1f ms\n", registered.size(),
                 std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  for (size_t i = 0; i < wb.sheets.size(); ++i) {
    const Sheet* view = wb.sheet(i);
    if (view == nullptr || (view->spill_values.empty() && view->spill_ranges.empty())) continue;
    Sheet* s = wb.sheet_mut(i);
    s->spill_values.clear();
    s->spill_ranges.clear();
  }
  // A formula that does not parse shows #NAME? whichever way the workbook was recalculated.
  for (const CellKey& k : unparsable) show_name_error(wb, k);
  remember_used_ranges(state, wb);
  run_evaluation(state, wb, std::move(registered));
  state.parsed_trees = {};
  settle_used_ranges(state, wb);
}

void recalc_changed(CalcState& state, Workbook& wb, std::span<const CellKey> changed) {
  std::vector<std::pair<uint64_t, RangeRef>> removed_spills;
  for (const CellKey& k : changed) {
    const Sheet* s = wb.sheet(k.sheet);
    if (s == nullptr) {
      state.graph.remove(k);
      continue;
    }
    const Cell* c = s->cells.get(k.row, k.col);
    if (c != nullptr && c->formula && register_formula(state.graph, wb.sheets, k, *c->formula)) continue;
    state.graph.remove(k);
    if (auto rect = drop_spill_of(wb, k)) removed_spills.emplace_back(k.sheet, *rect);
    show_name_error(wb, k);
  }
  state.graph.finish();

  if (wb.calc.mode == CalcMode::Manual) {
    std::vector<CellKey> own;
    for (const CellKey& k : changed) {
      if (state.graph.contains(k)) own.push_back(k);
    }
    run_evaluation(state, wb, std::move(own));
    return;
  }

  std::vector<CellKey> seeds(changed.begin(), changed.end());
  std::vector<ClearedMax> cleared;
  BlockedSpills blocked(wb, changed);
  for (const CellKey& k : changed) {
    const Sheet* s = wb.sheet(k.sheet);
    if (s == nullptr) continue;
    for (const auto& [anchor, rect] : s->spill_ranges) {
      if (anchor.row > k.row) break;  // anchors are ordered by row; later ones cannot cover the cell
      if (rect.contains(CellRef{k.row, k.col}) && !(anchor == CellRef{k.row, k.col})) {
        seeds.push_back(CellKey{k.sheet, anchor.row, anchor.col});
      }
    }
    blocked.add_seeds(k, *s, seeds);
    if (!s->cells.is_occupied(k.row, k.col)) {
      auto it = std::find_if(cleared.begin(), cleared.end(), [&](const ClearedMax& m) { return m.sheet == k.sheet; });
      if (it == cleared.end()) {
        cleared.push_back({k.sheet, k.row, k.col});
      } else {
        it->row = std::max(it->row, k.row);
        it->col = std::max(it->col, k.col);
      }
    }
  }
  for (const ClearedMax& m : cleared) {
    const Sheet* s = wb.sheet(m.sheet);
    for (const CellKey& f : state.graph.formula_cells_up_left(m.sheet, m.row, m.col)) {
      if (is_spill_error(s->cell_value(f.row, f.col))) seeds.push_back(f);
    }
  }
  for (const CellKey& k : changed) {
    const Sheet* s = wb.sheet(k.sheet);
    if (s == nullptr) continue;
    auto it = s->spill_ranges.find(CellRef{k.row, k.col});
    if (it != s->spill_ranges.end()) add_rect_cells(k.sheet, it->second, seeds);
  }
  for (const auto& [sheet, rect] : removed_spills) add_rect_cells(sheet, rect, seeds);
  add_used_range_readers(state, wb, seeds);

  const auto t0 = Clock::now();
  std::vector<CellKey> closure = dirty_closure(state, seeds);
  const auto t1 = Clock::now();
  const size_t closure_size = closure.size();
  remember_used_ranges(state, wb);
  run_evaluation(state, wb, std::move(closure));
  settle_used_ranges(state, wb);
  if (std::getenv("TABRYN_PROFILE") != nullptr) {
    const auto t2 = Clock::now();
    std::fprintf(stderr, "recalc: %zu seeds, closure %zu cells %.1f ms, run %.1f ms\n", seeds.size(), closure_size,
                 std::chrono::duration<double, std::milli>(t1 - t0).count(),
                 std::chrono::duration<double, std::milli>(t2 - t1).count());
  }
}

void recalc_changed_rects(CalcState& state, Workbook& wb, std::span<const ChangedRect> rects) {
  std::vector<CellKey> seeds;
  bool quiet = true;
  for (const ChangedRect& x : rects) {
    const Sheet* s = wb.sheet(x.sheet);
    const RangeRef& r = x.range;
    if (s == nullptr || r.start.row > r.end.row || r.start.col > r.end.col) {
      quiet = false;
      break;
    }
    auto anchor = s->spill_ranges.lower_bound(r.start);
    for (; anchor != s->spill_ranges.end() && anchor->first.row <= r.end.row && quiet; ++anchor) {
      if (r.contains(anchor->first)) quiet = false;
    }
    for (CellEntry e : s->cells.iter_range(r)) {
      if (!quiet || e.cell.formula) {
        quiet = false;
        break;
      }
    }
    // The registered formulas cover the workbook before the edit; a #SPILL! one above or left of the
    // rectangle may have been blocked by a cell that is now gone.
    for (const CellKey& f : state.graph.formula_cells_up_left(x.sheet, r.end.row, r.end.col)) {
      if (!quiet || r.contains(CellRef{f.row, f.col})) {
        quiet = false;
        break;
      }
      if (is_spill_error(s->cell_value(f.row, f.col))) seeds.push_back(f);
    }
    if (!quiet) break;
    state.graph.dependents_of_range(x.sheet, r, seeds);
    for (const auto& [at, covered] : s->spill_ranges) {
      if (covered.start.row <= r.end.row && r.start.row <= covered.end.row && covered.start.col <= r.end.col &&
          r.start.col <= covered.end.col) {
        seeds.push_back(CellKey{x.sheet, at.row, at.col});
      }
    }
  }
  if (!quiet) {
    std::vector<CellKey> cells;
    for (const ChangedRect& x : rects) add_rect_cells(x.sheet, x.range, cells);
    recalc_changed(state, wb, cells);
    return;
  }
  // None of the cells is a formula, so in Manual mode nothing is evaluated.
  if (wb.calc.mode == CalcMode::Manual) {
    run_evaluation(state, wb, {});
    return;
  }
  add_used_range_readers(state, wb, seeds);
  std::vector<CellKey> closure = dirty_closure(state, seeds);
  remember_used_ranges(state, wb);
  run_evaluation(state, wb, std::move(closure));
  settle_used_ranges(state, wb);
}

std::vector<CellKey> dirty_closure(const CalcState& state, std::span<const CellKey> seeds) {
  const DepGraph& g = state.graph;
  CellSet visited;
  std::vector<CellKey> queue;
  std::vector<CellKey> found;
  auto visit = [&](const CellKey& k) {
    if (!visited.insert(k)) queue.push_back(k);
  };
  for (const CellKey& seed : seeds) {
    if (g.contains(seed)) visit(seed);
    found.clear();
    g.dependents_of(seed.sheet, seed.row, seed.col, found);
    for (const CellKey& d : found) visit(d);
  }
  for (const CellKey& v : g.volatile_cells()) visit(v);
  for (size_t head = 0; head < queue.size(); ++head) {
    const CellKey k = queue[head];
    found.clear();
    g.dependents_of(k.sheet, k.row, k.col, found);
    for (const CellKey& d : found) visit(d);
  }
  // The queue holds every visited cell exactly once.
  return queue;
}

std::optional<std::string> circular_status(const CalcState& state, const Workbook& wb) {
  if (state.circular.empty()) return std::nullopt;
  const CellKey& k = state.circular.front();
  const Sheet* s = wb.sheet(k.sheet);
  std::string out = "Circular References: ";
  out += s ? s->name : std::string();
  out += '!';
  out += CellRef{k.row, k.col}.fmt_a1();
  return out;
}

}  // namespace tabryn::calc
