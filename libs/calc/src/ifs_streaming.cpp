// Conditional aggregation over the stored cells of large areas. Reading A:A builds an array of every row up to
// the end of the used range, most of it Empty; the criteria routines only need the cells a sheet stores, since
// every other position holds Empty and the kernels account for those positions in one step.
#include "ifs_streaming.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "tabryn/calc/eval_context.h"
#include "tabryn/calc/eval_run.h"
#include "tabryn/calc/function_env.h"
#include "tabryn/functions/args.h"
#include "tabryn/functions/criteria.h"
#include "tabryn/functions/registry.h"
#include "tabryn/model/workbook.h"

namespace tabryn::calc {

namespace {

struct MemoKey {
  AreaKey area;
  bool value_range = false;
  bool operator==(const MemoKey&) const = default;
};
struct MemoKeyHash {
  size_t operator()(const MemoKey& k) const noexcept { return AreaKeyHash{}(k.area) * 2 + (k.value_range ? 1 : 0); }
};

// The most cells the memo of one run keeps, and the most areas it remembers as seen once.
constexpr uint64_t kMemoCells = 16'000'000;
constexpr size_t kMemoAreasSeen = 100'000;

}  // namespace

// Walks kept for the rest of a run. An area is kept when it is walked a second time: one formula's own range
// is not worth holding, a range many formulas share is.
struct StoredGridMemo {
  using Cells = std::shared_ptr<const std::vector<math::SparseCell>>;

  Cells find(const MemoKey& key) const {
    auto it = kept.find(key);
    return it == kept.end() ? nullptr : it->second;
  }
  void offer(const MemoKey& key, const Cells& cells) {
    if (cells_kept + cells->size() > kMemoCells || seen.size() >= kMemoAreasSeen) return;
    if (seen.insert(key).second) return;
    kept.emplace(key, cells);
    cells_kept += cells->size();
  }

  std::unordered_map<MemoKey, Cells, MemoKeyHash> kept;
  std::unordered_set<MemoKey, MemoKeyHash> seen;
  uint64_t cells_kept = 0;
};

namespace {

using functions::Arg;
using functions::ArgKind;
using functions::FunctionDef;

// Collects the walked cells with their positions inside the area. A host that walks without positions makes
// the walk unusable; it is stopped at once and the area is read as an array instead.
class StoredCellCollector final : public AreaVisitor {
 public:
  // `numbers_only`: a range whose other cells are passed over keeps only its numbers and errors.
  StoredCellCollector(const RangeRef& rect, uint64_t cols, std::vector<math::SparseCell>& out, bool numbers_only)
      : rect_(rect), cols_(cols), out_(out), numbers_only_(numbers_only) {}

  bool visit(const Value&) override {
    positionless_ = true;
    return false;
  }
  bool visit_at(uint32_t row, uint32_t col, const Value& v, bool formula) override {
    saw_formula_ = saw_formula_ || formula;
    if (v.is_empty() || (numbers_only_ && !v.is_number() && !v.is_error())) return true;
    const uint64_t position = uint64_t(row - rect_.start.row) * cols_ + (col - rect_.start.col);
    // Numbers, nearly every stored cell, are built in place without the general copy.
    if (v.is_number()) {
      out_.emplace_back(position, Value::number(v.as_number()));
    } else {
      out_.emplace_back(position, v);
    }
    return true;
  }
  bool positionless() const noexcept { return positionless_; }
  bool saw_formula() const noexcept { return saw_formula_; }

