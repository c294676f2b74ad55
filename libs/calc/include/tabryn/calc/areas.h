// Steps over a reference's list of areas: the areas of a 3-D span, the sheets a reference touches, and SUM,
// COUNT and AVERAGE accumulated area by area with the host's streaming walk as the fast path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tabryn/calc/eval_types.h"
#include "tabryn/formula/function_ref.h"

namespace tabryn::calc {

// The same rectangle once per sheet from min(i, j) to max(i, j), ascending.
std::vector<Area> sheet_span_areas(const Area& rect, size_t i, size_t j);
// The sheet index of each area, in area order.
std::vector<size_t> area_sheets(std::span<const Area> areas);

enum class SumCountOp : uint8_t { Sum = 0, Count = 1, Average = 2 };

// Running sum and count of SUM, COUNT and AVERAGE; the count saturates at its largest value.
struct SumCountAccumulator {
  double sum = 0;
  uint64_t count = 0;
  void add_count(uint64_t n) noexcept { count = count + n < count ? UINT64_MAX : count + n; }
};

// The visitor handed to EvalHost::fold_area: a Number adds to sum and 1 to count; an Error stops the walk and
// is recorded, except for COUNT, which goes on; every other value is ignored.
class SumCountVisitor final : public AreaVisitor {
 public:
  SumCountVisitor(SumCountOp op, SumCountAccumulator& acc) : op_(op), acc_(acc) {}
  bool visit(const Value& v) override;
  std::optional<CellError> error() const noexcept { return error_; }
  SumCountOp op() const noexcept { return op_; }
  SumCountAccumulator& accumulator() noexcept { return acc_; }

 private:
  SumCountOp op_;
  SumCountAccumulator& acc_;
  std::optional<CellError> error_;
};

// Reads one area as a value and adds it to the accumulator as an argument taken from a reference: nothing, or
// the error that ends the call. The evaluator supplies it (deref_reference, then sum_count_accumulate).
using AreaAccumulate = formula::FunctionRef<std::optional<Value>(EvalContext&, const Area&, SumCountAccumulator&)>;

// One outcome per area, in area order; every area is treated, also after an error. An area of more than one
// cell is first offered to the host's walk; a single cell, or an area the host declines, goes to `read_add`.
std::vector<std::optional<Value>> aggregate_areas(EvalContext& ctx, SumCountOp op, std::span<const Area> areas,
                                                  SumCountAccumulator& acc, AreaAccumulate read_add);

}  // namespace tabryn::calc
