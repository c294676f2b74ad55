// One wave of evaluation with precedents evaluated from a work list, cycle detection and the host operations.
#include "tabryn/calc/eval_run.h"

#include "tabryn/functions/registry.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "tabryn/calc/array_steps.h"
#include "tabryn/calc/eval_context.h"
#include "tabryn/calc/evaluator.h"
#include "tabryn/calc/result.h"
#include "tabryn/calc/spill.h"
#include "tabryn/functions/families/date.h"
#include "tabryn/formula/parser.h"
#include "tabryn/model/formula_cell.h"
#include "tabryn/model/workbook.h"

namespace tabryn::calc {

namespace {

// Days are added to this to turn Unix time into a serial number.
constexpr double kSerialOf1970 = 25'569.0;
constexpr double kMsPerDay = 86'400'000.0;
// Every negative Unix time maps to this one fixed serial.
constexpr double kSerialBefore1970 = 46'302.5;

// Array results of the functions flagged so keep their empty elements; every other array shows them as 0.
bool keeps_empty_elements(const Expr& tree) {
  // Only a call at the root of the tree can carry the flag. Other roots, and names not in the
  // registry, replace empty elements with 0.
  if (!tree.is(ExprKind::Call)) return false;
  const functions::FunctionDef* def = functions::registry().find_normalized(tree.call_name());
  return def != nullptr && def->has(functions::kFlagKeepsEmpty);
}

bool is_circ(const Value& v) { return v.is_error() && v.as_error() == CellError::Circ; }

// Calls f(row, col, cell) for every stored cell of the rectangle, row-major, walking bands and rows directly;
// stops when f answers false.
template <class F>
void for_each_stored(const CellStore& cells, const RangeRef& rect, F&& f) {
  // Both the first band and the first row are found by binary search, and stored rows are visited
  // in order. A row's binary search for the start column is skipped when its first slot is already
  // at or past it.
  const auto& bands = cells.bands();
  const uint32_t last_band = rect.end.row >> kBandShift;
  auto band_it = std::lower_bound(bands.begin(), bands.end(), rect.start.row >> kBandShift,
                                  [](const BandEntry& b, uint32_t n) { return b.number < n; });
  for (; band_it != bands.end() && band_it->number <= last_band; ++band_it) {
    if (!band_it->band) continue;
    const auto& rows = band_it->band->rows;
    auto row_it = std::lower_bound(rows.begin(), rows.end(), rect.start.row,
                                   [](const BandRow& r, uint32_t row) { return r.row < row; });
    for (; row_it != rows.end() && row_it->row <= rect.end.row; ++row_it) {
      const auto& slots = row_it->cells;
      auto it = slots.begin();
      if (it != slots.end() && it->col < rect.start.col) {
        it = std::lower_bound(slots.begin(), slots.end(), rect.start.col,
                              [](const CellSlot& s, uint32_t col) { return s.col < col; });
      }
      for (; it != slots.end() && it->col <= rect.end.col; ++it) {
        if (!f(row_it->row, it->col, static_cast<const Cell&>(*it))) return;
      }
    }
  }
}

}  // namespace

// ---- pending cells ----

void PendingMap::reserve(size_t n) {
  keys_.reserve(n);
  formulas_.reserve(n);
}

// Duplicates are noticed only against the last key. A key that arrives out of order clears
// ordered_, and seal then sorts the keys and removes duplicates.
void PendingMap::add(const CellKey& cell, PendingFormula f) {
  if (!keys_.empty() && !(keys_.back() < cell)) {
    // A repeat of the last key is ignored, so the first formula given for a cell is the one kept.
    if (keys_.back() == cell) return;
    ordered_ = false;
  }
  keys_.push_back(cell);
  formulas_.push_back(std::move(f));
}

// owned_ keeps the tree alive, so the raw root pointer stored in the formula stays valid until
// release_lookup.
void PendingMap::add_owned(const CellKey& cell, ExprPtr tree, const RangeRef* array) {
  const Expr* root = tree.get();
  owned_.push_back(std::move(tree));
  add(cell, PendingFormula{root, array});
}

// Sorts an index permutation stably, so repeated keys keep their order of arrival. Then it
// rebuilds keys_ and formulas_ without repeats. Afterwards find works through the per-column row
// lists built below.
void PendingMap::seal() {
  if (!ordered_) {
    // Stable, so the first formula given for a repeated cell is the one kept.
    std::vector<uint32_t> order(keys_.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return keys_[a] < keys_[b]; });
    std::vector<CellKey> keys;
    std::vector<PendingFormula> formulas;
    keys.reserve(order.size());
    formulas.reserve(order.size());
    for (uint32_t i : order) {
      if (!keys.empty() && keys.back() == keys_[i]) continue;
      keys.push_back(keys_[i]);
      formulas.push_back(std::move(formulas_[i]));
    }
    keys_ = std::move(keys);
    formulas_ = std::move(formulas);
    ordered_ = true;
  }
  columns_ = ColumnMap<std::vector<RowEntry>>();
  // Ascending keys fill every column's list in ascending row order; runs of one column (a sheet with one
  // formula column) look their list up once.
  std::vector<RowEntry>* rows = nullptr;
  ColumnKey at{};
  // Each RowEntry holds the cell's row and its index into keys_. Every list gets at least one
  // entry, so find can read front() safely.
  for (uint32_t i = 0; i < keys_.size(); ++i) {
    const CellKey& k = keys_[i];
    const ColumnKey ck{k.sheet, k.col};
    if (rows == nullptr || !(ck == at)) {
      rows = &columns_[ck];
      at = ck;
    }
    rows->push_back(RowEntry{k.row, i});
  }
}

