// The guarded nested evaluation, binding lookup and the reading of reference areas into values: the operations
// every piece of the evaluator shares on top of the types of eval_types.h.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "tabryn/calc/eval_types.h"

namespace tabryn::calc {

// An area of more cells than this is first cut to the used range of its sheet before it is read.
inline constexpr uint64_t kClipAreaCells = 16'384;
// The most cells one area may have when read into an array (#NUM! beyond).
inline constexpr uint64_t kMaxReadCells = 16'000'000;

inline Operand error_operand(CellError e) noexcept { return Operand(Value::error(e)); }

inline bool is_value(const Operand& o) noexcept { return o.index() == 0; }
inline bool is_ref(const Operand& o) noexcept { return o.index() == 1; }
inline bool is_lambda(const Operand& o) noexcept { return o.index() == 2; }

// One level deeper: beyond kMaxEvalDepth the result is #CALC! without evaluating; the counter is back at its
// entry value afterwards in every case.
Operand eval_nested(EvalContext& ctx, const Expr& e);
// eval_nested, then `dropped` is released (a caller that no longer needs an operand hands it over).
Operand eval_nested_discard(EvalContext& ctx, const Expr& e, Operand dropped);

// The newest binding whose name equals `name` under ASCII case folding, or null.
const Binding* find_binding(std::span<const Binding> bindings, std::string_view name) noexcept;

// The value of one area: a single cell's value, or an Array of the area. Areas of more than kClipAreaCells
// cells are cut to the sheet's used range (an empty sheet leaves the first cell); more than kMaxReadCells
// after that is #NUM!.
Value deref_reference(EvalContext& ctx, const Area& area);

// deref_reference at the area's whole shape: the cells the cut to the used range left out are added as Empty,
// so that what is done to every cell (comparisons, arithmetic, lifted functions) covers the whole area. More
// than kMaxReadCells cells in the whole area is #NUM!.
Value deref_whole(EvalContext& ctx, const Area& area);

// A whole-column or whole-row area cut down to the used part of its sheet; any other area unchanged.
Area clip_to_used_range(EvalContext& ctx, const Area& area);

// The workbook's date system as the operators read numeric text.
DateSystem eval_date_system(const EvalContext& ctx) noexcept;

}  // namespace tabryn::calc
