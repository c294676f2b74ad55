// Conditional aggregation: SUMIF, SUMIFS, COUNTIF, COUNTIFS, AVERAGEIF, AVERAGEIFS, MAXIFS and MINIFS, and the
// sparse forms of SUMIFS and COUNTIFS that visit only stored cells. One criteria parse per criteria argument,
// one match per position and pair, positions already excluded are not tested again.
#include <limits>

#include "families/common.h"
#include "tabryn/functions/criteria.h"
#include "tabryn/functions/families/math.h"

namespace tabryn::math {

namespace {

using functions::Arg;
using criteria::Criteria;

// The criteria of a pair: a single pair refuses an over-long text, several pairs shorten it.
std::expected<Criteria, CellError> read_criteria(const Value& v, bool single_pair) {
  // Callers pass single_pair true only when there is exactly one range and criteria pair.
  if (single_pair) return Criteria::from_value(v);
  return Criteria::parse_operator(v);
}

// Numbers are appended and text, booleans and Empty are skipped, both returning true; an error is
// stored in error and returns false so the caller stops with it.
bool taken(const Value& v, std::vector<double>& out, CellError& error) {
  if (v.is_number()) {
    out.push_back(v.as_number());
  } else if (v.is_error()) {
    error = v.as_error();
    return false;
  }
  return true;
}

}  // namespace

// Serves SUMIF and AVERAGEIF: the criteria test the range, and the numbers come from the same
// positions of the values grid, which defaults to the range itself.
std::expected<std::vector<double>, CellError> matching_values(std::span<const Arg> args) {
  const args::ArrayView range = args::as_array(args[0].value);
  auto crit = Criteria::from_value(args[1].value);
  if (!crit) return std::unexpected(crit.error());
  // A third argument counts only when it is not Empty or comes from a reference; an Empty literal
  // falls back to the range.
  const bool has_values = args.size() >= 3 && (!args[2].value.is_empty() || args[2].from_ref);
  const args::ArrayView values = has_values ? args::as_array(args[2].value) : range;
  std::vector<double> out;
  CellError error{};
  for (size_t i = 0; i < range.rows; ++i) {
    for (size_t j = 0; j < range.cols; ++j) {
      if (!crit->matches(range.at(i, j))) continue;
      // Values are read at the range's positions without resizing, so with a 3x1 range and 2x1
      // values a match in the third row is skipped.
      if (i >= values.rows || j >= values.cols) continue;
      // The first error at a matching position fails the whole result; errors at non-matching
      // positions are never read.
      if (!taken(values.at(i, j), out, error)) return std::unexpected(error);
    }
  }
  return out;
}

std::expected<std::vector<uint8_t>, CellError> criteria_mask(std::span<const Arg> args, size_t first, size_t rows,
                                                             size_t cols) {
  // n counts the arguments from first on and must be a non-zero, even number of range and criteria
  // arguments.
  const size_t n = args.size() > first ? args.size() - first : 0;
  if (n == 0 || n % 2 != 0) return std::unexpected(CellError::Value);
  // Entries start at 1, meaning still matching, and each pair can only clear them, so the result
  // is the AND of all pairs.
  std::vector<uint8_t> mask(rows * cols, 1);
  for (size_t k = first; k + 1 < args.size(); k += 2) {
    const args::ArrayView grid = args::as_array(args[k].value);
    // Every criteria range must match the given shape exactly; any mismatch is #VALUE!.
    if (grid.rows != rows || grid.cols != cols) return std::unexpected(CellError::Value);
    auto crit = read_criteria(args[k + 1].value, n == 2);
    if (!crit) return std::unexpected(crit.error());
    // A full grid is walked by position; a short one (which arrays never are) through the checked view.
    if (grid.data.size() == mask.size()) {
      for (size_t p = 0; p < mask.size(); ++p) {
        // Cleared positions skip the criteria test, so a position is not tested again after its
        // first failure.
        if (mask[p] && !crit->matches(grid.data[p])) mask[p] = 0;
      }
    } else {
      for (size_t p = 0; p < mask.size(); ++p) {
        // p is a row-major position: row p / cols, column p % cols.
        if (mask[p] && !crit->matches(grid.at(p / cols, p % cols))) mask[p] = 0;
      }
    }
  }
  return mask;
}

// Serves SUMIFS, AVERAGEIFS, MAXIFS and MINIFS: argument 0 holds the values, the pairs start at
// argument 1, and the numbers come out in row-major order.
std::expected<std::vector<double>, CellError> masked_values(std::span<const Arg> args) {
  const args::ArrayView values = args::as_array(args[0].value);
  auto mask = criteria_mask(args, 1, values.rows, values.cols);
  if (!mask) return std::unexpected(mask.error());
  std::vector<double> out;
  CellError error{};
  for (size_t p = 0; p < mask->size(); ++p) {
    if (!(*mask)[p]) continue;
    // Errors in cleared cells are ignored; the first error in a kept cell fails the call.
    if (!taken(values.at(p / values.cols, p % values.cols), out, error)) return std::unexpected(error);
  }
  return out;
}

namespace {

// Returned by reference for positions a sparse grid does not store, so it must outlive every
// Cursor.
const Value kEmpty;

// Walks one sparse grid in position order, answering the value at ever larger positions.
struct Cursor {
  std::span<const SparseCell> cells;
  size_t next = 0;
  // next only moves forward, so positions must be asked in non-decreasing order over cells kept in
  // ascending position.
  const Value& at(uint64_t position) {
    while (next < cells.size() && cells[next].position < position) ++next;
    if (next < cells.size() && cells[next].position == position) return cells[next].value;
    return kEmpty;
  }
};

std::expected<std::vector<Criteria>, CellError> sparse_criteria(uint64_t rows, uint64_t cols,
                                                                std::span<const SparseGrid> ranges,
                                                                std::span<const Value> criteria) {
  // Ranges and criteria are paired by index; no ranges, a count mismatch, or a range shaped other
  // than rows by cols is #VALUE!.
  if (ranges.empty() || ranges.size() != criteria.size()) return std::unexpected(CellError::Value);
  std::vector<Criteria> out;
  out.reserve(ranges.size());
  for (size_t i = 0; i < ranges.size(); ++i) {
    if (ranges[i].rows != rows || ranges[i].cols != cols) return std::unexpected(CellError::Value);
    auto c = read_criteria(criteria[i], ranges.size() == 1);
    if (!c) return std::unexpected(c.error());
    out.push_back(std::move(*c));
  }
  return out;
}

}  // namespace

std::expected<double, CellError> countifs_sparse(std::span<const SparseGrid> ranges,
                                                 std::span<const Value> criteria) {
  if (ranges.empty()) return std::unexpected(CellError::Value);
  auto crits = sparse_criteria(ranges[0].rows, ranges[0].cols, ranges, criteria);
  if (!crits) return std::unexpected(crits.error());
  // If Empty meets every criterion, every unstored position counts as well; this is decided once
  // here.
  bool empty_matches_all = true;
  for (const Criteria& c : *crits) empty_matches_all = empty_matches_all && c.matches(kEmpty);

  std::vector<Cursor> cursors;
  cursors.reserve(ranges.size());
  for (const SparseGrid& g : ranges) cursors.push_back(Cursor{g.cells});
  // Visit the union of stored positions in order; every other position holds Empty in every range.
  uint64_t visited = 0;
  double count = 0;
  constexpr uint64_t kNone = std::numeric_limits<uint64_t>::max();
  // Each pass takes the smallest position any cursor still points at, tests all criteria there,
  // then steps every cursor that stored it: stored {2, 5} and {5, 7} visit 2, 5 and 7, so visited
  // ends at 3.
  for (;;) {
    uint64_t p = kNone;
    for (const Cursor& c : cursors) {
      if (c.next < c.cells.size()) p = std::min(p, c.cells[c.next].position);
    }
    if (p == kNone) break;
    ++visited;
    bool all = true;
    // Stops at the first criterion that fails; unstored cells are tested as Empty.
    for (size_t i = 0; i < cursors.size() && all; ++i) all = (*crits)[i].matches(cursors[i].at(p));
    count += all ? 1 : 0;
    for (Cursor& c : cursors) {
      if (c.next < c.cells.size() && c.cells[c.next].position == p) ++c.next;
    }
  }
  if (empty_matches_all) {
    const uint64_t total = ranges[0].rows * ranges[0].cols;
    // A 10x1 grid with 3 visited positions adds 7 when Empty matches all; the guard keeps the
    // difference from going below 0.
    count += static_cast<double>(total >= visited ? total - visited : 0);
  }
  return count;
}

std::expected<double, CellError> sumifs_sparse(const SparseGrid& values, std::span<const SparseGrid> ranges,
                                               std::span<const Value> criteria, bool average) {
  // The value grid sets the shape every criteria range must match; average chooses the mean over
  // the plain sum.
  auto crits = sparse_criteria(values.rows, values.cols, ranges, criteria);
  if (!crits) return std::unexpected(crits.error());
  std::vector<Cursor> cursors;
  cursors.reserve(ranges.size());
  for (const SparseGrid& g : ranges) cursors.push_back(Cursor{g.cells});
  double sum = 0;
  double count = 0;
  // Empty value cells add nothing, so only the stored cells of the value range need a test.
  for (const SparseCell& cell : values.cells) {
    // Stored text, booleans and Empty are skipped before any criteria test, as taken skips them.
    if (!cell.value.is_number() && !cell.value.is_error()) continue;
    bool all = true;
    for (size_t i = 0; i < cursors.size() && all; ++i) all = (*crits)[i].matches(cursors[i].at(cell.position));
    if (!all) continue;
    // An error fails the call only when its position meets every criterion, matching
    // masked_values.
    if (cell.value.is_error()) return std::unexpected(cell.value.as_error());
    sum += cell.value.as_number();
    count += 1;
  }
  if (!average) return sum;
  // An average with no matching number is #DIV/0!.
  if (count == 0) return std::unexpected(CellError::Div0);
  return sum / count;
}

}  // namespace tabryn::math