// keys_ is kept, so keys() stays usable for the write-back. After this call, find answers kNone
// for every cell, because columns_ is empty.
void PendingMap::release_lookup() {
  // Assigned fresh, not `= {}` (which would keep the capacity).
  formulas_ = std::vector<PendingFormula>();
  owned_ = std::vector<ExprPtr>();
  columns_ = ColumnMap<std::vector<RowEntry>>();
}

// Looks up the cell's column list and first tries the row's distance from the first row. Example:
// rows 5,6,7,9 and row 7 give guess 2, a hit. Row 9 gives guess 4, which is past the end, so it
// falls to binary search.
uint32_t PendingMap::find(const CellKey& cell) const noexcept {
  if (keys_.empty()) return kNone;
  auto it = columns_.find(ColumnKey{cell.sheet, cell.col});
  if (it == columns_.end()) return kNone;
  const std::vector<RowEntry>& rows = it->second;
  const uint32_t first = rows.front().row;
  // A column filled without gaps holds each row at its distance from the first.
  if (cell.row >= first) {
    const size_t guess = cell.row - first;
    if (guess < rows.size() && rows[guess].row == cell.row) return rows[guess].index;
  }
  auto at = std::lower_bound(rows.begin(), rows.end(), cell.row,
                             [](const RowEntry& e, uint32_t row) { return e.row < row; });
  return at != rows.end() && at->row == cell.row ? at->index : kNone;
}

// Example: 86,400,000 ms is one day after 1970, which gives 1 + kSerialOf1970.
double serial_from_unix_ms(int64_t unix_ms) noexcept {
  if (unix_ms < 0) return kSerialBefore1970;
  return static_cast<double>(unix_ms) / kMsPerDay + kSerialOf1970;
}

double clock_serial_now() { return date::local_now_serial(); }

// Xorshift64* step. The state moves forward in place, and a zero state stays zero, so every draw
// after it is 0.
double next_random(uint64_t& state) noexcept {
  uint64_t x = state;
  x ^= x >> 12;
  x ^= x << 25;
  x ^= x >> 27;
  state = x;
  // The top 53 bits of the scrambled word, scaled by 2^-53, give a number in [0, 1).
  return static_cast<double>((x * 0x2545F4914F6CDD1Dull) >> 11) * 0x1.0p-53;
}

// Every pending cell starts unevaluated. Each (sheet, column) gets a count of pending cells, and a
// run of keys in one column reuses the counter it looked up.
EvalRun::EvalRun(const Workbook& wb, const PendingMap& pending, uint64_t& rng, double now, bool iterative)
    : wb_(wb), pending_(pending), rng_(&rng), now_(now), iterative_(iterative) {
  state_.assign(pending.size(), kUnevaluated);
  values_.resize(pending.size());
  uint32_t* count = nullptr;
  ColumnKey at{};
  for (const CellKey& k : pending.keys()) {
    const ColumnKey ck{k.sheet, k.col};
    if (count == nullptr || !(ck == at)) {
      count = &unevaluated_per_column_[ck];
      at = ck;
    }
    ++*count;
  }
}