 private:
  RangeRef rect_;
  uint64_t cols_;
  std::vector<math::SparseCell>& out_;
  bool numbers_only_;
  bool positionless_ = false;
  bool saw_formula_ = false;
};

// The rectangle that reading the area would use: the last row and column follow the used range but never
// leave the area (an empty sheet keeps only the first cell). Mirrors the clipping of deref_reference.
Area clipped(const std::optional<RangeRef>& used, Area a) {
  if (!used) {
    a.row2 = a.row1;
    a.col2 = a.col1;
    return a;
  }
  a.row2 = std::min(std::max(used->end.row, a.row1), a.row2);
  a.col2 = std::min(std::max(used->end.col, a.col1), a.col2);
  return a;
}

// A range argument that was not streamed, as the registry sees it (args::as_array): an array by its rows and
// columns, any other value one cell. Empty elements are left out.
StoredGrid grid_of(const Value& v) {
  const args::ArrayView view = args::as_array(v);
  auto cells = std::make_shared<std::vector<math::SparseCell>>();
  const size_t n = std::min<size_t>(view.data.size(), view.rows * view.cols);
  for (size_t p = 0; p < n; ++p) {
    if (!view.data[p].is_empty()) cells->emplace_back(p, view.data[p]);
  }
  return StoredGrid{view.rows, view.cols, std::move(cells)};
}

// The value range of SUMIF and AVERAGEIF paired with the range from their top-left corners: the cells inside
// the range's shape, renumbered in it; cells beyond are never looked at. (The evaluator gives a value range
// the range's shape, but clipping to the used range can still leave the two apart when they lie on
// different sheets.)
StoredGrid conformed(const StoredGrid& values, uint64_t rows, uint64_t cols) {
  auto cells = std::make_shared<std::vector<math::SparseCell>>();
  for (const math::SparseCell& cell : values.view().cells) {
    const uint64_t r = cell.position / values.cols;
    const uint64_t c = cell.position % values.cols;
    if (r < rows && c < cols) cells->emplace_back(r * cols + c, cell.value);
  }
  return StoredGrid{rows, cols, std::move(cells)};
}

const Value kEmpty;

// The used part `a` of an area of rows x cols read as the generic path reads it, placed in the whole shape.
StoredGrid read_used_part(EvalContext& ctx, const Area& a, uint64_t rows, uint64_t cols, bool value_range) {
  const Value read = deref_reference(ctx, a);
  const args::ArrayView view = args::as_array(read);
  auto cells = std::make_shared<std::vector<math::SparseCell>>();
  const size_t n = std::min<size_t>(view.data.size(), view.rows * view.cols);
  for (size_t p = 0; p < n; ++p) {
    const Value& v = view.data[p];
    if (v.is_empty() || (value_range && !v.is_number() && !v.is_error())) continue;
    cells->emplace_back(uint64_t(p / view.cols) * cols + p % view.cols, v);
  }
  return StoredGrid{rows, cols, std::move(cells)};
}

// The most cells reserved for one collected range before the walk.
constexpr uint64_t kReservedCells = 1u << 20;

// Walks one sparse grid in position order, answering the value at ever larger positions.
struct Cursor {
  std::span<const math::SparseCell> cells;
  size_t next = 0;
  const Value& at(uint64_t position) {
    while (next < cells.size() && cells[next].position < position) ++next;
    if (next < cells.size() && cells[next].position == position) return cells[next].value;
    return kEmpty;
  }
};

// MAXIFS and MINIFS: the value range's numbers at the positions every pair accepts, the largest or smallest
// kept from the first on; none gives 0. Shapes and criteria are checked pair by pair as the dense form does.
std::expected<double, CellError> extreme_ifs_sparse(const math::SparseGrid& values,
                                                    std::span<const math::SparseGrid> ranges,
                                                    std::span<const Value> criteria, bool max) {
  if (ranges.empty() || ranges.size() != criteria.size()) return std::unexpected(CellError::Value);
  std::vector<criteria::Criteria> crits;
  crits.reserve(ranges.size());
  for (size_t i = 0; i < ranges.size(); ++i) {
    if (ranges[i].rows != values.rows || ranges[i].cols != values.cols) return std::unexpected(CellError::Value);
    if (ranges.size() == 1) {
      auto c = criteria::Criteria::from_value(criteria[i]);
      if (!c) return std::unexpected(c.error());
      crits.push_back(std::move(*c));
    } else {
      crits.push_back(criteria::Criteria::parse_operator(criteria[i]));
    }
  }
  std::vector<Cursor> cursors;
  cursors.reserve(ranges.size());
  for (const math::SparseGrid& g : ranges) cursors.push_back(Cursor{g.cells});
  bool any = false;
  double best = 0;
  // Empty value cells are passed over, so only the stored cells of the value range need a test.
  for (const math::SparseCell& cell : values.cells) {
    if (!cell.value.is_number() && !cell.value.is_error()) continue;
    bool all = true;
    for (size_t i = 0; i < cursors.size() && all; ++i) all = crits[i].matches(cursors[i].at(cell.position));
    if (!all) continue;
    if (cell.value.is_error()) return std::unexpected(cell.value.as_error());
    const double x = cell.value.as_number();
    if (!any || (max ? x > best : x < best)) best = x;
    any = true;
  }
  return best;
}

// The environment of a streamed call: the evaluator's own, plus the grids of the range positions, which the
// implementation below reads in place of its range arguments.
class StreamedEnv final : public functions::FunctionEnv {
 public:
  StreamedEnv(CallEnv& inner, IfsKind kind, std::vector<StoredGrid> grids)
      : inner_(inner), kind_(kind), grids_(std::move(grids)) {}

