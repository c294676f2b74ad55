// Moving one reference the way a copied formula's references move: every relative index by the offset,
// wrapping around the sheet edge. Expr::offset_refs applies the same to every reference of a tree; the
// calculation engine applies it one reference at a time to formulas that share one tree.
#pragma once

#include <cstdint>

#include "tabryn/formula/reference.h"

namespace tabryn::formula {

// Adds the offset to every index of `r` not marked "$", modulo the sheet's rows and columns.
void offset_reference(Reference& r, int32_t row_offset, int32_t col_offset) noexcept;

}  // namespace tabryn::formula