const Value* EvalRun::result(const CellKey& cell) const noexcept {
  const uint32_t i = pending_.find(cell);
  return i == PendingMap::kNone ? nullptr : result_at(i);
}

bool EvalRun::is_unevaluated(const CellKey& cell) const noexcept {
  const uint32_t i = pending_.find(cell);
  return i != PendingMap::kNone && state_[i] == kUnevaluated;
}

// Done values move into `previous`, so cycle_value can read last pass's value, and the column
// counts rise again. The area and prefix caches are cleared because they may hold these cells'
// results.
void EvalRun::restart(std::span<const CellKey> cells) {
  // A new count entry may be inserted below, which can move the stored counts.
  counted_ = nullptr;  // the counts are about to change place
  for (const CellKey& k : cells) {
    const uint32_t i = pending_.find(k);
    if (i == PendingMap::kNone || state_[i] == kUnevaluated) continue;
    if (state_[i] == kDone) {
      previous.insert_or_assign(k, std::move(values_[i]));
      values_[i] = Value();
      --result_count_;
    }
    state_[i] = kUnevaluated;
    ++unevaluated_per_column_[ColumnKey{k.sheet, k.col}];
  }
  // Kept areas may hold the cells that start again.
  area_cache_.clear();
  area_cache_cells_ = 0;
  prefix_totals_.clear();
}

// Each column's count of unevaluated cells drops by one. At zero the entry is erased, so
// may_hold_unevaluated sees only columns that still have work. A column with no entry leaves the
// counts alone.
void EvalRun::mark_evaluated(uint32_t i, Value v) {
  const CellKey& cell = pending_.key(i);
  state_[i] = kDone;
  values_[i] = std::move(v);
  ++result_count_;
  // Cells are mostly evaluated down one column: the last column's count is kept at hand.
  const ColumnKey ck{cell.sheet, cell.col};
  if (counted_ == nullptr || !(ck == counted_key_)) {
    auto it = unevaluated_per_column_.find(ck);
    if (it == unevaluated_per_column_.end()) return;
    counted_ = &it->second;
    counted_key_ = ck;
  }
  if (--*counted_ == 0) {
    unevaluated_per_column_.erase(ck);
    counted_ = nullptr;
  }
}

// Takes whichever way is cheaper. Example: a 26-column rectangle with 3 counted columns scans
// those 3 entries; a 2-column rectangle probes its 2 columns.
bool EvalRun::may_hold_unevaluated(uint64_t sheet, const RangeRef& rect) const {
  if (unevaluated_per_column_.empty()) return false;
  if (unevaluated_per_column_.size() < rect.cols()) {
    for (const auto& [key, count] : unevaluated_per_column_) {
      if (key.sheet == sheet && key.col >= rect.start.col && key.col <= rect.end.col) return true;
    }
    return false;
  }
  for (uint64_t c = rect.start.col; c <= rect.end.col; ++c) {
    if (unevaluated_per_column_.contains(ColumnKey{sheet, static_cast<uint32_t>(c)})) return true;
  }
  return false;
}

// ---- arrays of the wave ----

void EvalRun::put_array(const CellKey& anchor, std::shared_ptr<const Array> a) {
  // The anchor joins its sheet's list only the first time, so a later array for the same anchor
  // only replaces the stored one.
  if (!arrays_.contains(anchor)) anchors_by_sheet_[anchor.sheet].push_back(anchor);
  arrays_.insert_or_assign(anchor, std::move(a));
}

// The sheet's entry is erased when its last anchor goes, so has_arrays_on turns false again.
void EvalRun::drop_array(const CellKey& anchor) {
  if (arrays_.erase(anchor) == 0) return;
  auto it = anchors_by_sheet_.find(anchor.sheet);
  if (it == anchors_by_sheet_.end()) return;
  auto& list = it->second;
  list.erase(std::remove(list.begin(), list.end(), anchor), list.end());
  if (list.empty()) anchors_by_sheet_.erase(anchor.sheet);
}

