// Math routines shared beyond their own rows: directed rounding and the conditional-aggregation kernels,
// including the sparse forms that let the evaluator run SUMIFS and COUNTIFS over whole columns by
// visiting only the cells a sheet stores.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "tabryn/core/value.h"
#include "tabryn/functions/function_def.h"

namespace tabryn::math {

// x rounded away from zero (up) or toward zero at `digits` places, after cleaning to 15 significant
// digits; 0 and non-finite x, and x too large to have such digits, come back unchanged.
double round_directed(double x, int32_t digits, bool up);

// The numbers SUMIF and AVERAGEIF select: arguments range, criteria, optional value range (paired with the
// range from the top-left corner, never resized). The first error among the taken cells is the result.
std::expected<std::vector<double>, CellError> matching_values(std::span<const functions::Arg> args);
// One flag per position of a rows x cols grid: set where every (criteria range, criteria) pair from
// argument `first` on is met. Pairs incomplete or a range of another shape: #VALUE!.
std::expected<std::vector<uint8_t>, CellError> criteria_mask(std::span<const functions::Arg> args, size_t first,
                                                             size_t rows, size_t cols);
// The numbers of argument 0 at the positions the pairs from argument 1 on leave set.
std::expected<std::vector<double>, CellError> masked_values(std::span<const functions::Arg> args);

// A range seen through its stored cells only: rows x cols positions, of which `cells` (in ascending
// row-major position, no position twice) hold values; every other position is Empty.
struct SparseCell {
  uint64_t position = 0;  // row * cols + col
  Value value;
};
struct SparseGrid {
  uint64_t rows = 0;
  uint64_t cols = 0;
  std::span<const SparseCell> cells;
};

// COUNTIFS over sparse ranges: ranges[i] is tested with criteria[i]. The count equals COUNTIFS over the
// dense ranges, in time proportional to the stored cells. Shapes differ or no pair: #VALUE!.
std::expected<double, CellError> countifs_sparse(std::span<const SparseGrid> ranges,
                                                 std::span<const Value> criteria);
// SUMIFS (average false) or AVERAGEIFS (average true) over sparse ranges, equal to the dense forms.
std::expected<double, CellError> sumifs_sparse(const SparseGrid& values, std::span<const SparseGrid> ranges,
                                               std::span<const Value> criteria, bool average);

// SUM, COUNT and AVERAGE of the cells of a reference fed one stored cell at a time, in row-major order;
// cells not stored are Empty and change nothing, so they need not be fed.
struct ReferenceNumbers {
  double sum = 0;
  uint64_t count = 0;
  bool has_error = false;
  CellError error = CellError::Null;  // the first error value met (SUM and AVERAGE give it)

  void add(const Value& v) noexcept {
    if (v.is_number()) {
      sum += v.as_number();
      ++count;
    } else if (v.is_error() && !has_error) {
      has_error = true;
      error = v.as_error();
    }
  }
};

}  // namespace tabryn::math
