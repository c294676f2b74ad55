// Small operations that the evaluator's forms share: broadcasting element operations over arrays, TEXT and IF
// elements, values as arrays, the trim option argument, found positions, column widths in characters, R1C1
// coordinates, and SUM/COUNT/AVERAGE accumulation while streaming arguments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "tabryn/calc/areas.h"
#include "tabryn/calc/eval_types.h"
#include "tabryn/formula/function_ref.h"
#include "tabryn/functions/choosers.h"
#include "tabryn/functions/function_def.h"

namespace tabryn {
struct Sheet;
}

namespace tabryn::calc {

using ArrayPtr = std::shared_ptr<const Array>;

// An element operation of two values.
using ElementOp = formula::FunctionRef<Value(const Value&, const Value&)>;

// `op` over two values: two scalars give one call; an array and a scalar keep the array's shape; two arrays
// broadcast (one row or one column repeats, else the larger size; a position outside a side is #N/A there).
Value broadcast2(ElementOp op, const Value& left, const Value& right);

// TEXT of one value with one format value: an error value wins, then the format's text error, then the
// rendering (its error or its text).
Value text_element(bool date_1904, const Value& value, const Value& format);

// IF over a condition array with broadcasting, as the choosers do it.
using functions::broadcast_if;

// The shared array of an Array value, else a new 1 x 1 array of the value.
ArrayPtr value_to_array(const Value& v);
// value_to_array, with an absent value as the number 0.
ArrayPtr operand_to_array(const std::optional<Value>& v);

// The trim option of TRIMRANGE at `index`: absent or Missing trims both ends; otherwise the number truncated:
// 0 (false, false), 1 (true, false), 2 (false, true), 3 (true, true); anything else #VALUE!, errors pass.
std::expected<std::pair<bool, bool>, CellError> flag_arg(EvalContext& ctx, std::span<const Expr> args,
                                                         size_t index);

// Number(n + 1) for a found 0-based position, else the fallback unchanged.
Operand position_plus_one(std::optional<uint64_t> position, Operand fallback);

// A column's width in characters as CELL("width") reports it; 8.43 without a sheet.
double column_width_chars(const Sheet* sheet, uint32_t col);

// One R1C1 coordinate (the text after "R" or "C").
enum class R1C1Status : uint8_t { Relative = 0, Absolute = 1, OutOfRange = 2, Malformed = 255 };
struct R1C1Part {
  uint32_t index = 0;
  R1C1Status status = R1C1Status::Malformed;
};
// Empty text is the base; "[n]" (optional sign) is relative to the base; plain digits are absolute (1-based).
R1C1Part parse_r1c1_part(std::string_view text, uint32_t base, uint32_t limit);

// Adds one argument to the running SUM/COUNT/AVERAGE total through the registry's SUM and COUNT: nothing to
// go on, or the value that ends the call (a non-number from SUM or COUNT; #NAME? when either is missing).
std::optional<Value> sum_count_accumulate(EvalContext& ctx, SumCountOp mode, const functions::Arg& arg,
                                          SumCountAccumulator& acc);

// Streams the areas of one reference argument: one outcome per area (nothing, or the failure), every area
// treated. Multi-cell areas go through the host's fold first; the rest are read and added as from_ref values.
std::vector<std::optional<Value>> sum_count_areas(EvalContext& ctx, std::span<const Area> areas, SumCountOp mode,
                                                  SumCountAccumulator& acc);

}  // namespace tabryn::calc