bool EvalRun::has_arrays_on(uint64_t sheet) const { return anchors_by_sheet_.contains(sheet); }

// Returns the element of the first array on the sheet whose block covers the cell. An offset past
// the end of the array's data gives an empty value. Reading an array whose anchor took part in a
// cycle marks this attempt as cycle-touched.
std::optional<Value> EvalRun::pending_array_element(size_t sheet, uint32_t row, uint32_t col) {
  auto it = anchors_by_sheet_.find(sheet);
  if (it == anchors_by_sheet_.end()) return std::nullopt;
  for (const CellKey& anchor : it->second) {
    if (anchor.row > row || anchor.col > col) continue;
    const auto& a = *arrays_.at(anchor);
    const uint64_t dr = row - anchor.row;
    const uint64_t dc = col - anchor.col;
    if (dr >= a.rows || dc >= a.cols) continue;
    if (iterative_ && cycle_touched.contains(anchor)) cycle_hit_ = true;
    const uint64_t i = dr * a.cols + dc;
    return i < a.data.size() ? a.data[i] : Value();
  }
  return std::nullopt;
}

// ---- evaluation ----

Value EvalRun::stored_value(const CellKey& cell) const {
  const Sheet* s = wb_.sheet(cell.sheet);
  return s ? s->cell_value(cell.row, cell.col) : Value();
}

// Outside iterative mode, the cell is recorded as circular for this attempt and gets #CIRC!. In
// iterative mode, every frame from the cell's own frame to the top is recorded as a cycle cell,
// and the value comes from the previous pass, or else from the stored value.
Value EvalRun::cycle_value(const CellKey& cell) {
  if (!iterative_) {
    attempt_circular_.push_back(cell);
    return Value::error(CellError::Circ);
  }
  cycle_hit_ = true;
  // The frames are the chain of waiting evaluations, so the cycle is the part of the chain from the cell on.
  size_t from = frames_.size();
  for (size_t i = frames_.size(); i-- > 0;) {
    if (pending_.key(frames_[i].cell) == cell) {
      from = i;
      break;
    }
  }
  // The cell is not on the chain of frames, so only the cell itself is recorded.
  if (from == frames_.size()) {
    attempt_cycle_cells_.push_back(cell);
  } else {
    for (size_t i = from; i < frames_.size(); ++i) attempt_cycle_cells_.push_back(pending_.key(frames_[i].cell));
  }
  Value earlier;
  if (auto it = previous.find(cell); it != previous.end()) {
    earlier = it->second;
  } else if (wb_.sheet(cell.sheet) != nullptr) {
    earlier = stored_value(cell);
  } else {
    return Value::number(0);
  }
  // An empty or #CIRC! earlier value starts the iteration at 0.
  if (earlier.is_empty() || is_circ(earlier)) return Value::number(0);
  return earlier;
}

Value evaluate_cell(EvalRun& run, const CellKey& cell) { return run.evaluate(cell); }

// A cell that is not pending has no formula in this wave, so its stored value is its value.
Value EvalRun::evaluate(const CellKey& cell) {
  const uint32_t i = pending_.find(cell);
  if (i == PendingMap::kNone) return stored_value(cell);
  return evaluate_index(i);
}

void EvalRun::evaluate_all() {
  for (uint32_t i = 0; i < pending_.size(); ++i) {
    if (state_[i] == kUnevaluated) evaluate_index(i);
  }
}

// A done cell returns its value. A cell still in progress is on the current chain, so reading it
// closes a cycle. An unevaluated cell is either noted as a need of the running attempt or
// evaluated now through drive.
Value EvalRun::evaluate_index(uint32_t i) {
  switch (state_[i]) {
    case kDone:
      if (iterative_ && cycle_touched.contains(pending_.key(i))) cycle_hit_ = true;
      return values_[i];
    case kInProgress: return cycle_value(pending_.key(i));
    default: break;
  }
  // attempt sees the recorded needs and returns false. drive then evaluates those cells and runs
  // this attempt again.
  if (attempt_active_) {
    // Read during another cell's evaluation: that evaluation is redone once this cell has its value.
    attempt_needs_.push_back(i);
    return Value();
  }
  drive(i);
  return state_[i] == kDone ? values_[i] : Value();
}