  bool date_1904() const override { return inner_.date_1904(); }
  double now() override { return inner_.now(); }
  double random() override { return inner_.random(); }
  std::optional<bool> criteria_formula(uint32_t crit_row, uint32_t crit_col, const Array& database,
                                       size_t record) override {
    return inner_.criteria_formula(crit_row, crit_col, database, record);
  }

  Value compute(std::span<const Arg> args) const;

 private:
  CallEnv& inner_;
  IfsKind kind_;
  std::vector<StoredGrid> grids_;  // one per argument; criteria positions hold empty grids
};

Value StreamedEnv::compute(std::span<const Arg> args) const {
  const size_t n = args.size();
  auto grid = [&](size_t i) { return grids_[i].view(); };
  auto pairs = [&](size_t first, std::vector<math::SparseGrid>& ranges, std::vector<Value>& crits) {
    for (size_t k = first; k + 1 < n; k += 2) {
      ranges.push_back(grid(k));
      crits.push_back(args[k + 1].value);
    }
  };
  std::vector<math::SparseGrid> ranges;
  std::vector<Value> crits;
  switch (kind_) {
    case IfsKind::CountIf: {
      const math::SparseGrid range = grid(0);
      return functions::check_result(math::countifs_sparse({&range, 1}, {&args[1].value, 1}));
    }
    case IfsKind::CountIfs:
      if (n % 2 != 0) return Value::error(CellError::Value);
      pairs(0, ranges, crits);
      return functions::check_result(math::countifs_sparse(ranges, crits));
    case IfsKind::SumIf:
    case IfsKind::AverageIf: {
      const math::SparseGrid range = grid(0);
      // An omitted value range (Empty, not from a reference) means the range itself.
      const bool has_values = n >= 3 && (!args[2].value.is_empty() || args[2].from_ref);
      const StoredGrid* values = has_values ? &grids_[2] : &grids_[0];
      StoredGrid reshaped;
      if (values->rows != range.rows || values->cols != range.cols) {
        reshaped = conformed(*values, range.rows, range.cols);
        values = &reshaped;
      }
      return functions::check_result(
          math::sumifs_sparse(values->view(), {&range, 1}, {&args[1].value, 1}, kind_ == IfsKind::AverageIf));
    }
    case IfsKind::SumIfs:
    case IfsKind::AverageIfs:
      if ((n - 1) % 2 != 0) return Value::error(CellError::Value);
      pairs(1, ranges, crits);
      return functions::check_result(math::sumifs_sparse(grid(0), ranges, crits, kind_ == IfsKind::AverageIfs));
    case IfsKind::MaxIfs:
    case IfsKind::MinIfs:
      if ((n - 1) % 2 != 0) return Value::error(CellError::Value);
      pairs(1, ranges, crits);
      return functions::check_result(extreme_ifs_sparse(grid(0), ranges, crits, kind_ == IfsKind::MaxIfs));
    case IfsKind::CountBlank: {
      // Every position not stored is Empty; of the stored cells only empty texts are blank.
      const math::SparseGrid range = grid(0);
      uint64_t filled = 0;
      for (const math::SparseCell& cell : range.cells) {
        if (!(cell.value.is_text() && cell.value.as_text().empty())) ++filled;
      }
      return functions::check_result(static_cast<double>(range.rows * range.cols - filled));
    }
  }
  return Value::error(CellError::Value);
}

// Stands in for the registry's implementation, so that the dispatcher lifts the call over array criteria
// exactly as it lifts the registry's own.
Value streamed_impl(std::span<const Arg> args, functions::FunctionEnv& env) {
  const auto* streamed = dynamic_cast<const StreamedEnv*>(&env);
  if (streamed == nullptr) return Value::error(CellError::Value);
  return streamed->compute(args);
}

}  // namespace

std::optional<IfsKind> ifs_kind(std::string_view name) noexcept {
  if (name == "SUMIF") return IfsKind::SumIf;
  if (name == "SUMIFS") return IfsKind::SumIfs;
  if (name == "COUNTIF") return IfsKind::CountIf;
  if (name == "COUNTIFS") return IfsKind::CountIfs;
  if (name == "AVERAGEIF") return IfsKind::AverageIf;
  if (name == "AVERAGEIFS") return IfsKind::AverageIfs;
  if (name == "MAXIFS") return IfsKind::MaxIfs;
  if (name == "MINIFS") return IfsKind::MinIfs;
  if (name == "COUNTBLANK") return IfsKind::CountBlank;
  return std::nullopt;
}

std::optional<StoredGrid> stream_area(EvalContext& ctx, IfsKind kind, size_t position, const Operand& o) {
  if (!is_ref(o)) return std::nullopt;
  const auto& areas = std::get<1>(o);
  if (areas.size() != 1 || areas.front().cell_count() <= kClipAreaCells) return std::nullopt;
  if (areas.front().sheet >= ctx.host->workbook().sheets.size()) return std::nullopt;
  const Area whole = areas.front();
  const Area a = clipped(ctx.host->used_range(whole.sheet), whole);
  if (a.cell_count() > kMaxReadCells) return std::nullopt;
  // Positions count in the whole area; the walk covers its used part, which shares the top-left corner.
  const uint64_t rows = uint64_t(whole.row2) - whole.row1 + 1;
  const uint64_t cols = uint64_t(whole.col2) - whole.col1 + 1;
  // The value range's text, booleans and Empty cells add nothing, unlike those of a criteria range.
  const bool value_range = kind == IfsKind::CountBlank ? false
                           : position == 0 ? kind == IfsKind::SumIfs || kind == IfsKind::AverageIfs ||
                                               kind == IfsKind::MaxIfs || kind == IfsKind::MinIfs
                                         : position == 2 && (kind == IfsKind::SumIf || kind == IfsKind::AverageIf);

  auto* run = dynamic_cast<EvalRun*>(ctx.host);
  const MemoKey key{AreaKey{whole.sheet, whole.range()}, value_range};
  // Array results of the run may overlay any area of their sheet, and come and go during the run.
  const bool overlaid = run != nullptr && run->has_arrays_on(a.sheet);
  if (run != nullptr && run->stored_grid_memo && !overlaid) {
    if (auto kept = run->stored_grid_memo->find(key)) return StoredGrid{rows, cols, std::move(kept)};
  }

  auto cells = std::make_shared<std::vector<math::SparseCell>>();
  // Room for every position up to a bound: pages of the reserve that stay unwritten cost nothing, and a full
  // column is collected without copying it again as the list grows.
  cells->reserve(static_cast<size_t>(std::min<uint64_t>(a.cell_count(), kReservedCells)));
  StoredCellCollector collector(a.range(), cols, *cells, value_range);
  if (!ctx.host->fold_area(a.sheet, a.range(), collector) || collector.positionless()) {
    return read_used_part(ctx, a, rows, cols, value_range);
  }
  if (cells->capacity() > 2 * cells->size()) cells->shrink_to_fit();
  // Stored values do not change during a run; formula results may (cycles, iteration).
  if (run != nullptr && !overlaid && !collector.saw_formula()) {
    if (!run->stored_grid_memo) run->stored_grid_memo = std::make_shared<StoredGridMemo>();
    run->stored_grid_memo->offer(key, cells);
  }
  return StoredGrid{rows, cols, std::move(cells)};
}

Value call_ifs_streamed(const FunctionDef& def, IfsKind kind, std::span<const Arg> args,
                        std::vector<std::optional<StoredGrid>> streamed, CallEnv& env) {
  std::vector<StoredGrid> grids(args.size());
  for (size_t i = 0; i < args.size(); ++i) {
    if (def.kind_at(i) != ArgKind::Whole) continue;
    if (i < streamed.size() && streamed[i]) {
      grids[i] = std::move(*streamed[i]);
    } else {
      grids[i] = grid_of(args[i].value);
    }
  }
  StreamedEnv senv(env, kind, std::move(grids));
  FunctionDef stand_in = def;
  stand_in.implementation = &streamed_impl;
  return functions::dispatch_call(stand_in, args, senv);
}

}  // namespace tabryn::calc
