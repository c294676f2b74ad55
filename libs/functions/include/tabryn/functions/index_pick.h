// INDEX's selection within an array, shared by the evaluator's INDEX form and the registry row.
#pragma once

#include <cstdint>

#include "tabryn/core/value.h"

namespace tabryn::functions {

// The element, row or column of `a` at 1-based (row, col), 0 meaning "all": both given is the element, a
// row alone is that row as a 1 x C array, a column alone that column as an R x 1 array, neither the whole
// array. With `two_args` a one-row array reads the single index as a column number (0: the whole row).
// Indices past the array give #REF!; the caller has refused negative ones.
Value index_in_array(const Array& a, int64_t row, int64_t col, bool two_args);

}  // namespace tabryn::functions