void EvalRun::start_frame(uint32_t i) {
  state_[i] = kInProgress;
  frames_.push_back(Frame{i, {}, 0});
}

// Keeps its own stack of frames instead of recursing, so a long chain of dependent cells does not
// deepen the native call stack. Each frame first evaluates the needs found by its failed attempt
// and then tries again.
void EvalRun::drive(uint32_t root) {
  start_frame(root);
  while (!frames_.empty()) {
    Frame& f = frames_.back();
    if (f.next < f.needs.size()) {
      const uint32_t need = f.needs[f.next++];
      // A need already in progress or done is skipped. An in-progress one will be met again as a
      // cycle when the attempt reruns.
      if (state_[need] != kUnevaluated) continue;
      start_frame(need);
      continue;
    }
    Value v;
    const uint32_t cell = f.cell;
    // The failed attempt's needs become this frame's work list, starting from its first entry.
    if (!attempt(cell, v)) {
      Frame& again = frames_.back();
      again.needs = std::move(attempt_needs_);
      attempt_needs_.clear();
      again.next = 0;
      continue;
    }
    // The frame is popped before marking, so cycle_value never finds a finished cell among the
    // frames.
    frames_.pop_back();
    mark_evaluated(cell, std::move(v));
  }
}

// The random state is saved first, so a retried attempt draws the same numbers. ctx carries the
// shared tree's row and column offsets, so a copied formula is read at its own position.
bool EvalRun::attempt(uint32_t index, Value& out) {
  const CellKey cell = pending_.key(index);
  const PendingFormula& pf = pending_.formula(index);
  const uint64_t rng_before = *rng_;
  cycle_hit_ = false;
  attempt_active_ = true;
  attempt_needs_.clear();
  attempt_circular_.clear();
  attempt_cycle_cells_.clear();

  EvalContext ctx;
  ctx.host = this;
  ctx.sheet = static_cast<size_t>(cell.sheet);
  ctx.row = cell.row;
  ctx.col = cell.col;
  ctx.depth = 1;
  ctx.ref_row_offset = pf.row_offset;
  ctx.ref_col_offset = pf.col_offset;
  Value v = finish_result(ctx, eval_expr(ctx, *pf.tree));
  attempt_active_ = false;

  // Any need means some reads returned placeholders.
  if (!attempt_needs_.empty()) {
    // The result was built on placeholders: drop it and replay the random draws on the next attempt.
    *rng_ = rng_before;
    std::vector<uint32_t> needs;
    needs.reserve(attempt_needs_.size());
    SheetSet seen;
    for (uint32_t k : attempt_needs_) {
      if (!seen.insert(k)) needs.push_back(k);
    }
    attempt_needs_ = std::move(needs);
    return false;
  }
  // Circular cells and cycle cells are recorded only by a successful attempt, so discarded
  // attempts leave no entries.
  circular.insert(circular.end(), attempt_circular_.begin(), attempt_circular_.end());
  for (const CellKey& k : attempt_cycle_cells_) cycle_cells.insert(k);

  if (pf.array) v = fit_array_formula(v, *pf.array);
  // Cells whose result depended on a cycle stay in cycle_touched until an attempt runs without
  // touching one.
  if (iterative_) {
    if (cycle_hit_) {
      cycle_touched.insert(cell);
    } else {
      cycle_touched.remove_key(cell);
    }
  }
  out = shape_result(cell, pf, std::move(v));
  return true;
}

// An empty result shows as 0. An array loses its empty elements unless the root function keeps
// them. A 1×1 array gives its single element, and a larger one is kept as a spill from this cell
// unless the spill is blocked, which gives #SPILL!.
Value EvalRun::shape_result(const CellKey& cell, const PendingFormula& pf, Value v) {
  if (v.is_empty()) return Value::number(0);
  if (!v.is_array()) return v;
  const Array& src = v.as_array();
  std::shared_ptr<const Array> arr;
  if (!keeps_empty_elements(*pf.tree) && has_empty_element(src.data)) {
    arr = std::make_shared<const Array>(Array{src.rows, src.cols, empty_as_zero(src.data)});
  } else {
    arr = std::make_shared<const Array>(src);
  }
  Value first = arr->data.empty() ? Value() : arr->data.front();
  // An array with no data gives an empty value here, not 0.
  if (arr->rows < 2 && arr->cols < 2) return first;
  const Sheet* sheet = wb_.sheet(cell.sheet);
  if (sheet == nullptr || spill_blocked_at_eval(*sheet, cell, *arr, pending_)) {
    drop_array(cell);
    return Value::error(CellError::Spill);
  }
  put_array(cell, std::move(arr));
  return first;
}

