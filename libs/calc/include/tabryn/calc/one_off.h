// One-off evaluation of a formula that is not stored, or of a stored formula without recalculating: used by
// conditional formats, validation, charts, the grid, printing and the formula-evaluation commands. Reads the
// stored state of the workbook at a given cell and changes nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tabryn/core/value.h"
#include "tabryn/formula/expr.h"

namespace tabryn {
struct Workbook;
}

namespace tabryn::calc {

// The random seed of every one-off evaluation, so RAND gives the same numbers each time.
inline constexpr uint64_t kOneOffRngSeed = 0x123456789ABCDEF0ull;

// Evaluates formula text (one leading "=" is dropped) at the cell. Text that does not parse gives #NAME?.
// References read stored (or spilled) values; nothing is evaluated on demand. The result is not shaped: an
// Empty result stays Empty and an array is returned whole.
Value eval_formula_text(const Workbook& wb, size_t sheet, uint32_t row, uint32_t col, std::string_view text);

// The same for a parsed expression.
Value eval_ast_at(const Workbook& wb, size_t sheet, uint32_t row, uint32_t col, const Expr& e);

}  // namespace tabryn::calc