namespace tabryn::functions::fam {

namespace {

Value sumif_impl(std::span<const Arg> args, FunctionEnv&) {
  auto xs = math::matching_values(args);
  if (!xs) return err(xs.error());
  // The matching numbers are added left to right in row-major order.
  return num(sum_in_order(*xs));
}

Value averageif_impl(std::span<const Arg> args, FunctionEnv&) {
  auto xs = math::matching_values(args);
  if (!xs) return err(xs.error());
  // AVERAGEIF with no matching numbers is #DIV/0!.
  if (xs->empty()) return err(CellError::Div0);
  return num(sum_in_order(*xs) / static_cast<double>(xs->size()));
}

Value sumifs_impl(std::span<const Arg> args, FunctionEnv&) {
  auto xs = math::masked_values(args);
  if (!xs) return err(xs.error());
  return num(sum_in_order(*xs));
}

Value averageifs_impl(std::span<const Arg> args, FunctionEnv&) {
  auto xs = math::masked_values(args);
  if (!xs) return err(xs.error());
  if (xs->empty()) return err(CellError::Div0);
  return num(sum_in_order(*xs) / static_cast<double>(xs->size()));
}

template <bool Max>
Value extreme_ifs_impl(std::span<const Arg> args, FunctionEnv&) {
  auto xs = math::masked_values(args);
  if (!xs) return err(xs.error());
  // No matching number gives 0 instead of an error, unlike the averages.
  if (xs->empty()) return num(0.0);
  // Seeding with the first value keeps the result one of the inputs; on ties the earliest is kept.
  double best = xs->front();
  for (double x : *xs) {
    if (Max ? x > best : x < best) best = x;
  }
  return num(best);
}

Value countif_impl(std::span<const Arg> args, FunctionEnv&) {
  const args::ArrayView grid = args::as_array(args[0].value);
  auto crit = criteria::Criteria::from_value(args[1].value);
  if (!crit) return err(crit.error());
  double count = 0;
  for (size_t i = 0; i < grid.rows; ++i) {
    // Every position of the range is tested, Empty cells included, so criteria that match Empty
    // count them.
    for (size_t j = 0; j < grid.cols; ++j) count += crit->matches(grid.at(i, j)) ? 1 : 0;
  }
  return num(count);
}

Value countifs_impl(std::span<const Arg> args, FunctionEnv&) {
  const args::ArrayView first = args::as_array(args[0].value);
  // COUNTIFS has no value range: the first criteria range sets the shape and the pairs start at
  // argument 0.
  auto mask = math::criteria_mask(args, 0, first.rows, first.cols);
  if (!mask) return err(mask.error());
  double count = 0;
  // The count is the number of mask entries still set.
  for (uint8_t f : *mask) count += f;
  return num(count);
}

constexpr ArgKind kWSW[] = {ArgKind::Whole, ArgKind::Scalar, ArgKind::Whole};
constexpr ArgKind kWS[] = {ArgKind::Whole, ArgKind::Scalar};
constexpr auto kLeadingPairs = range_criteria_pair_kinds(true);
constexpr auto kPairs = range_criteria_pair_kinds(false);
constexpr auto M = Category::MathTrig;
constexpr auto S = Category::Statistical;

constexpr FunctionDef kRows[] = {
    {"SUMIF", kWSW, "SUMIF(range, criteria, [sum_range])", "Adds the cells that meet a condition.", 2, 3,
     &sumif_impl, M, false, kFlagStreamable},
    {"SUMIFS", kLeadingPairs, "SUMIFS(sum_range, criteria_range1, criteria1, ...)",
     "Adds the cells that meet every condition.", 3, kUnboundedArgs, &sumifs_impl, M, false, kFlagStreamable},
    {"COUNTIF", kWS, "COUNTIF(range, criteria)", "Counts the cells that meet a condition.", 2, 2, &countif_impl, S,
     false, kFlagStreamable},
    {"COUNTIFS", kPairs, "COUNTIFS(criteria_range1, criteria1, ...)", "Counts the cells that meet every condition.",
     2, kUnboundedArgs, &countifs_impl, S, false, kFlagStreamable},
    {"AVERAGEIF", kWSW, "AVERAGEIF(range, criteria, [average_range])", "Average of the cells that meet a condition.",
     2, 3, &averageif_impl, S, false, kFlagStreamable},
    {"AVERAGEIFS", kLeadingPairs, "AVERAGEIFS(average_range, criteria_range1, criteria1, ...)",
     "Average of the cells that meet every condition.", 3, kUnboundedArgs, &averageifs_impl, S, false, kFlagStreamable},
    {"MAXIFS", kLeadingPairs, "MAXIFS(max_range, criteria_range1, criteria1, ...)",
     "Largest value among cells that meet every condition.", 3, kUnboundedArgs, &extreme_ifs_impl<true>, S,
     false, kFlagStreamable},
    {"MINIFS", kLeadingPairs, "MINIFS(min_range, criteria_range1, criteria1, ...)",
     "Smallest value among cells that meet every condition.", 3, kUnboundedArgs, &extreme_ifs_impl<false>, S,
     false, kFlagStreamable},
};

}  // namespace

std::span<const FunctionDef> conditional_rows() { return kRows; }

}  // namespace tabryn::functions::fam