// ---- host operations ----

Value EvalRun::cell_value(size_t sheet, uint32_t row, uint32_t col) {
  const CellKey key{sheet, row, col};
  // Every pending cell is unevaluated or has a result, so one lookup settles the common constant read.
  if (const uint32_t i = pending_.find(key); i != PendingMap::kNone) return evaluate_index(i);
  if (!arrays_.empty()) {
    if (auto v = pending_array_element(sheet, row, col)) return std::move(*v);
  }
  const Sheet* s = wb_.sheet(sheet);
  return s ? s->cell_value(row, col) : Value();
}

// A pending cell is evaluated first, and its spill comes from this run's array. A cell in progress
// must not be started again, so it falls through to the spill range already stored on the sheet.
std::optional<RangeRef> EvalRun::spill_range(size_t sheet, uint32_t row, uint32_t col) {
  const CellKey key{sheet, row, col};
  const Sheet* s = wb_.sheet(sheet);
  if (const uint32_t i = pending_.find(key); i != PendingMap::kNone && state_[i] != kInProgress) {
    evaluate_index(i);
    auto it = arrays_.find(key);
    if (it == arrays_.end() || s == nullptr) return std::nullopt;
    return spill_range_for(*s, key, *it->second);
  }
  if (s == nullptr) return std::nullopt;
  auto it = s->spill_ranges.find(CellRef{row, col});
  if (it == s->spill_ranges.end()) return std::nullopt;
  return it->second;
}

// A missing used range is cached too, so an empty or absent sheet is looked up once.
std::optional<RangeRef> EvalRun::used_range(size_t sheet) {
  if (auto it = used_ranges_.find(sheet); it != used_ranges_.end()) return it->second;
  const Sheet* s = wb_.sheet(sheet);
  std::optional<RangeRef> r = s ? s->used_range() : std::nullopt;
  used_ranges_.insert_or_assign(sheet, r);
  return r;
}

std::vector<Value> EvalRun::area_values(size_t sheet, const RangeRef& rect) {
  bool constant = false;
  return read_area(sheet, rect, constant);
}

// The cache is used only when the sheet has no arrays from this run. An area is kept only if its
// read was constant, it is large enough, it fits the cell budget, and the area has been seen
// before.
Value EvalRun::area_array(size_t sheet, const RangeRef& rect) {
  const AreaKey key{sheet, rect};
  // Array results of the run may overlay any area of their sheet, and come and go during the run.
  const bool overlaid = has_arrays_on(sheet);
  if (!overlaid && !area_cache_.empty()) {
    if (auto it = area_cache_.find(key); it != area_cache_.end()) return it->second;
  }
  bool constant = false;
  std::vector<Value> values = read_area(sheet, rect, constant);
  auto arr = Array::from_vec(rect.rows(), rect.cols(), std::move(values));
  if (!arr) return Value::error(CellError::Value);
  Value out = Value::from_array(std::move(*arr));
  // Stored values and spilled values do not change during a run, nor does a formula cell once it has its
  // result for the run (outside iterative passes, which start cells again); array results come and go.
  const uint64_t cells = rect.rows() * rect.cols();
  if (constant && !overlaid && cells >= kMinCachedAreaCells && area_cache_cells_ + cells <= kAreaCacheCells &&
      areas_seen_.size() < kMaxAreasSeen) {
    // Areas read once (each formula its own range) are not worth keeping.
    if (!areas_seen_.try_emplace(key, true).second) {
      area_cache_.insert_or_assign(key, out);
      area_cache_cells_ += cells;
    }
  }
  return out;
}

bool EvalRun::formulas_settled(size_t sheet, std::span<const CellRef> cells) const {
  for (const CellRef& c : cells) {
    const uint32_t i = pending_.find(CellKey{sheet, c.row, c.col});
    if (i != PendingMap::kNone && state_[i] != kDone) return false;
  }
  return true;
}

// Fills the area in layers: stored plain values, then spilled values in still-empty slots, then
// formula cells evaluated through cell_value, and last the arrays of this wave over everything
// they cover. `constant` tells area_array whether the result may be cached.
std::vector<Value> EvalRun::read_area(size_t sheet, const RangeRef& rect, bool& constant) {
  const uint64_t width = rect.cols();
  std::vector<Value> out(static_cast<size_t>(rect.rows() * width));
  constant = false;
  const Sheet* s = wb_.sheet(sheet);
  if (s == nullptr) return out;
  auto index = [&](uint32_t r, uint32_t c) {
    return static_cast<size_t>(uint64_t(r - rect.start.row) * width + (c - rect.start.col));
  };
  std::vector<CellRef> formulas;
  for_each_stored(s->cells, rect, [&](uint32_t r, uint32_t c, const Cell& cell) {
    if (cell.formula) {
      formulas.push_back({r, c});
    } else {
      out[index(r, c)] = cell.value;
    }
    return true;
  });
  if (!s->spill_values.empty()) {
    for (uint32_t r = rect.start.row; r <= rect.end.row; ++r) {
      auto it = s->spill_values.lower_bound(CellRef{r, rect.start.col});
      for (; it != s->spill_values.end() && it->first.row == r && it->first.col <= rect.end.col; ++it) {
        Value& slot = out[index(r, it->first.col)];
        if (slot.is_empty()) slot = it->second;
      }
      // No spilled values remain at or after this row, so the later rows are skipped.
      if (it == s->spill_values.end()) break;
      // Rows without spilled values are skipped in one step.
      if (it->first.row > r) r = std::min(it->first.row, rect.end.row + 1) - 1;
    }
  }
  const size_t needs_before = attempt_needs_.size();
  const size_t circular_before = attempt_circular_.size();
  for (const CellRef& c : formulas) out[index(c.row, c.col)] = cell_value(sheet, c.row, c.col);
  // Constant means there were no formula cells, or else outside iterative mode no placeholder or
  // circular read happened and every formula read is done.
  constant = formulas.empty() || (!iterative_ && attempt_needs_.size() == needs_before &&
                                  attempt_circular_.size() == circular_before && formulas_settled(sheet, formulas));
  if (has_arrays_on(sheet)) {
    constant = false;
    // Arrays of this wave replace what the sheet shows where they reach; only the overlap is walked.
    for (const CellKey& anchor : anchors_by_sheet_.at(sheet)) {
      const auto& a = *arrays_.at(anchor);
      const RangeRef covered = spill_rect(anchor.row, anchor.col, a.rows, a.cols, true);
      const uint32_t top = std::max(covered.start.row, rect.start.row);
      const uint32_t bottom = std::min(covered.end.row, rect.end.row);
      const uint32_t left = std::max(covered.start.col, rect.start.col);
      const uint32_t right = std::min(covered.end.col, rect.end.col);
      if (top > bottom || left > right) continue;
      if (iterative_ && cycle_touched.contains(anchor)) cycle_hit_ = true;
      for (uint32_t r = top; r <= bottom; ++r) {
        for (uint32_t c = left; c <= right; ++c) {
          // The anchor's own slot keeps the value read for it as a formula cell.
          if (r == anchor.row && c == anchor.col) continue;
          const uint64_t i = uint64_t(r - anchor.row) * a.cols + (c - anchor.col);
          out[index(r, c)] = i < a.data.size() ? a.data[i] : Value();
        }
      }
    }
  }
  return out;
}

// Each defined name is parsed once per run, keyed by its address. A failed parse is cached as null
// and is not tried again.
const Expr* EvalRun::parsed_name(const DefinedName& name) {
  auto [it, fresh] = parsed_names_.try_emplace(&name);
  if (fresh) {
    if (auto parsed = formula::parse(name.formula)) it->second = std::make_unique<Expr>(std::move(*parsed));
  }
  return it->second.get();
}

// Returns false when the caller must walk the values itself: the sheet is missing, or this run's
// arrays or spilled values may show in the area. Any pending formulas inside have been evaluated
// by then.
bool EvalRun::fold_area(size_t sheet, const RangeRef& rect, AreaVisitor& visitor) {
  const Sheet* s = wb_.sheet(sheet);
  if (s == nullptr) return false;
  // Pending formulas inside are evaluated first, so their arrays are known. Without any unevaluated cell in
  // these columns the walk would change nothing, and is skipped.
  if (may_hold_unevaluated(sheet, rect)) {
    for_each_stored(s->cells, rect, [&](uint32_t r, uint32_t c, const Cell& cell) {
      if (cell.formula) cell_value(sheet, r, c);
      return true;
    });
  }
  if (has_arrays_on(sheet)) return false;
  if (!s->spill_values.empty()) {
    for (uint32_t r = rect.start.row; r <= rect.end.row; ++r) {
      auto it = s->spill_values.lower_bound(CellRef{r, rect.start.col});
      if (it == s->spill_values.end()) break;
      // A spilled value inside the rectangle sends the caller to the slower read.
      if (it->first.row == r && it->first.col <= rect.end.col) return false;
      if (it->first.row > r) r = std::min(it->first.row, rect.end.row + 1) - 1;
    }
  }
  // Prefix reuse applies only outside iterative mode, to a sum/count visitor that has not yet
  // taken any value. The sum must be +0, so that a negative zero is not lost.
  if (auto* totals = dynamic_cast<SumCountVisitor*>(&visitor); totals != nullptr && !iterative_) {
    const SumCountAccumulator& acc = totals->accumulator();
    if (acc.count == 0 && acc.sum == 0 && !std::signbit(acc.sum)) {
      fold_from_prefix(sheet, rect, *totals);
      return true;
    }
  }
  for_each_stored(s->cells, rect, [&](uint32_t r, uint32_t c, const Cell& cell) {
    return cell.formula ? visitor.visit_at(r, c, cell_value(sheet, r, c), true) : visitor.visit_at(r, c, cell.value, false);
  });
  return true;
}

// Totals are keyed by sheet, start row, column span and operation. A stored total ending at or
// before the end row is reused, and only the rows after it are walked. Example: rows 0–9 folded
// first, then rows 0–11 reads only rows 10 and 11.
void EvalRun::fold_from_prefix(size_t sheet, const RangeRef& rect, SumCountVisitor& visitor) {
  const Sheet* s = wb_.sheet(sheet);
  const PrefixKey key{sheet, rect.start.row, rect.start.col, rect.end.col, static_cast<uint8_t>(visitor.op())};
  SumCountAccumulator& acc = visitor.accumulator();
  RangeRef rest = rect;
  if (auto it = prefix_totals_.find(key); it != prefix_totals_.end() && it->second.end_row <= rect.end.row) {
    acc.sum = it->second.sum;
    acc.count = it->second.count;
    if (it->second.end_row == rect.end.row) return;
    rest.start.row = it->second.end_row + 1;
  }
  const size_t needs_before = attempt_needs_.size();
  const size_t circular_before = attempt_circular_.size();
  for_each_stored(s->cells, rest, [&](uint32_t r, uint32_t c, const Cell& cell) {
    return cell.formula ? visitor.visit_at(r, c, cell_value(sheet, r, c), true) : visitor.visit_at(r, c, cell.value, false);
  });
  // Totals that met an error, a placeholder for a cell still to evaluate or a cycle are not kept.
  if (visitor.error() || attempt_needs_.size() != needs_before || attempt_circular_.size() != circular_before) return;
  // A stored total is replaced only by a longer one, and new keys stop being added at
  // kMaxPrefixTotals.
  if (auto it = prefix_totals_.find(key); it != prefix_totals_.end()) {
    if (it->second.end_row < rect.end.row) it->second = PrefixTotals{rect.end.row, acc.sum, acc.count};
  } else if (prefix_totals_.size() < kMaxPrefixTotals) {
    prefix_totals_.insert_or_assign(key, PrefixTotals{rect.end.row, acc.sum, acc.count});
  }
}

}  // namespace tabryn::calc
